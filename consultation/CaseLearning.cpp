/*
 * Estimates a knowledge base's priors and rule probabilities from cases with known outcomes,
 * writes the result as base text, and measures it against the base it started from. A template
 * comes either from a loaded engine or from a plain list of evidence texts; with the latter the
 * outcomes are taken from the cases. Prepare checks and converts the cases, CountSubset refuses a
 * selection nothing can be learned from, and Learn sums the answers; they run in that order
 * because Learn indexes by what the first two have checked. Outcomes are identified by position,
 * so learned outcomes line up with the template's. Names and evidence texts stay in Windows-1251
 * and become UTF-8 for messages and reports.
 */
#include "CaseLearning.h"

#include "BatchReport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "CFormat.h"
#include "Cp1251.h"
#include "NumberParsers.h"
#include "Ostrel.h"

namespace okb {

// Copies the engine's lists into plain values. Evidences are placed by their Number, not by list
// position, so a number the list skips leaves an empty text; outcomes keep the list's order, which
// becomes their index from here on.
TLearnTemplate TemplateOfEngine(const TOstrel& engine) {
  TLearnTemplate t;
  t.fromBase = true;
  t.description = engine.DescriptionLineList();
  if (engine.Questions() != nullptr) {
    for (const TQuestion* q = engine.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
      // A negative number would wrap to a huge index when cast to size_t.
      if (q->Number < 0) continue;
      if (static_cast<std::size_t>(q->Number) >= t.evidences.size()) t.evidences.resize(static_cast<std::size_t>(q->Number) + 1);
      t.evidences[static_cast<std::size_t>(q->Number)] = q->Text;
    }
  }
  if (engine.Hypotheses() != nullptr) {
    for (const THypotheses* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
      TLearnTemplate::TOutcome o;
      o.name = h->Name;
      o.prior = h->Prior;
      for (const TEvidence& e : h->Rules) o.rules.push_back({e.Question->Number, e.ProbIfTrue, e.ProbIfFalse});
      t.outcomes.push_back(std::move(o));
    }
  }
  return t;
}

// Reads one evidence per line, the line's position from 0 becoming the evidence's number. The
// result is built in a local template and moved to texts at the end, so a fault leaves texts as it
// was. No outcomes are set, which later makes Prepare take them from the cases.
bool ParseEvidenceTexts(std::string_view bytes, const std::string& description, TLearnTemplate& texts,
                        TCaseFileResult& fault) {
  TLearnTemplate t;
  // The encoding is decided once for the whole file: a single invalid UTF-8 sequence makes all
  // lines be taken as Windows-1251 bytes.
  const bool utf8 = IsValidUtf8(bytes);
  if (utf8 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::int32_t row = 0;
  while (!bytes.empty()) {
    ++row;
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    // Without a final line feed the rest is the last line. With one, bytes becomes empty and the
    // loop ends, so "a\nb\n" gives two evidences and no empty third.
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string cp1251;
    std::size_t bad = 0;
    if (!utf8) {
      cp1251 = std::string(line);
    } else if (!Utf8ToCp1251(line, cp1251, &bad)) {
      fault = CaseFault(TCaseCode::kMalformed, row, static_cast<std::int32_t>(bad) + 1,
                        "знак, которого нет в кодировке Windows-1251");
      return false;
    }
    // Skipping an empty line would shift the numbers of the evidences after it, and in the text
    // LearnedBaseText writes a blank line parts the sections.
    if (cp1251.empty()) {
      fault = CaseFault(TCaseCode::kMalformed, row, 0, "пустая строка: у каждого свидетельства должен быть текст");
      return false;
    }
    for (std::size_t k = 0; k < cp1251.size(); ++k) {
      if (static_cast<unsigned char>(cp1251[k]) < 32) {
        fault = CaseFault(TCaseCode::kMalformed, row, static_cast<std::int32_t>(k) + 1,
                          "управляющий знак в тексте свидетельства");
        return false;
      }
    }
    // Checked after the conversion, where one byte is one character, so the limit counts
    // characters and not UTF-8 bytes.
    if (cp1251.size() > kEvidenceTextLimit) {
      fault = CaseFault(TCaseCode::kTooLarge, row, 0,
                        FormatC("текст свидетельства длиннее %zu знаков", kEvidenceTextLimit));
      return false;
    }
    t.evidences.push_back(std::move(cp1251));
  }
  if (t.evidences.empty()) {
    fault = CaseFault(TCaseCode::kEmpty, 0, 0, "в файле нет ни одного свидетельства");
    return false;
  }
  std::string line = Utf8ToCp1251Lossy(description);
  // An empty description adds no line at all rather than an empty one.
  if (!line.empty()) t.description.push_back(std::move(line));
  texts = std::move(t);
  return true;
}

namespace {

struct TPreparedCase {
  // Index into TCounts::names.
  std::int32_t outcome = 0;
  std::vector<std::pair<std::int32_t, double>> answers;  // evidence, a
};

// The outcomes of the learned base, their case counts and the answers of
// the cases, checked.
struct TCounts {
  // In Windows-1251. The position is the outcome's index in the case counts, in Learn's tables and
  // in the learned base.
  std::vector<std::string> names;
  std::vector<TPreparedCase> prepared;  // every case of the file, in its order
};

std::string Number(std::int32_t evidence) { return "№" + std::to_string(evidence); }

// Validates the cases in two passes, outcomes first and answers second, so that the list of
// outcomes is complete before an answer is looked at. It covers the whole file even when only a
// subset will be learned from; the caller must pass empty counts, as names and cases are appended.
bool Prepare(const TCaseFile& file, const TLearnTemplate& texts, const TLearnOptions& options, TCounts& counts,
             TCaseFileResult& fault) {
  bool hasColumn = false;
  for (const TCase& c : file.cases) hasColumn = hasColumn || c.outcomeColumn != 0;
  if (!hasColumn) {
    fault = CaseFault(TCaseCode::kMismatch, 0, 0,
                      "в файле нет столбца outcome: учиться можно только на случаях с известным исходом");
    return false;
  }
  std::unordered_map<std::string, std::int32_t> byName;
  if (!texts.outcomes.empty()) {
    for (std::size_t k = 0; k < texts.outcomes.size(); ++k) {
      counts.names.push_back(texts.outcomes[k].name);
      // emplace keeps the first entry, so of two outcomes with one name the cases go to the
      // earlier.
      byName.emplace(texts.outcomes[k].name, static_cast<std::int32_t>(k));
    }
  }
  // Without a base the outcomes are those of the whole file, so that the
  // folds of one file learn bases of one list.
  for (const TCase& c : file.cases) {
    if (c.outcome.empty()) {
      fault = CaseFault(TCaseCode::kMismatch, c.row, c.outcomeColumn, "у случая «" + c.name + "» не указан исход");
      return false;
    }
    std::string name;
    if (texts.outcomes.empty()) {
      std::size_t bad = 0;
      if (!Utf8ToCp1251(c.outcome, name, &bad)) {
        fault = CaseFault(TCaseCode::kMismatch, c.row, c.outcomeColumn,
                          "в имени исхода «" + c.outcome + "» знак, которого нет в кодировке Windows-1251");
        return false;
      }
      // The name becomes the first field of a comma-separated line in LearnedOutcomeLines, so a
      // comma or a line break in it would change how that line splits.
      if (name.find(',') != std::string::npos || name.size() > kOutcomeNameLimit ||
          std::any_of(name.begin(), name.end(), [](char b) { return static_cast<unsigned char>(b) < 32; })) {
        fault = CaseFault(TCaseCode::kMismatch, c.row, c.outcomeColumn,
                 "имя исхода «" + c.outcome + "» нельзя записать в базу знаний: в нём запятая, управляющий знак или больше " +
                     std::to_string(kOutcomeNameLimit) + " знаков");
        return false;
      }
      // A name gets the next index at its first appearance. Outcomes A, B, A give A index 0 and B
      // index 1, and the second A adds nothing.
      if (byName.emplace(name, static_cast<std::int32_t>(counts.names.size())).second) counts.names.push_back(name);
    } else if (byName.find(Utf8ToCp1251Lossy(c.outcome)) == byName.end()) {
      fault = CaseFault(TCaseCode::kMismatch, c.row, c.outcomeColumn, "исхода «" + c.outcome + "» нет в базе-образце");
      return false;
    }
  }
  // The scale as the answer field takes it, as a batch does.
  TPreferences p = options.preferences;
  // Equal ends would leave a scale of zero width, on which a coefficient could not be told apart
  // from another; the upper end is moved by the smallest step used here.
  if (std::fabs(p.responseYes - p.responseNo) < 0.00001f) p.responseYes = p.responseNo + 0.00001f;
  // The neutral point is derived from the ends and overrides the one in the options: a scale of -5
  // to 5 gives 0, one of 0 to 10 gives 5.
  p.responseUnknown = (p.responseYes + p.responseNo) * 0.5f;
  // responseNo may be the larger number, as on a scale running from 5 down to -5, while the range
  // check needs its bounds in order.
  const float low = std::fmin(p.responseNo, p.responseYes);
  const float high = std::fmax(p.responseNo, p.responseYes);
  for (const TCase& c : file.cases) {
    TPreparedCase prepared;
    prepared.outcome = byName.at(Utf8ToCp1251Lossy(c.outcome));
    for (const TCaseAnswer& a : c.answers) {
      if (a.evidence < 0 || static_cast<std::size_t>(a.evidence) >= texts.evidences.size()) {
        fault = CaseFault(TCaseCode::kMismatch, c.row, a.column,
                 "свидетельства " + Number(a.evidence) + " нет: свидетельств " + std::to_string(texts.evidences.size()) +
                     " (№0 … №" + std::to_string(texts.evidences.size() - 1) + ")");
        return false;
      }
      // The cell's own method wins over the one in the options. If both are Unset, the answer is
      // read as a probability, since the branch below tests for Certainty alone.
      const TCaseMethod method = a.method == TCaseMethod::Unset ? options.method : a.method;
      int code = 0;
      double value = 0;
      if (method == TCaseMethod::Certainty) {
        const float k = ParseFloatInRange(a.text.c_str(), low, high, code);
        if (code != kParseOk) {
          fault = CaseFault(TCaseCode::kMismatch, c.row, a.column,
                   "ответ «" + a.text + "» вне шкалы коэффициентов уверенности " +
                       FormatC("%g … %g", static_cast<double>(p.responseNo), static_cast<double>(p.responseYes)));
          return false;
        }
        value = CertaintyAnswer(k, p);
      } else {
        value = ParseFloatInRange(a.text.c_str(), 0.0f, 1.0f, code);
        if (code != kParseOk) {
          fault = CaseFault(TCaseCode::kMismatch, c.row, a.column, "вероятность «" + a.text + "» вне пределов 0 … 1");
          return false;
        }
      }
      // A coefficient converts to 0..1 up to a rounding of its own.
      prepared.answers.emplace_back(a.evidence, std::clamp(value, 0.0, 1.0));
    }
    counts.prepared.push_back(std::move(prepared));
  }
  // Counts distinct evidences answered anywhere in the file, because the learned base has a rule
  // for each pair of outcome and answered evidence: 3 outcomes and 40 answered evidences make 120
  // rules. The same product sizes the tables in Learn, so this limit also bounds their memory, and
  // a subset can only need less.
  std::vector<std::uint8_t> answered(texts.evidences.size(), 0);
  std::uint64_t used = 0;
  for (const TPreparedCase& c : counts.prepared) {
    for (const auto& [e, a] : c.answers) {
      if (answered[static_cast<std::size_t>(e)] == 0) ++used;
      answered[static_cast<std::size_t>(e)] = 1;
    }
  }
  if (used * counts.names.size() > kLearnedRuleLimit) {
    fault = CaseFault(TCaseCode::kMismatch, 0, 0,
             FormatC("обученная база имела бы %llu правил (исходов %zu × свидетельств с ответами %llu), а больше %llu "
                     "не пишется",
                     static_cast<unsigned long long>(used * counts.names.size()), counts.names.size(),
                     static_cast<unsigned long long>(used), static_cast<unsigned long long>(kLearnedRuleLimit)));
    return false;
  }
  return true;
}

// The number of cases of each outcome among those of subset (all when
// null); false with a fault when they cannot be learned from.
bool CountSubset(const TCounts& all, const std::vector<std::size_t>* subset, std::vector<std::int32_t>& cases,
                 TCaseFileResult& fault) {
  // Resets the counts, so one vector can be reused; outcomes without a case in the subset stay at
  // 0 and keep their place.
  cases.assign(all.names.size(), 0);
  bool anyAnswer = false;
  const std::size_t n = subset != nullptr ? subset->size() : all.prepared.size();
  for (std::size_t i = 0; i < n; ++i) {
    const TPreparedCase& c = all.prepared[subset != nullptr ? (*subset)[i] : i];
    ++cases[static_cast<std::size_t>(c.outcome)];
    anyAnswer = anyAnswer || !c.answers.empty();
  }
  // Past this point at least one case exists, so the division by the number of cases in Learn is
  // sound and at least one evidence is in use.
  if (!anyAnswer) {
    fault = CaseFault(TCaseCode::kMismatch, 0, 0, "ни в одном случае нет ни одного ответа");
    return false;
  }
  std::int32_t present = 0;
  // Meaningful when exactly one outcome is present. That is the case in the message below, since
  // the check on answers has already ruled out an empty subset.
  std::int32_t only = 0;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    if (cases[k] > 0) {
      ++present;
      only = static_cast<std::int32_t>(k);
    }
  }
  if (present < 2) {
    fault = CaseFault(TCaseCode::kMismatch, 0, 0,
             "все случаи — одного исхода («" + Cp1251ToUtf8(all.names[static_cast<std::size_t>(only)]) +
                 "»): его априорная вероятность была бы 1, и ответы ничего бы не меняли");
    return false;
  }
  return true;
}

// Mean answer smoothed by alpha pseudo-cases for each side. With alpha 1, three cases summing to
// 2.5 give (2.5 + 1) / (3 + 2) = 0.7 instead of 0.833. With no cases the result is alpha / (2
// alpha) = 0.5, which is why alpha must be above 0: otherwise this would be 0 / 0.
float Estimate(double sum, std::int32_t n, double alpha) {
  return static_cast<float>((sum + alpha) / (static_cast<double>(n) + 2.0 * alpha));
}

// Learns from the cases of subset (all when null), of which caseCounts
// holds the number per outcome.
void Learn(const TCounts& counts, const std::vector<std::size_t>* subset, const std::vector<std::int32_t>& caseCounts,
           std::size_t evidences, const TLearnOptions& options, bool fromBase, TLearnedBase& learned) {
  const std::size_t outcomes = counts.names.size();
  const std::size_t size = subset != nullptr ? subset->size() : counts.prepared.size();
  const auto at = [&](std::size_t i) -> const TPreparedCase& {
    return counts.prepared[subset != nullptr ? (*subset)[i] : i];
  };
  // Evidences answered within the subset, in ascending order. The rules are later made in this
  // order, and the binary searches in CompareLearned and FindDisagreements depend on it.
  std::vector<std::int32_t> used;
  {
    std::vector<std::uint8_t> answered(evidences, 0);
    for (std::size_t i = 0; i < size; ++i) {
      for (const auto& [e, a] : at(i).answers) answered[static_cast<std::size_t>(e)] = 1;
    }
    for (std::size_t e = 0; e < evidences; ++e) {
      if (answered[e] != 0) used.push_back(static_cast<std::int32_t>(e));
    }
  }
  // The inverse of used: evidence number to column in the tables. With used = {0, 3, 7}, slot[3]
  // is 1 and slot[4] stays -1; the loop below meets answered evidences alone, so it never indexes
  // with -1.
  std::vector<std::int32_t> slot(evidences, -1);
  for (std::size_t k = 0; k < used.size(); ++k) slot[static_cast<std::size_t>(used[k])] = static_cast<std::int32_t>(k);
  // Dense: the base written has a rule for every pair anyway.
  std::vector<std::int32_t> n(outcomes * used.size(), 0);
  // Sums of the answers, laid out like n with one row per outcome. Answers are fractions of 0..1,
  // so an answer of 0.7 adds 0.7 to the sum and one whole case to n.
  std::vector<double> s(outcomes * used.size(), 0.0);
  std::vector<std::int32_t> nAll(used.size(), 0);
  std::vector<double> sAll(used.size(), 0.0);
  // Of an evidence answered twice in one case (a file cannot say so, but a
  // case made in code can) only the first answer counts, as a consultation
  // applies only the first.
  std::vector<std::size_t> lastCase(used.size(), static_cast<std::size_t>(-1));
  // The position i within the subset, not the index in the file, is what marks a case as seen in
  // lastCase; the initial value there matches no position.
  for (std::size_t i = 0; i < size; ++i) {
    const TPreparedCase& c = at(i);
    for (const auto& [e, a] : c.answers) {
      const auto k = static_cast<std::size_t>(slot[static_cast<std::size_t>(e)]);
      if (lastCase[k] == i) continue;
      lastCase[k] = i;
      // Row by outcome, column by slot: outcome 2 and slot 1 with 3 evidences in use give 2 * 3 +
      // 1 = 7.
      const std::size_t at = static_cast<std::size_t>(c.outcome) * used.size() + k;
      ++n[at];
      s[at] += a;
      ++nAll[k];
      sAll[k] += a;
    }
  }
  TLearnedBase out;
  out.cases = static_cast<std::int32_t>(size);
  for (std::size_t h = 0; h < outcomes; ++h) {
    TLearnedOutcome o;
    o.name = counts.names[h];
    o.cases = caseCounts[h];
    // Share of the subset's cases, unsmoothed: 3 of 12 give 0.25, and an outcome without cases
    // gets 0.
    o.prior = static_cast<float>(static_cast<double>(o.cases) / out.cases);
    // An outcome of a base that has no case gets no rules, and the empty list is the sign by which
    // LearnedOutcomeLines and CompareLearned keep what the base says. Without a base there is
    // nothing to keep, so such an outcome still gets its rules, with ifTrue at 0.5 from zero
    // cases.
    if (o.cases > 0 || !fromBase) {
      for (std::size_t k = 0; k < used.size(); ++k) {
        TLearnedRule r;
        r.evidence = used[k];
        r.cases = n[h * used.size() + k];
        r.sum = s[h * used.size() + k];
        // The cases of the other outcomes are found by subtraction from the totals, which saves a
        // pass over all outcomes per rule: 10 answers in all and 4 here leave 6 for ifFalse. Cases
        // that did not answer this evidence count on neither side.
        r.casesOther = nAll[k] - r.cases;
        r.sumOther = sAll[k] - r.sum;
        r.ifTrue = Estimate(r.sum, r.cases, options.alpha);
        r.ifFalse = Estimate(r.sumOther, r.casesOther, options.alpha);
        o.rules.push_back(r);
      }
    }
    out.outcomes.push_back(std::move(o));
  }
  learned = std::move(out);
}

}  // namespace

// Learns from the file's cases, or from those whose indices are in subset. learned is written on
// success alone. Faults anywhere in the file stop the learning, even in cases outside the subset,
// because Prepare checks them too.
bool LearnFromCases(const TCaseFile& file, const TLearnTemplate& texts, const TLearnOptions& options,
                    TLearnedBase& learned, TCaseFileResult& fault, const std::vector<std::size_t>* subset) {
  // Written as a negation so that NaN, for which each comparison is false, is refused as well;
  // isfinite then catches infinity.
  if (!(options.alpha > 0) || !std::isfinite(options.alpha)) {
    fault = CaseFault(TCaseCode::kMismatch, 0, 0, "параметр сглаживания alpha должен быть больше 0");
    return false;
  }
  TCounts counts;
  std::vector<std::int32_t> cases;
  if (!Prepare(file, texts, options, counts, fault) || !CountSubset(counts, subset, cases, fault)) return false;
  Learn(counts, subset, cases, texts.evidences.size(), options, !texts.outcomes.empty(), learned);
  return true;
}

// Shortest decimal text that reads back as the same float. to_chars writes a decimal point
// whatever the locale, which matters because commas separate the fields of an outcome's line.
std::string ProbabilityText(float value) {
  char buffer[64];
  const auto shortest = std::to_chars(buffer, buffer + sizeof buffer, value);
  // to_chars adds no terminating zero, so the end comes from the returned pointer.
  std::string text(buffer, shortest.ptr);
  // The loader reads a double and rounds it: the shortest text of the float
  // nearly always survives that second rounding, and nine digits always do.
  if (static_cast<float>(std::strtod(text.c_str(), nullptr)) != value) {
    const auto nine = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
    text.assign(buffer, nine.ptr);
  }
  return text;
}

// One line per outcome: name, prior, then evidence, ifTrue and ifFalse for each rule, without a
// line end. Both arguments must come from the same learning, as outcomes are matched by index.
std::vector<std::string> LearnedOutcomeLines(const TLearnTemplate& texts, const TLearnedBase& learned) {
  std::vector<std::string> lines;
  for (std::size_t h = 0; h < learned.outcomes.size(); ++h) {
    const TLearnedOutcome& o = learned.outcomes[h];
    std::string out;
    // An outcome no case mentions is written as the base had it, prior included. The priors may
    // then add up to more than 1: learned 0.6 and 0.4 beside a kept 0.1 make 1.1.
    if (o.rules.empty() && h < texts.outcomes.size()) {
      const TLearnTemplate::TOutcome& w = texts.outcomes[h];
      out += w.name + "," + ProbabilityText(w.prior);
      for (const TLearnTemplate::TRule& r : w.rules) {
        out += "," + std::to_string(r.evidence) + "," + ProbabilityText(r.ifTrue) + "," + ProbabilityText(r.ifFalse);
      }
    } else {
      out += o.name + "," + ProbabilityText(o.prior);
      for (const TLearnedRule& r : o.rules) {
        out += "," + std::to_string(r.evidence) + "," + ProbabilityText(r.ifTrue) + "," + ProbabilityText(r.ifFalse);
      }
    }
    lines.push_back(std::move(out));
  }
  return lines;
}

// Puts the three sections in order, description, evidences, outcomes, with a blank line between
// them. An evidence's number is not written; it is the line's position in its section, so the
// order of texts.evidences must not change.
std::string LearnedBaseText(const TLearnTemplate& texts, const TLearnedBase& learned) {
  std::string out;
  for (const std::string& line : texts.description) out += line + "\r\n";
  out += "\r\n";
  for (const std::string& line : texts.evidences) out += line + "\r\n";
  out += "\r\n";
  for (const std::string& line : LearnedOutcomeLines(texts, learned)) out += line + "\r\n";
  return out;
}

// Counts what learning changed against the template and finds the single largest shift of a
// probability. Values are compared as floats exactly, so the smallest difference counts as a
// change.
TLearnChanges CompareLearned(const TLearnTemplate& texts, const TLearnedBase& learned) {
  TLearnChanges c;
  // Below any real change, so the first value noted is taken even if it did not move; on a tie the
  // earlier one stays.
  float largest = -1.0f;
  const auto note = [&](std::int32_t h, std::int32_t e, float from, float to) {
    const float change = std::fabs(to - from);
    if (change > largest) {
      largest = change;
      c.hasLargest = true;
      c.largestOutcome = h;
      c.largestEvidence = e;
      c.largestFrom = from;
      c.largestTo = to;
    }
  };
  for (std::size_t h = 0; h < learned.outcomes.size(); ++h) {
    const TLearnedOutcome& o = learned.outcomes[h];
    const auto index = static_cast<std::int32_t>(h);
    // Outcomes the template lacks have nothing to be compared with, so their rules count as added
    // and their priors as neither changed nor largest.
    if (h >= texts.outcomes.size()) {
      c.added += static_cast<std::int32_t>(o.rules.size());
      continue;
    }
    const TLearnTemplate::TOutcome& w = texts.outcomes[h];
    if (o.rules.empty()) {
      c.kept.push_back(index);
      continue;
    }
    if (o.prior != w.prior) ++c.priorsChanged;
    // Evidence -1 marks the prior, as real evidence numbers start from 0.
    note(index, -1, w.prior, o.prior);
    // One flag per learned rule, set when a rule of the base has been paired with it; what stays
    // unset was added.
    std::vector<std::uint8_t> matched(o.rules.size(), 0);
    for (const TLearnTemplate::TRule& r : w.rules) {
      const auto it = std::lower_bound(o.rules.begin(), o.rules.end(), r.evidence,
                                       [](const TLearnedRule& x, std::int32_t e) { return x.evidence < e; });
      // The base has a rule on an evidence that no case in the learning answered, so the learned
      // outcome has no such rule.
      if (it == o.rules.end() || it->evidence != r.evidence) {
        ++c.removed;
        continue;
      }
      const auto k = static_cast<std::size_t>(it - o.rules.begin());
      if (matched[k] != 0) {
        ++c.removed;  // a second entry of one evidence, never applied
        continue;
      }
      matched[k] = 1;
      if (it->ifTrue != r.ifTrue || it->ifFalse != r.ifFalse) ++c.changed;
      note(index, r.evidence, r.ifTrue, it->ifTrue);
      note(index, r.evidence, r.ifFalse, it->ifFalse);
    }
    // Traced: base rules on 1, 4, 4, 6 and learned rules on 1, 2, 4 pair 1 and the first 4, count
    // the second 4 and 6 as removed, and leave 2 as added.
    for (const std::uint8_t m : matched) c.added += m == 0 ? 1 : 0;
  }
  return c;
}

namespace {

// Wilson's score interval at 95 %: unlike the normal one it stays inside
// 0..1 and does not shrink to a point when every case answers alike.
void Interval(double sum, std::int32_t n, double& low, double& high) {
  // n must be above 0, as it divides; the caller skips empty sides. For three cases that all
  // answer 1, p is 1 and the interval is about 0.44 to 1, so a written 0.8 does not contradict
  // them.
  constexpr double z = 1.959964;
  const double p = sum / n;
  const double z2n = z * z / n;
  const double centre = (p + z2n / 2) / (1 + z2n);
  const double half = z / (1 + z2n) * std::sqrt(p * (1 - p) / n + z2n / (4.0 * n));
  // The clamps take off rounding errors at the ends, where the exact bound is 0 or 1.
  low = std::max(0.0, centre - half);
  high = std::min(1.0, centre + half);
}

}  // namespace

// Learns from the whole file and lists the written probabilities lying outside the interval the
// cases give. Nothing is compared without outcomes in the template. found is replaced on success
// alone.
bool FindDisagreements(const TCaseFile& file, const TLearnTemplate& texts, const TLearnOptions& options,
                       TDisagreements& found, TCaseFileResult& fault) {
  TLearnedBase learned;
  if (!LearnFromCases(file, texts, options, learned, fault)) return false;
  TDisagreements out;
  // The rules of the learned outcomes tell which evidences were answered: each outcome with cases
  // carries a rule for each of them.
  std::vector<std::uint8_t> answered(texts.evidences.size(), 0);
  for (const TLearnedOutcome& o : learned.outcomes) {
    for (const TLearnedRule& r : o.rules) answered[static_cast<std::size_t>(r.evidence)] = 1;
  }
  {
    std::vector<std::uint8_t> named(texts.evidences.size(), 0);
    for (const TLearnTemplate::TOutcome& o : texts.outcomes) {
      for (const TLearnTemplate::TRule& w : o.rules) {
        const auto e = static_cast<std::size_t>(w.evidence);
        // Lists an unanswered evidence once, however many rules use it; one that no rule names is
        // not reported. The size check comes first because the number is taken from the base's
        // rules and is used as an index.
        if (e < named.size() && answered[e] == 0 && named[e] == 0) {
          named[e] = 1;
          out.untouchedEvidences.push_back(w.evidence);
        }
      }
    }
  }
  for (std::size_t h = 0; h < texts.outcomes.size() && h < learned.outcomes.size(); ++h) {
    const TLearnedOutcome& o = learned.outcomes[h];
    // Left out of the comparison, since its learned entry has no rules; it is reported apart.
    if (o.cases == 0) {
      out.untouchedOutcomes.push_back(static_cast<std::int32_t>(h));
      continue;
    }
    const std::vector<TLearnTemplate::TRule>& rules = texts.outcomes[h].rules;
    for (std::size_t k = 0; k < rules.size(); ++k) {
      const TLearnTemplate::TRule& w = rules[k];
      const auto it = std::lower_bound(o.rules.begin(), o.rules.end(), w.evidence,
                                       [](const TLearnedRule& r, std::int32_t e) { return r.evidence < e; });
      if (it == o.rules.end() || it->evidence != w.evidence) continue;
      for (const bool ifTrue : {true, false}) {
        const std::int32_t n = ifTrue ? it->cases : it->casesOther;
        // With no answers on this side the estimate is a bare 0.5 from smoothing and says nothing
        // about the written value, so it is not counted in checked either.
        if (n == 0) continue;
        ++out.checked;
        TDisagreement d;
        d.outcome = static_cast<std::int32_t>(h);
        d.entry = static_cast<std::int32_t>(k);
        d.evidence = w.evidence;
        d.ifTrue = ifTrue;
        d.written = ifTrue ? w.ifTrue : w.ifFalse;
        d.estimate = ifTrue ? it->ifTrue : it->ifFalse;
        d.cases = n;
        // Computed from the raw sum and count, not from the smoothed estimate, so alpha shifts the
        // estimate shown but not which values are reported.
        Interval(ifTrue ? it->sum : it->sumOther, n, d.low, d.high);
        const double written = d.written;
        // How far the written value lies beyond the nearer end: 0.9 against 0.2 … 0.6 gives 0.3,
        // and a value inside or on an end gives 0 and is dropped.
        d.distance = written < d.low ? d.low - written : (written > d.high ? written - d.high : 0.0);
        if (d.distance > 0) out.items.push_back(d);
      }
    }
  }
  std::sort(out.untouchedEvidences.begin(), out.untouchedEvidences.end());
  // Largest distance first; the stable sort leaves equal distances in the order of the base's
  // outcomes and rules.
  std::stable_sort(out.items.begin(), out.items.end(),
                   [](const TDisagreement& a, const TDisagreement& b) { return a.distance > b.distance; });
  found = std::move(out);
  return true;
}

namespace {

std::string Which(const TDisagreement& d) { return d.ifTrue ? "P(E|H)" : "P(E|не H)"; }

std::string Values(const TDisagreement& d) {
  return FormatC("написано %g, по случаям %.3f (случаев: %d, 95 %%: %.3f … %.3f)", static_cast<double>(d.written),
                 d.estimate, d.cases, d.low, d.high);
}

// h must be an index into the template that found was made from; the reports below therefore need
// that same template.
std::string OutcomeName(const TLearnTemplate& texts, std::int32_t h) {
  return Cp1251ToUtf8(texts.outcomes[static_cast<std::size_t>(h)].name);
}

}  // namespace

// place may be empty or may return an empty string; in both cases the line starts directly with
// the outcome's name.
std::string DisagreementsText(const TLearnTemplate& texts, const TDisagreements& found,
                              const std::function<std::string(const TDisagreement&)>& place) {
  std::string out = FormatC("Расхождения со случаями: %zu из %d вероятностей правил, о которых случаи что-то говорят\n",
                            found.items.size(), found.checked);
  for (const TDisagreement& d : found.items) {
    std::string where = place ? place(d) : std::string();
    if (!where.empty()) where += ": ";
    out += where + "«" + OutcomeName(texts, d.outcome) + "», " + Number(d.evidence) + ", " + Which(d) + ": " +
           Values(d) + "\n";
  }
  for (const std::int32_t h : found.untouchedOutcomes) {
    out += "Исход «" + OutcomeName(texts, h) + "» не встречается ни в одном случае\n";
  }
  if (!found.untouchedEvidences.empty()) {
    out += "Свидетельства без ответов ни в одном случае:";
    for (const std::int32_t e : found.untouchedEvidences) out += " " + Number(e);
    out += "\n";
  }
  return out;
}

std::string DisagreementsHtml(const TLearnTemplate& texts, const TDisagreements& found) {
  std::string out = "<h2>Расхождения со случаями</h2>\n<p>" +
                    FormatC("Вероятностей правил, о которых случаи что-то говорят: %d; вне 95-процентного интервала "
                            "случаев: %zu. Чем дальше написанное значение от интервала, тем выше строка.",
                            found.checked, found.items.size()) +
                    "</p>\n";
  if (!found.items.empty()) {
    out += "<table>\n<tr><th>Исход</th><th>Свидетельство</th><th></th><th>Написано</th><th>По случаям</th>"
           "<th>Случаев</th><th>95 %</th></tr>\n";
    for (const TDisagreement& d : found.items) {
      // In range, because an evidence gets here only when a case answered it, and Prepare has
      // checked those numbers against the template's evidences.
      const std::string& text = texts.evidences[static_cast<std::size_t>(d.evidence)];
      // Texts are converted to UTF-8 first and escaped after, so that characters such as "<" in a
      // base's names cannot break the table's markup.
      out += "<tr><td>" + HtmlEscaped(OutcomeName(texts, d.outcome)) + "</td><td>" + Number(d.evidence) + " " +
             HtmlEscaped(Cp1251ToUtf8(text)) + "</td><td>" + HtmlEscaped(Which(d)) + "</td><td class=\"n\">" +
             FormatC("%g", static_cast<double>(d.written)) + "</td><td class=\"n\">" + FormatC("%.3f", d.estimate) +
             "</td><td class=\"n\">" + std::to_string(d.cases) + "</td><td class=\"n\">" +
             FormatC("%.3f … %.3f", d.low, d.high) + "</td></tr>\n";
    }
    out += "</table>\n";
  }
  if (!found.untouchedOutcomes.empty()) {
    out += "<p>Исходы, которых нет ни в одном случае:";
    for (std::size_t k = 0; k < found.untouchedOutcomes.size(); ++k) {
      out += (k == 0 ? " «" : ", «") + HtmlEscaped(OutcomeName(texts, found.untouchedOutcomes[k])) + "»";
    }
    out += "</p>\n";
  }
  if (!found.untouchedEvidences.empty()) {
    out += "<p>Свидетельства без ответов ни в одном случае:";
    for (const std::int32_t e : found.untouchedEvidences) out += " " + Number(e);
    out += "</p>\n";
  }
  return out;
}

// Learns folds bases, each without its own part of the cases, and runs that part on the base that
// has not seen it. results is in the file's order; results, summary and perFold are assigned once
// the last fold is done, so a failure leaves them as they were.
bool CrossValidate(const TCaseFile& file, const TLearnTemplate& texts, const TLearnOptions& options,
                   const TBatchOptions& batch, std::int32_t folds, const TTextLoader& loadText,
                   std::vector<TCaseResult>& results, TBatchSummary& summary, std::vector<TFoldResult>& perFold,
                   TCaseFileResult& fault, const std::function<void(std::int32_t done)>& progress) {
  const std::size_t n = file.cases.size();
  // Two parts are the fewest that leave something to learn from; as many parts as cases holds out
  // one case at a time.
  if (folds < 2 || static_cast<std::size_t>(folds) > n) {
    fault = CaseFault(TCaseCode::kMismatch, 0, 0, FormatC("число частей должно быть от 2 до числа случаев (%zu)", n));
    return false;
  }
  // Checked here too, because the folds call Learn directly and do not pass through
  // LearnFromCases.
  if (!(options.alpha > 0) || !std::isfinite(options.alpha)) {
    fault = CaseFault(TCaseCode::kMismatch, 0, 0, "параметр сглаживания alpha должен быть больше 0");
    return false;
  }
  // The answers are read once; each fold only sums its own part of them.
  TCounts counts;
  if (!Prepare(file, texts, options, counts, fault)) return false;
  // Outcomes with at least one case in the file; it keeps outcomes of the base that no case
  // mentions out of the untrained count below.
  std::vector<std::uint8_t> named(counts.names.size(), 0);
  for (const TPreparedCase& c : counts.prepared) named[static_cast<std::size_t>(c.outcome)] = 1;
  std::vector<TCaseResult> all(n);
  std::vector<TFoldResult> rows;
  std::vector<std::string> names;
  for (std::int32_t f = 0; f < folds; ++f) {
    if (progress) progress(f);
    std::vector<std::size_t> training;
    TCaseFile held;
    std::vector<std::size_t> heldIndex;
    for (std::size_t k = 0; k < n; ++k) {
      // Cases are dealt out in turn, which needs no random numbers and gives the same parts on
      // each run: with 7 cases and 3 folds the first part holds cases 0, 3 and 6. File order thus
      // decides the parts.
      if (static_cast<std::int32_t>(k % static_cast<std::size_t>(folds)) == f) {
        held.cases.push_back(file.cases[k]);
        heldIndex.push_back(k);
      } else {
        training.push_back(k);
      }
    }
    TLearnedBase learned;
    std::vector<std::int32_t> cases;
    // The whole file may be fit to learn from while a fold is not, for example when its training
    // part is left with one outcome; that ends the whole validation.
    if (!CountSubset(counts, &training, cases, fault)) {
      fault.reason = FormatC("часть %d: ", f + 1) + fault.reason;
      return false;
    }
    Learn(counts, &training, cases, texts.evidences.size(), options, !texts.outcomes.empty(), learned);
    TFoldResult row;
    row.fold = f + 1;
    for (std::size_t h = 0; h < cases.size(); ++h) {
      // All the cases of such an outcome fell into the held part, so this fold's base learned
      // nothing of it from cases.
      if (cases[h] == 0 && named[h] != 0) ++row.untrained;
    }
    // The base goes through its text and the loader instead of being handed over as numbers, so
    // the held cases run on what a saved base would give.
    const std::string text = LearnedBaseText(texts, learned);
    std::vector<TCaseResult> foldResults;
    if (!RunBatch([&](TOstrel& engine) { return loadText(engine, text); }, held, batch, foldResults, row.summary)) {
      fault = CaseFault(TCaseCode::kMismatch, 0, 0, FormatC("часть %d: обученная база знаний не загрузилась", f + 1));
      return false;
    }
    if (names.empty()) names = row.summary.outcomes;
    // Relies on foldResults being in the order of held.cases; heldIndex carries each result back
    // to its place in the file.
    for (std::size_t k = 0; k < heldIndex.size(); ++k) all[heldIndex[k]] = std::move(foldResults[k]);
    rows.push_back(std::move(row));
  }
  results = std::move(all);
  // Summed over the cases of all folds together, not averaged from the folds' own summaries. The
  // outcome names come from the first fold, as Prepare fixed one list for all of them.
  summary = Summarize(results, names);
  perFold = std::move(rows);
  return true;
}

}  // namespace okb
