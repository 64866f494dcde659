/*
 * Explains a consultation from the engine's present state: why a question is asked, how an outcome
 * reached its probability, and what the open evidence could still do to it. The Explain functions
 * compute plain results by running the engine's own revision rule on a scratch copy, so the real
 * outcomes stay as they are. The Table functions turn those results into titles, cells and
 * footers, with overloads that take the inputs from a session, and TableLines lays a table out as
 * text. Ranking and chart history share the same helpers, the history being built from replayed
 * ledgers. Results hold pointers into the engine's lists and must not outlive those items.
 */
#include "Explanation.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "CFormat.h"
#include "ConsultationSession.h"
#include "Inference.h"
#include "ListRows.h"
#include "QuestionStrategy.h"

namespace okb {

namespace {

// Both values are needed to chain revisions: the counter decides whether a further answer still
// applies to the outcome.
struct TRevisedCopy {
  float probability = 0.0f;
  std::int32_t remaining = 0;
};

// The one outcome the engine's rule is applied to: the caller's copy of a
// probability and a counter goes in, the revised pair comes out. One per
// explanation, so a table of many outcomes allocates nothing per row.
class TScratchOutcome {
 public:
  // The flag must be the engine's own SettleOutcomes(), as the callers pass it; with another value
  // the copies would be revised under a different rule than the real outcomes.
  explicit TScratchOutcome(bool settle) : settle_(settle) {}
  TRevisedCopy Revise(float probability, std::int32_t remaining, const TEvidence& rule,
                      TAnswerValue answer) {
    // Both fields are overwritten before each revision, so one scratch object can serve unrelated
    // outcomes and alternative answers in turn. The caller's outcome is not touched.
    outcome_.Probability = probability;
    outcome_.Remaining = remaining;
    ReviseOutcome(&outcome_, &rule, answer.answer, answer.asCertainty, settle_);
    return {outcome_.Probability, outcome_.Remaining};
  }

 private:
  bool settle_;
  THypotheses outcome_;
};

// Maps the coefficient scale so that the unknown value gives 0.5. With yes = 5, unknown = 0 and no
// = -5 the width is 10, so 5 gives 5/10 + 0.5 = 1, 0 gives 0.5 and -5 gives 0. The ends reach
// exactly 1 and 0 only when unknown lies midway between them.
float CoefficientAsAnswer(float coefficient, const TPreferences& preferences) {
  // As the answer field converts a typed coefficient.
  const double width = static_cast<double>(preferences.responseYes) - preferences.responseNo;
  // Equal yes and no values leave no scale to divide by, so the coefficient becomes the neutral
  // 0.5.
  if (width == 0.0) return 0.5f;
  return static_cast<float>((static_cast<double>(coefficient) - preferences.responseUnknown) / width + 0.5);
}

// A counter below 1 means that no further answer is applied. The ledger replay and the reach
// estimate test their own running counters by the same limit.
bool Settled(const THypotheses& outcome) { return outcome.Remaining < 1; }

// The outcomes in the list's present order.
template <class F>
void ForEachOutcome(const TOstrel& engine, F&& f) {
  // An engine without an outcome list yields no calls, so callers end up with empty results and
  // need no check of their own.
  if (engine.Hypotheses() == nullptr) return;
  for (THypotheses* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) f(*h);
}

std::string Number(const char* format, double value) { return FormatC(format, value); }

// How far ahead a scan over every outcome asks for the items.
constexpr std::size_t kAhead = 16;

}  // namespace

// Gives the three answers in the form the revision takes: a value and the flag that says whether
// it is a certainty. Both explanations that try out answers get them here, so their columns agree
// with each other.
TAnswerChoices AnswerChoices(const TPreferences& preferences) {
  TAnswerChoices choices;
  if (!preferences.answerAsCF) {
    choices.yes = {1.0f, false};
    choices.unknown = {0.5f, false};
    choices.no = {0.0f, false};
    return choices;
  }
  // The preference values are put through the same conversion as a typed coefficient, so a custom
  // scale is respected instead of assuming 1, 0.5 and 0.
  choices.yes = {CoefficientAsAnswer(preferences.responseYes, preferences), true};
  choices.unknown = {CoefficientAsAnswer(preferences.responseUnknown, preferences), true};
  choices.no = {CoefficientAsAnswer(preferences.responseNo, preferences), true};
  return choices;
}

namespace {

// The outcome's first rule entry on question, or none: the entry an answer
// to it applies.
const TEvidence* FirstRuleOn(const THypotheses& outcome, const TQuestion* question) {
  // Without this check a null question would match a rule entry whose own Question is null.
  if (question == nullptr) return nullptr;
  for (const TEvidence& e : outcome.Rules) {
    // The pointer leads into the outcome's own rule list. ExplainQuestion goes on from it to the
    // end of that list, so the list must not change in between.
    if (e.Question == question) return &e;
  }
  return nullptr;
}

}  // namespace

// ---- Why ----

TWhyExplanation ExplainQuestion(const TOstrel& engine, const TPreferences& preferences,
                                const TQuestion* asked) {
  TWhyExplanation why;
  why.question = asked;
  why.choices = AnswerChoices(preferences);
  // With no question asked the result still carries the choices, but no rows and no count of
  // unmoved outcomes; WhyTable shows a single sentence for it.
  if (asked == nullptr) return why;
  // Every rule entry of every outcome is looked at: the outcomes are taken
  // in order first, so that their rule lists can be asked for ahead instead
  // of waited for one after another.
  std::vector<const THypotheses*> outcomes;
  ForEachOutcome(engine, [&](const THypotheses& h) { outcomes.push_back(&h); });
  TScratchOutcome scratch(engine.SettleOutcomes());
  const std::size_t n = outcomes.size();
  for (std::size_t k = 0; k < n; ++k) {
    // Two distances are used because the second prefetch has to read the outcome to find its
    // rules. At k = 24 it reads outcome 32, which was itself requested at k = 0. The bounds checks
    // keep both indexes inside the vector; the prefetches affect speed only, not the result.
    if (k + 2 * kAhead < n) __builtin_prefetch(outcomes[k + 2 * kAhead]);
    if (k + kAhead / 2 < n) __builtin_prefetch(outcomes[k + kAhead / 2]->Rules.FirstItem());
    const THypotheses& h = *outcomes[k];
    // The settled test comes first, which also spares the search through the rules of an outcome
    // that can no longer move.
    const TEvidence* rule = Settled(h) ? nullptr : FirstRuleOn(h, asked);
    if (rule == nullptr) {
      ++why.unmoved;
      continue;
    }
    TWhyRow row;
    row.outcome = &h;
    row.now = h.Probability;
    // The three revisions are alternatives, each starting from the outcome's present pair and not
    // from the result of the one before.
    row.ifYes = scratch.Revise(h.Probability, h.Remaining, *rule, why.choices.yes).probability;
    row.ifUnknown = scratch.Revise(h.Probability, h.Remaining, *rule, why.choices.unknown).probability;
    row.ifNo = scratch.Revise(h.Probability, h.Remaining, *rule, why.choices.no).probability;
    // The absolute value is taken because a rule may favour the outcome on a no. With 0.2 for yes
    // and 0.7 for no the swing is 0.5, the same as the other way round.
    row.swing = std::fabs(row.ifYes - row.ifNo);
    // As the significance adds them: every entry of the outcome on the
    // evidence, at the outcome's present probability.
    for (const TEvidence* e = rule; e != h.Rules.end(); ++e) {
      // Starting at the first matching entry loses nothing, since the entries before it are on
      // other evidence. Repeated entries all add to the term, although only the first one is used
      // for the revisions above.
      if (e->Question == asked) row.term += DiscriminationTerm(e->ProbIfTrue, e->ProbIfFalse, h.Probability);
    }
    why.rows.push_back(row);
  }
  // Widest swing first; outcomes with equal swing keep the order of the engine's list because the
  // sort is stable.
  std::stable_sort(why.rows.begin(), why.rows.end(),
                   [](const TWhyRow& a, const TWhyRow& b) { return a.swing > b.swing; });
  return why;
}

// ---- Ledger ----

TLedger ExplainOutcome(const TOstrel& engine, const THypotheses& outcome) {
  // Replays the whole consultation for one outcome, answer by answer, and records the probability
  // before and after each.
  TLedger ledger;
  ledger.outcome = &outcome;
  ledger.prior = outcome.Prior;
  // Without a step list the ledger holds just the outcome and its prior.
  if (engine.Steps() == nullptr) return ledger;
  // The first entry per evidence, found once instead of per step.
  std::unordered_map<const TQuestion*, const TEvidence*> firstRule;
  // emplace leaves an existing key alone, so the first entry on a question wins, the same choice
  // as FirstRuleOn makes.
  for (const TEvidence& e : outcome.Rules) firstRule.emplace(e.Question, &e);
  // As the restart of a withdrawal leaves it, then each answer as replayed.
  TScratchOutcome scratch(engine.SettleOutcomes());
  // The replay starts from the prior and the starting counter, not from the outcome's present
  // values, which already contain the answers about to be applied.
  float probability = outcome.Prior;
  std::int32_t remaining = outcome.RemainingAtStart;
  std::int32_t number = 0;
  for (const TConsultationStep* s = engine.Steps()->FirstItem(); s != nullptr;
       s = TConsultationStepsList::NextOf(s)) {
    TLedgerStep step;
    // Steps without effect on this outcome are numbered and stored too, so the numbers follow the
    // consultation and ledgers of different outcomes have equally many steps.
    step.step = ++number;
    step.source = s;
    step.before = probability;
    // Tested before the rule lookup: once the outcome is settled, a later answer gets this note
    // whether or not a rule exists for it. In both cases the probability is carried on unchanged.
    if (remaining < 1) {
      step.note = TLedgerNote::AlreadySettled;
    } else if (const auto it = firstRule.find(s->Question); it == firstRule.end()) {
      step.note = TLedgerNote::NoRule;
    } else {
      // The answer is applied with the certainty flag stored in the step, so a later change of the
      // answering method in the preferences does not alter the replay.
      const TRevisedCopy revised = scratch.Revise(probability, remaining, *it->second, {s->Answer, s->AsCertainty});
      probability = revised.probability;
      remaining = revised.remaining;
      step.note = probability == step.before ? TLedgerNote::Unchanged : TLedgerNote::Moved;
      // Marks the step that used up the counter with a probability of exactly 1 or 0. A counter
      // that runs out at, say, 0.8 sets neither mark, though later steps count as already settled.
      if (remaining == 0 && probability == 1.0f) step.settled = 1;
      if (remaining == 0 && probability == 0.0f) step.settled = -1;
    }
    step.after = probability;
    ledger.steps.push_back(step);
  }
  return ledger;
}

// ---- What if ----

TWhatIf ExplainWhatIf(const TOstrel& engine, const TPreferences& preferences,
                      const THypotheses& outcome, const TQuestion* asked) {
  // Tries yes and no on each open evidence separately, then estimates the highest and lowest
  // probability by answering the evidence to be asked one after another.
  TWhatIf whatIf;
  whatIf.outcome = &outcome;
  whatIf.now = outcome.Probability;
  // Best and worst start at the present probability, so the early return below already gives a
  // correct range for an outcome that cannot move.
  whatIf.best = whatIf.worst = outcome.Probability;
  whatIf.choices = AnswerChoices(preferences);
  whatIf.settled = Settled(outcome);

  struct TOpen {
    const TEvidence* rule;
    std::size_t place;
  };
  std::vector<TOpen> open;
  std::unordered_set<const TQuestion*> seen;
  for (const TEvidence& e : outcome.Rules) {
    // Only the first rule entry per evidence counts, as when an answer is applied; entries without
    // a question are passed over.
    if (e.Question == nullptr || !seen.insert(e.Question).second) continue;
    const TQuestion* q = e.Question;
    if (q->State == Nonactive) ++whatIf.switchedOff;
    // The asked evidence is taken in whatever its state. Switched-off evidence is merely counted,
    // for the table's footer.
    if (q->State == Active || q == asked) open.push_back({&e, 0});
  }
  if (whatIf.settled || open.empty()) return whatIf;
  // Where each evidence stands in the list: the order the system picks
  // among equal significances.
  if (engine.Questions() != nullptr) {
    // The map points at the place fields inside open, so open must not grow or be reordered while
    // it is in use. One walk over the question list then fills all the places.
    std::unordered_map<const TQuestion*, std::size_t*> wanted;
    for (TOpen& o : open) wanted.emplace(o.rule->Question, &o.place);
    std::size_t k = 0;
    for (const TQuestion* q = engine.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q), ++k) {
      if (const auto it = wanted.find(q); it != wanted.end()) *it->second = k;
    }
  }

  TScratchOutcome scratch(engine.SettleOutcomes());
  for (const TOpen& o : open) {
    TWhatIfRow row;
    row.question = o.rule->Question;
    row.ifYes = scratch.Revise(outcome.Probability, outcome.Remaining, *o.rule, whatIf.choices.yes).probability;
    row.ifNo = scratch.Revise(outcome.Probability, outcome.Remaining, *o.rule, whatIf.choices.no).probability;
    // Measures the better of the two answers against the present: from 0.40, with 0.55 for yes and
    // 0.30 for no, the rise is 0.15. It is negative when both answers lower the probability.
    row.rise = std::max(row.ifYes, row.ifNo) - outcome.Probability;
    // Evidence of zero significance keeps its row but is left out of the reach estimate, unless it
    // is the question already on screen.
    row.willBeAsked = row.question == asked || row.question->Significance > 0.0f;
    whatIf.rows.push_back(row);
  }
  // Indexes are sorted instead of the rows because rows and open correspond by position, and the
  // comparisons and reach below still rely on that.
  std::vector<std::size_t> order(open.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (whatIf.rows[a].rise != whatIf.rows[b].rise) return whatIf.rows[a].rise > whatIf.rows[b].rise;
    return open[a].place < open[b].place;
  });

  // The asking order: the asked evidence first, then by significance, larger
  // first, the earlier in the list among equals, as the next questions are
  // chosen.
  std::vector<std::size_t> asking;
  for (std::size_t i = 0; i < open.size(); ++i) {
    if (whatIf.rows[i].willBeAsked) asking.push_back(i);
  }
  std::stable_sort(asking.begin(), asking.end(), [&](std::size_t a, std::size_t b) {
    const TQuestion* qa = open[a].rule->Question;
    const TQuestion* qb = open[b].rule->Question;
    if ((qa == asked) != (qb == asked)) return qa == asked;
    // The present significances are used throughout; they are not recalculated after each imagined
    // answer, so the sequence is an estimate made from the current state.
    if (qa->Significance != qb->Significance) return qa->Significance > qb->Significance;
    return open[a].place < open[b].place;
  });
  // Chains the answers, each revision starting from the result of the last, and picks the better
  // or worse one at every step without looking ahead.
  const auto reach = [&](bool favour) {
    float p = outcome.Probability;
    std::int32_t remaining = outcome.Remaining;
    for (const std::size_t i : asking) {
      // Once the counter runs out, the remaining answers no longer count, which is why the asking
      // order can change the result.
      if (remaining < 1) break;
      const TRevisedCopy yes = scratch.Revise(p, remaining, *open[i].rule, whatIf.choices.yes);
      const TRevisedCopy no = scratch.Revise(p, remaining, *open[i].rule, whatIf.choices.no);
      // With 0.7 for yes and 0.4 for no the comparison is true, so favour takes yes and its
      // opposite takes no; with 0.3 and 0.6 the picks swap. On a tie favour takes yes and the
      // other no, which may still differ in their counters.
      const TRevisedCopy& taken = (yes.probability >= no.probability) == favour ? yes : no;
      p = taken.probability;
      remaining = taken.remaining;
    }
    return p;
  };
  whatIf.best = reach(true);
  whatIf.worst = reach(false);

  std::vector<TWhatIfRow> sorted;
  sorted.reserve(order.size());
  // The rows are put into display order only now, when nothing needs their match with open any
  // longer.
  for (const std::size_t i : order) sorted.push_back(whatIf.rows[i]);
  whatIf.rows = std::move(sorted);
  return whatIf;
}

// ---- Chart ----

std::vector<const THypotheses*> TopOutcomes(const TOstrel& engine, std::size_t count) {
  std::vector<const THypotheses*> all;
  ForEachOutcome(engine, [&](const THypotheses& h) { all.push_back(&h); });
  const auto higher = [](const THypotheses* a, const THypotheses* b) {
    if (a->Probability != b->Probability) return a->Probability > b->Probability;
    return a->Name < b->Name;
  };
  // Limits the request to what exists, so the middle iterator below stays within the vector; a
  // count equal to the size selects everything.
  count = std::min(count, all.size());
  // Equal probability and name: the list's order, from the stable sort of
  // the few kept.
  std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count), all.end(),
                   [&](const THypotheses* a, const THypotheses* b) { return higher(a, b); });
  // The selection has brought the highest outcomes to the front in no particular order. The rest
  // is dropped here, so only the kept ones need the full sort.
  all.resize(count);
  std::stable_sort(all.begin(), all.end(), higher);
  return all;
}

// Builds one series per given outcome, in the caller's order. Each has one value more than there
// are steps: after 3 answers it holds the prior and 3 results, so values[i] belongs to stepTexts[i
// - 1] for i of at least 1.
TProbabilityHistory ProbabilityHistory(const TOstrel& engine, const TPreferences& preferences,
                                       const std::vector<const THypotheses*>& outcomes) {
  TProbabilityHistory history;
  if (engine.Steps() != nullptr) {
    for (const TConsultationStep* s = engine.Steps()->FirstItem(); s != nullptr;
         s = TConsultationStepsList::NextOf(s)) {
      // A step without a question adds an empty text instead of being skipped, which keeps texts,
      // answers and values aligned.
      history.stepTexts.push_back(s->Question != nullptr ? s->Question->Text : std::string());
      history.stepAnswers.push_back(StepAnswerText(*s, preferences));
    }
  }
  for (const THypotheses* h : outcomes) {
    // Every outcome replays all the steps, so the cost grows with outcomes times steps; pass a
    // short selection, such as that of TopOutcomes.
    const TLedger ledger = ExplainOutcome(engine, *h);
    TProbabilitySeries series;
    series.outcome = h;
    series.values.reserve(ledger.steps.size() + 1);
    series.values.push_back(ledger.prior);
    for (const TLedgerStep& step : ledger.steps) series.values.push_back(step.after);
    history.series.push_back(std::move(series));
  }
  return history;
}

// ---- Tables ----

std::string ProbabilityText(float probability, const TPreferences& preferences) {
  // The preference selects the form: 0.25 is shown as "0.25000" or as "25.000 %".
  if (preferences.resultsAsProbabilities) return Number("%.5f", static_cast<double>(probability));
  return Number("%.3f %%", static_cast<double>(probability * 100.0f));
}

std::string StepAnswerText(const TConsultationStep& step, const TPreferences& preferences) {
  // Formats a whole processed row and cuts the answer out of it, so the wording matches that
  // row's. The number 1 is only a filler, as the part holding it is dropped. The answer is copied
  // into its own string while the row still exists.
  const std::string row = ProcessedRow(1, step, preferences);
  return std::string(SplitProcessedRow(row).answer);
}

namespace {

std::string MethodLine(const TPreferences& preferences) {
  if (!preferences.answerAsCF) {
    // 0.5 is no neutral answer in this method: it mixes the revisions by
    // «да» and «нет», so the middle column is named by its value.
    return OKB_TEXT("Ответы — вероятности: «да» = 1, «нет» = 0; 0.5 — не «не знаю»: такой ответ сдвигает исход "
                    "к среднему его пересчётов по «да» и «нет».");
  }
  return FormatC(OKB_TEXT("Ответы — коэффициенты уверенности: «да» = %g, «не знаю» = %g, «нет» = %g.").c_str(),
                 static_cast<double>(preferences.responseYes), static_cast<double>(preferences.responseUnknown),
                 static_cast<double>(preferences.responseNo));
}

std::string SignedText(float difference, const TPreferences& preferences) {
  // The plus flag prints the sign of a rise as well: 0.15 becomes "+0.15000" or "+15.000 %".
  if (preferences.resultsAsProbabilities) return Number("%+.5f", static_cast<double>(difference));
  return Number("%+.3f %%", static_cast<double>(difference * 100.0f));
}

// The class the result list's mark gives, with the preference that draws it.
std::string ReliabilityLine(float probability, const TPreferences& preferences) {
  // Both thresholds are inclusive, and the upper one is tested first. A probability strictly
  // between them gives an empty string, which the callers take as no line to add.
  if (probability >= preferences.resultsTrue) {
    return OKB_TEXT("Исход достоверный: вероятность не ниже порога ") +
           ProbabilityText(preferences.resultsTrue, preferences) + OKB_TEXT(" из предпочтений.");
  }
  if (probability <= preferences.resultsFalse) {
    return OKB_TEXT("Исход недостоверный: вероятность не выше порога ") +
           ProbabilityText(preferences.resultsFalse, preferences) + OKB_TEXT(" из предпочтений.");
  }
  return {};
}

std::string QuestionText(const TQuestion* q) { return q != nullptr ? std::string(q->Text.c_str()) : std::string(); }

}  // namespace

TExplanationTable WhyTable(const TWhyExplanation& why, const TPreferences& preferences) {
  TExplanationTable table;
  table.title = OKB_TEXT("Почему этот вопрос?");
  // Returning before the columns are set leaves them empty, and TableLines then prints no grid.
  if (why.question == nullptr) {
    table.intro.push_back(OKB_TEXT("Сейчас ни одно свидетельство не задано."));
    return table;
  }
  table.intro.push_back(OKB_TEXT("Вопрос: ") + QuestionText(why.question));
  table.intro.push_back(FormatC(OKB_TEXT("Номер свидетельства в базе знаний: %d; значимость: %.5f.").c_str(),
                                why.question->Number, static_cast<double>(why.question->Significance)));
  // The session overload of WhyTable finds this paragraph as intro[2] and removes its last
  // sentence by exact comparison. Change its position or that sentence only together with the code
  // there.
  table.intro.push_back(OKB_TEXT(
      "Значимость — сумма столбца «Вклад» по открытым исходам. Вклад исхода — разность его вероятности "
      "при ответе «да» и второй величины, которой система сравнивает свидетельства (она не равна "
      "вероятности при «нет»), поэтому «Размах» в сумму не входит. Задаётся самое значимое свидетельство."));
  table.intro.push_back(MethodLine(preferences));
  // The headings must stay in the order of the cells pushed below. Only the heading of the middle
  // column depends on the answering method.
  table.columns = {OKB_TEXT("Сейчас"), OKB_TEXT("Если «да»"),
                   preferences.answerAsCF ? OKB_TEXT("Если «не знаю»") : OKB_TEXT("Если 0.5"), OKB_TEXT("Если «нет»"),
                   OKB_TEXT("Размах"), OKB_TEXT("Вклад"), OKB_TEXT("Исход")};
  for (const TWhyRow& row : why.rows) {
    table.cells.push_back({ProbabilityText(row.now, preferences), ProbabilityText(row.ifYes, preferences),
                           ProbabilityText(row.ifUnknown, preferences), ProbabilityText(row.ifNo, preferences),
                           ProbabilityText(row.swing, preferences), Number("%.5f", static_cast<double>(row.term)),
                           std::string(row.outcome->Name.c_str())});
  }
  table.footer.push_back(
      FormatC(OKB_TEXT("Исходов, которые этот ответ не изменит: %d (нет правила с этим свидетельством "
                       "или исход уже установлен).")
                  .c_str(),
              why.unmoved));
  return table;
}

TExplanationTable LedgerTable(const TLedger& ledger, const TPreferences& preferences) {
  TExplanationTable table;
  table.title = OKB_TEXT("Как получен результат?");
  table.intro.push_back(OKB_TEXT("Исход: ") + std::string(ledger.outcome->Name.c_str()));
  table.intro.push_back(OKB_TEXT("Априорная вероятность: ") + ProbabilityText(ledger.prior, preferences));
  table.columns = {OKB_TEXT("Шаг"),   OKB_TEXT("Ответ"),      OKB_TEXT("До"),
                   OKB_TEXT("После"), OKB_TEXT("Примечание"), OKB_TEXT("Свидетельство")};
  table.textColumns = 2;
  // Row 0 shows the starting point, so the first real step can be read against it.
  table.cells.push_back({"0", "", "", ProbabilityText(ledger.prior, preferences), OKB_TEXT("априорная вероятность"),
                         ""});
  for (const TLedgerStep& step : ledger.steps) {
    std::string note;
    switch (step.note) {
      case TLedgerNote::Moved: break;
      case TLedgerNote::Unchanged: note = OKB_TEXT("вероятность не изменилась"); break;
      case TLedgerNote::NoRule: note = OKB_TEXT("нет правила с этим свидетельством"); break;
      case TLedgerNote::AlreadySettled: note = OKB_TEXT("исход уже установлен"); break;
    }
    // "Достоверный" as the result list marks it: at the preferences'
    // threshold, not only at 1.
    if (step.settled < 0) {
      // These notes replace the one from the switch, the first match winning. With a threshold of
      // 0.9, a step from 0.85 to 0.95 is noted as having become reliable, while 0.95 to 0.97
      // crosses nothing and keeps its note. A step from 0.95 to a settled 1 falls through to the
      // last case.
      note = OKB_TEXT("исход стал невозможным");
    } else if (step.before < preferences.resultsTrue && step.after >= preferences.resultsTrue) {
      note = OKB_TEXT("исход стал достоверным");
    } else if (step.before > preferences.resultsFalse && step.after <= preferences.resultsFalse) {
      note = OKB_TEXT("исход стал недостоверным");
    } else if (step.settled > 0) {
      note = OKB_TEXT("исход установлен: вероятность 1");
    }
    table.cells.push_back({std::to_string(step.step), StepAnswerText(*step.source, preferences),
                           ProbabilityText(step.before, preferences), ProbabilityText(step.after, preferences), note,
                           QuestionText(step.source->Question)});
  }
  table.footer.push_back(OKB_TEXT("Итог: ") + ProbabilityText(ledger.Final(), preferences) +
                         OKB_TEXT(" — это значение в списке результатов."));
  if (const std::string reliability = ReliabilityLine(ledger.Final(), preferences); !reliability.empty()) {
    table.footer.push_back(reliability);
  }
  return table;
}

TExplanationTable WhatIfTable(const TWhatIf& whatIf, const TPreferences& preferences) {
  TExplanationTable table;
  table.title = OKB_TEXT("Что может изменить результат?");
  table.intro.push_back(OKB_TEXT("Исход: ") + std::string(whatIf.outcome->Name.c_str()));
  table.intro.push_back(OKB_TEXT("Сейчас: ") + ProbabilityText(whatIf.now, preferences));
  if (whatIf.settled) {
    // Checked from the most specific to the general: impossible, then at or above the upper
    // threshold, then at or below the lower one. The last text is for a counter that ran out
    // somewhere between the thresholds.
    table.intro.push_back(whatIf.now <= 0.0f ? OKB_TEXT("Исход установлен как невозможный: ответы его уже не изменят.")
                          : whatIf.now >= preferences.resultsTrue
                              ? OKB_TEXT("Исход установлен как достоверный: ответы его уже не изменят.")
                          : whatIf.now <= preferences.resultsFalse
                              ? OKB_TEXT("Исход установлен как недостоверный: ответы его уже не изменят.")
                              : OKB_TEXT("Все правила исхода учтены: ответы его уже не изменят."));
    // A settled outcome has no rows and no range worth showing, so neither grid nor footer is
    // added.
    return table;
  }
  if (const std::string reliability = ReliabilityLine(whatIf.now, preferences); !reliability.empty()) {
    table.intro.push_back(reliability);
  }
  table.intro.push_back(MethodLine(preferences));
  table.columns = {OKB_TEXT("Если «да»"), OKB_TEXT("Если «нет»"), OKB_TEXT("Рост"), OKB_TEXT("Примечание"),
                   OKB_TEXT("Свидетельство")};
  table.textColumns = 2;
  for (const TWhatIfRow& row : whatIf.rows) {
    table.cells.push_back({ProbabilityText(row.ifYes, preferences), ProbabilityText(row.ifNo, preferences),
                           SignedText(row.rise, preferences),
                           row.willBeAsked ? std::string() : OKB_TEXT("не будет задано: значимость 0"),
                           QuestionText(row.question)});
  }
  // With no open evidence the two lines that follow both show the present probability, as best and
  // worst were never moved from it.
  if (whatIf.rows.empty()) table.footer.push_back(OKB_TEXT("Открытых свидетельств с правилом для этого исхода нет."));
  table.footer.push_back(OKB_TEXT("Наибольшая достижимая вероятность: ") + ProbabilityText(whatIf.best, preferences) +
                         OKB_TEXT(" (все задаваемые свидетельства отвечены в пользу исхода)."));
  table.footer.push_back(OKB_TEXT("Наименьшая достижимая вероятность: ") + ProbabilityText(whatIf.worst, preferences) +
                         OKB_TEXT(" (все задаваемые свидетельства отвечены против исхода)."));
  if (whatIf.switchedOff > 0) {
    table.footer.push_back(
        FormatC(OKB_TEXT("Отключённых свидетельств с правилом для этого исхода: %d; пока они отключены, "
                         "их не задают.")
                    .c_str(),
                whatIf.switchedOff));
  }
  return table;
}

// Takes everything from the session and, when questions are chosen by expected information, adapts
// the explanation to that rule.
TExplanationTable WhyTable(const TConsultationSession& session) {
  TExplanationTable table = WhyTable(ExplainQuestion(session.Engine(), session.Preferences(), session.AskedQuestion()),
                                     session.Preferences());
  TInformationGain gain;
  // The significance rule's last sentence gives way to the rule that chose;
  // what the significance sums still stands.
  if (session.Preferences().questionOrder == TQuestionOrder::Information && table.intro.size() > 2 &&
      session.InformationGainOf(session.AskedQuestion(), gain)) {
    const std::string chosen = OKB_TEXT(" Задаётся самое значимое свидетельство.");
    std::string& sums = table.intro[2];
    // The size is compared first because the subtraction would wrap around for a shorter string.
    if (sums.size() >= chosen.size() && sums.compare(sums.size() - chosen.size(), chosen.size(), chosen) == 0) {
      sums.erase(sums.size() - chosen.size());
    }
    // Goes right after the significance paragraph and before the line on the answering method. The
    // insertion may move the strings, so the reference sums must not be used after it.
    table.intro.insert(table.intro.begin() + 3, FormatC(
        OKB_TEXT("Выбрано по ожидаемой информации: ответ, как ожидается, даст %.4f бит о том, какой исход верен "
                 "(неопределённость сейчас %.4f бит, после «да» %.4f, после «нет» %.4f; P(«да») = %.3f). "
                 "Из равных выбирается более значимое.")
            .c_str(),
        gain.gain, gain.entropyNow, gain.ifYes, gain.ifNo, gain.pYes));
  }
  return table;
}

TExplanationTable LedgerTable(const TConsultationSession& session, const THypotheses& outcome) {
  return LedgerTable(ExplainOutcome(session.Engine(), outcome), session.Preferences());
}

TExplanationTable WhatIfTable(const TConsultationSession& session, const THypotheses& outcome) {
  return WhatIfTable(ExplainWhatIf(session.Engine(), session.Preferences(), outcome, session.AskedQuestion()),
                     session.Preferences());
}

std::vector<std::string> TableLines(const TExplanationTable& table) {
  std::vector<std::string> lines;
  lines.push_back(table.title);
  lines.insert(lines.end(), table.intro.begin(), table.intro.end());
  if (!table.columns.empty()) {
    // Widths are counted in bytes, so the columns line up for text of one byte per character, such
    // as Windows-1251, shown in a fixed-width font.
    std::vector<std::size_t> width(table.columns.size(), 0);
    const auto measure = [&](const std::vector<std::string>& row) {
      for (std::size_t c = 0; c < row.size() && c < width.size(); ++c) width[c] = std::max(width[c], row[c].size());
    };
    measure(table.columns);
    for (const auto& row : table.cells) measure(row);
    const auto line = [&](const std::vector<std::string>& row) {
      std::string text;
      for (std::size_t c = 0; c < row.size(); ++c) {
        text += row[c];
        // Pads to the widest cell plus two spaces: a 5-byte cell in a column of 7 gets 4. The
        // subtraction cannot wrap because every row was measured first, but a row must not have
        // more cells than there are columns. Padding left at the end by an empty last cell is
        // trimmed below.
        if (c + 1 < row.size()) text += std::string(width[c] - row[c].size() + 2, ' ');
      }
      while (!text.empty() && text.back() == ' ') text.pop_back();
      return text;
    };
    lines.push_back(line(table.columns));
    for (const auto& row : table.cells) lines.push_back(line(row));
  }
  lines.insert(lines.end(), table.footer.begin(), table.footer.end());
  return lines;
}

}  // namespace okb
