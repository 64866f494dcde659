/*
 * Warns about what is doubtful in a knowledge base the loader accepts: repeated texts and names,
 * odd number fields, rules that change nothing or settle an outcome at once. CheckAndLint loads
 * the text first and lints it only after kOk. LintKnowledgeBase passes a TLinter to
 * ScanKnowledgeBase, whose calls record warnings and mark which evidences are used. Finish then
 * adds the warnings that need the whole base and puts them all in text order.
 */
#include "KnowledgeBaseLint.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <unordered_map>

#include "Cp1251.h"
#include "KnowledgeBaseOutline.h"
#include "MemoryLoad.h"
#include "Ostrel.h"
#include "ResultCodes.h"

namespace okb {

namespace {

// Long names and texts are cut in a message, which stays one readable line.
constexpr std::size_t kQuoteLength = 60;

// The cut is made in Windows-1251, one byte a character, so it cannot split a UTF-8 sequence. A
// text of 60 characters stays whole; one of 61 loses its last and gets the ellipsis.
std::string Quote(std::string_view cp1251) {
  std::string text = Cp1251ToUtf8(cp1251.substr(0, kQuoteLength));
  if (cp1251.size() > kQuoteLength) text += "…";
  return "«" + text + "»";
}

std::string Number(float value) {
  char buffer[32];
  // to_chars gives the shortest digits that read back as the same float, so 0.1f shows as 0.1 in
  // any locale. It writes no closing zero, hence the length from result.ptr.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

bool ZeroOrOne(float value) { return value == 0.0f || value == 1.0f; }

// The vectors grow by one slot at each Evidence call and are indexed by evidence number, so
// evidences must come numbered from 0 in order, and before the outcomes that name them.
class TLinter : public TOutlineVisitor {
 public:
  void Evidence(const TOutlineEvidence& evidence) override {
    evidenceLines_.push_back(evidence.line);
    used_.push_back(false);
    moving_.push_back(false);
    lastOutcome_.push_back(-1);
    // emplace keeps the entry already there, so a third copy is reported against the first, not
    // the second.
    const auto [first, fresh] = evidenceTexts_.emplace(evidence.text, evidence.number);
    if (!fresh) {
      Add(evidence.line, 1, TLintKind::SameEvidenceText,
          "Текст свидетельства " + std::to_string(evidence.number) + " повторяет текст свидетельства " +
              std::to_string(first->second) + " (строка " + std::to_string(evidenceLines_[first->second]) +
              ")");
    }
  }

  void Outcome(const TOutlineOutcome& outcome) override {
    const auto [first, fresh] = names_.emplace(outcome.nameText, outcome.name.line);
    if (!fresh) {
      Add(outcome.name, TLintKind::SameOutcomeName,
          "Исход " + Quote(outcome.nameText) + " уже есть в строке " + std::to_string(first->second));
    }
    NameForm(outcome);
    NumberForm(outcome.prior, "априорной вероятности");
    // By Bayes' rule a prior of 0 or 1 stays put whatever the evidence. The entries are still
    // examined below.
    if (ZeroOrOne(outcome.priorValue)) {
      Add(outcome.prior.place, TLintKind::FixedPrior,
          "Априорная вероятность " + Number(outcome.priorValue) + ": вероятность исхода " +
              Quote(outcome.nameText) + " не изменится ни при каких ответах");
    }
    for (const TOutlineEntry& entry : outcome.entries) {
      // A negative number turns into a huge one here, so the single test against used_.size()
      // keeps both ends out of the vectors.
      const auto e = static_cast<std::size_t>(entry.evidence);
      const std::string which = "свидетельство " + std::to_string(entry.evidence);
      NumberForm(entry.number, "номера свидетельства");
      NumberForm(entry.ifTrue, "P(E|H)");
      NumberForm(entry.ifFalse, "P(E|не H)");
      if (e < used_.size()) {
        used_[e] = true;
        if (lastOutcome_[e] == outcome.index) {
          Add(entry.number.place, TLintKind::SameEvidenceTwice,
              "Исход уже ссылается на " + which + ": это правило никогда не применяется");
          // Skipped before moving_ is touched, since a repeated rule has no effect: if the first
          // is 0.5 and 0.5 and the repeat 0.9 and 0.1, this outcome does not make the evidence a
          // moving one.
          continue;
        }
        lastOutcome_[e] = outcome.index;
        if (entry.probIfTrue != entry.probIfFalse) moving_[e] = true;
      }
      // Tested before the settling case, so that 1 and 1, or 0 and 0, count as inert.
      if (entry.probIfTrue == entry.probIfFalse) {
        Add(entry.ifTrue.place, TLintKind::InertRule,
            "P(E|H) = P(E|не H) = " + Number(entry.probIfTrue) + ": ответ на " + which +
                " не меняет вероятность исхода");
      } else if (ZeroOrOne(entry.probIfTrue) || ZeroOrOne(entry.probIfFalse)) {
        // With 0.9 and 0, onTrue is false and value is 0: a "yes" cannot come without the outcome,
        // so it makes it 1. With 1 and 0 one warning is given, for P(E|H): a "no" makes the
        // outcome 0.
        const bool onTrue = ZeroOrOne(entry.probIfTrue);
        const float value = onTrue ? entry.probIfTrue : entry.probIfFalse;
        // b = 0 or d = 0 decides at a full "yes", b = 1 or d = 1 at a full
        // "no"; b decides towards 0, d towards 1.
        const char* answer = value == 0.0f ? "«да»" : "«нет»";
        const char* result = onTrue ? "0" : "1";
        Add(onTrue ? entry.ifTrue.place : entry.ifFalse.place, TLintKind::SettlingRule,
            std::string(onTrue ? "P(E|H) = " : "P(E|не H) = ") + Number(value) + ": один ответ " + answer +
                " на " + which + " сразу делает вероятность исхода равной " + result);
      }
    }
  }

  // To be called once, after the scan: whether an evidence is used is known only when every
  // outcome has been seen.
  std::vector<TLintWarning> Finish() {
    for (std::size_t e = 0; e < used_.size(); ++e) {
      if (!used_[e]) {
        Add(evidenceLines_[e], 1, TLintKind::UnusedEvidence,
            "Свидетельство " + std::to_string(e) + " не используется ни одним исходом и никогда не задаётся");
      } else if (!moving_[e]) {
        Add(evidenceLines_[e], 1, TLintKind::InertOnlyEvidence,
            "Свидетельство " + std::to_string(e) +
                " используется только правилами, которые ничего не меняют (P(E|H) = P(E|не H)): оно никогда не задаётся");
      }
    }
    // The warnings above were added after those of the outcomes, so the list is out of text order.
    // A stable sort keeps those at one place in the order found.
    std::stable_sort(warnings_.begin(), warnings_.end(), [](const TLintWarning& a, const TLintWarning& b) {
      return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return std::move(warnings_);
  }

 private:
  // A name the loader keeps as written, blanks and all: a name given with a
  // blank more is another outcome, and an empty one shows as nothing.
  void NameForm(const TOutlineOutcome& outcome) {
    const std::string_view name = outcome.nameText;
    if (name.empty()) {
      Add(outcome.name, TLintKind::EmptyOutcomeName,
          "Исход без имени: строка начинается с запятой, и в списке результатов он ничем не назван");
      // front and back below need a name that is not empty.
      return;
    }
    const auto blank = [](char c) { return c == ' '; };
    if (blank(name.front()) || blank(name.back())) {
      Add(outcome.name, TLintKind::SpacedOutcomeName,
          "В имени исхода " + Quote(name) + " есть пробел " +
              (blank(name.front()) ? (blank(name.back()) ? "в начале и в конце" : "в начале") : "в конце") +
              ": он входит в имя, и это другой исход, чем без пробела");
    }
  }

  // what goes into the middle of a Russian phrase, so callers give it in the genitive.
  void NumberForm(const TOutlineNumber& number, const char* what) {
    if (number.form == TNumberForm::Plain) return;
    const std::string field = Quote(number.text);
    Add(number.place, TLintKind::NotANumber,
        number.form == TNumberForm::NoNumber
            ? "Поле " + std::string(what) + " " + field + " не число: загрузчик читает его как 0"
            : "В поле " + std::string(what) + " " + field + " после числа стоят символы, которые загрузчик пропускает");
  }

  void Add(TTextPlace place, TLintKind kind, std::string text) { Add(place.line, place.column, kind, std::move(text)); }
  void Add(std::int32_t line, std::int32_t column, TLintKind kind, std::string text) {
    warnings_.push_back({line, column, kind, std::move(text)});
  }

  std::vector<TLintWarning> warnings_;
  std::vector<std::int32_t> evidenceLines_;
  std::vector<bool> used_;
  std::vector<bool> moving_;  // some rule naming the evidence changes a probability
  std::vector<std::int32_t> lastOutcome_;  // the last outcome naming each evidence
  // The keys of both maps are views, not copies: the characters they point to must outlive the
  // scan.
  std::unordered_map<std::string_view, std::int32_t> evidenceTexts_;  // text -> first number
  std::unordered_map<std::string_view, std::int32_t> names_;         // name -> first line
};

}  // namespace

std::vector<TLintWarning> LintKnowledgeBase(std::string_view bytes) {
  TLinter linter;
  ScanKnowledgeBase(bytes, linter);
  return linter.Finish();
}

TLintReport CheckAndLint(std::string_view bytes) {
  TLintReport report;
  TOstrel engine;
  // The engine serves for the verdict and the counts; linting reads bytes anew.
  const TResult loaded = LoadKnowledgeBaseText(engine, bytes);
  report.code = loaded.code;
  report.line = loaded.line;
  report.column = loaded.column;
  if (report.code != kOk) {
    report.fault = loaded.fault;
    return report;
  }
  report.evidences = static_cast<std::int32_t>(engine.Questions()->Count());
  report.outcomes = static_cast<std::int32_t>(engine.Hypotheses()->Count());
  report.warnings = LintKnowledgeBase(bytes);
  return report;
}

}  // namespace okb
