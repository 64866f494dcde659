/*
 * Checks recorded cases against a knowledge base, converts their coefficients between scales,
 * plays them into a consultation session and writes a session back out as a case. CheckCase wraps
 * the session in callbacks and hands them to CheckCaseWith, which does the comparing. ReplayCase
 * changes the session only after that check passes: it tries to give the answers in bulk, and
 * falls back to asking them one by one. A file with its own scale has to go through
 * AdaptCaseFileScale before this, because the checks read coefficients on the scale in force.
 */
#include "CaseReplay.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "CFormat.h"
#include "Cp1251.h"
#include "NumberParsers.h"

namespace okb {

namespace {

std::string Number(std::int32_t evidence) { return "№" + std::to_string(evidence); }

// The answer's own method wins; inForce decides only for an answer that names none.
bool AsCertainty(const TCaseAnswer& answer, bool inForce) {
  return answer.method == TCaseMethod::Unset ? inForce : answer.method == TCaseMethod::Certainty;
}

}  // namespace

// A file that names no digest passes. Otherwise the strings must match exactly, letter case
// included.
bool CheckCaseFileBase(const TCaseFile& file, const std::string& digest, TCaseFileResult& fault) {
  if (file.baseDigest.empty() || file.baseDigest == digest) return true;
  fault = CaseFault(TCaseCode::kMismatch, file.baseRow, 0,
           "случай записан для другой базы знаний" +
               (file.baseName.empty() ? std::string() : " («" + file.baseName + "»)") +
               ": контрольная сумма SHA-256 не совпадает с загруженной базой");
  return false;
}

namespace {

// A scale as the preferences put it into force.
TPreferences InForce(float no, float yes, const TPreferences& base) {
  TPreferences p = base;
  p.responseNo = no;
  p.responseYes = yes;
  // Ends that nearly coincide are pushed apart: 0 and 0 become 0 and 0.00001.
  if (std::fabs(p.responseYes - p.responseNo) < 0.00001f) p.responseYes = p.responseNo + 0.00001f;
  // The copy still holds the middle of base's scale, so it is worked out again: 0 and 10 give 5.
  p.responseUnknown = (p.responseYes + p.responseNo) * 0.5f;
  return p;
}

}  // namespace

bool AdaptCaseFileScale(TCaseFile& file, const TPreferences& inForce, TCaseFileResult& fault) {
  return AdaptCaseFileScale(file, inForce, inForce.answerAsCF, fault);
}

// hasScale stays set after the conversion, so call this once per loaded file: a second call would
// convert the new texts again.
bool AdaptCaseFileScale(TCaseFile& file, const TPreferences& inForce, bool unsetAsCertainty, TCaseFileResult& fault) {
  if (!file.hasScale) return true;
  const TPreferences from = InForce(file.scaleNo, file.scaleYes, inForce);
  // The scale in force goes through the same adjustment as the file's, so that the comparison
  // below sets like against like.
  const TPreferences to = InForce(inForce.responseNo, inForce.responseYes, inForce);
  if (from.responseNo == to.responseNo && from.responseYes == to.responseYes) return true;
  // A scale may run downwards: with no = 10 and yes = -10 the accepted range is still -10 to 10.
  const float low = std::fmin(from.responseNo, from.responseYes);
  const float high = std::fmax(from.responseNo, from.responseYes);
  // Checked whole first and then converted in place: a copy of a large file
  // would double the memory it takes.
  for (int pass = 0; pass < 2; ++pass) {
    for (TCase& c : file.cases) {
      for (TCaseAnswer& a : c.answers) {
        // An answer without a method of its own is typed on the method in
        // force, and a coefficient then on the file's scale as much as any.
        if (!AsCertainty(a, unsetAsCertainty)) continue;
        int code = 0;
        const float value = ParseFloatInRange(a.text.c_str(), low, high, code);
        if (code != kParseOk) {
          fault = CaseFault(TCaseCode::kMismatch, c.row, a.column,
                   "ответ «" + a.text + "» вне шкалы файла " +
                       FormatC("%g … %g", static_cast<double>(from.responseNo), static_cast<double>(from.responseYes)));
          return false;
        }
        // With a file scale of 0 to 10 and -5 to 5 in force, 7.5 stands for the answer 0.75 and
        // becomes 2.5.
        if (pass == 1) a.text = AnswerCellText(CertaintyAnswer(value, from), true, to);
      }
    }
  }
  return true;
}

// Goes through the answers, then the switched-off evidences, then the outcome, and stops at the
// first fault. An evidence answered twice, or both answered and switched off, passes here;
// ReplayCase finds it when AskEvidence refuses.
bool CheckCaseWith(const TCaseChecks& checks, const TCase& c, TCaseFileResult& fault,
                   std::vector<TCheckedAnswer>* answers) {
  const TPreferences& p = checks.scale;
  const float low = std::fmin(p.responseNo, p.responseYes);
  const float high = std::fmax(p.responseNo, p.responseYes);
  std::vector<TCheckedAnswer> read;
  read.reserve(c.answers.size());
  for (const TCaseAnswer& a : c.answers) {
    const TCaseChecks::TEvidence evidence = checks.evidence(a.evidence);
    if (evidence == TCaseChecks::Missing) {
      fault = CaseFault(TCaseCode::kMismatch, c.row, a.column,
                        "свидетельства " + Number(a.evidence) + " нет в базе знаний");
      return false;
    }
    if (evidence == TCaseChecks::NotAskable) {
      fault = CaseFault(TCaseCode::kMismatch, c.row, a.column,
               "свидетельство " + Number(a.evidence) + " не может быть задано: ни одно правило не делает его значимым");
      return false;
    }
    int code = 0;
    TCheckedAnswer checked;
    checked.asCertainty = AsCertainty(a, checks.certaintyInForce);
    if (checked.asCertainty) {
      checked.value = ParseFloatInRange(a.text.c_str(), low, high, code);
      if (code != kParseOk) {
        fault = CaseFault(TCaseCode::kMismatch, c.row, a.column,
                 "ответ «" + a.text + "» вне шкалы коэффициентов уверенности " +
                     FormatC("%g … %g", static_cast<double>(p.responseNo), static_cast<double>(p.responseYes)));
        return false;
      }
    } else {
      checked.value = ParseFloatInRange(a.text.c_str(), 0.0f, 1.0f, code);
      if (code != kParseOk) {
        fault = CaseFault(TCaseCode::kMismatch, c.row, a.column, "вероятность «" + a.text + "» вне пределов 0 … 1");
        return false;
      }
    }
    read.push_back(checked);
  }
  for (const std::int32_t number : c.off) {
    const TCaseChecks::TEvidence evidence = checks.evidence(number);
    if (evidence == TCaseChecks::Missing) {
      fault = CaseFault(TCaseCode::kMismatch, c.row, c.offColumn,
                        "отключённого свидетельства " + Number(number) + " нет в базе знаний");
      return false;
    }
    // Switching off only turns Active evidences into Nonactive ones, and ReplayCase does not look
    // at the numbers passed over, so an Ignored one has to be refused here.
    if (evidence == TCaseChecks::NotAskable) {
      fault = CaseFault(TCaseCode::kMismatch, c.row, c.offColumn,
                        "свидетельство " + Number(number) + " не задаётся, его нельзя отключить");
      return false;
    }
  }
  // An empty outcome means the case records none. The name is converted because hasOutcome
  // compares in CP1251.
  if (!c.outcome.empty() && !checks.hasOutcome(Utf8ToCp1251Lossy(c.outcome))) {
    fault = CaseFault(TCaseCode::kMismatch, c.row, c.outcomeColumn, "исхода «" + c.outcome + "» нет в базе знаний");
    return false;
  }
  if (answers != nullptr) *answers = std::move(read);
  return true;
}

bool CheckCase(const TConsultationSession& session, const TCase& c, TCaseFileResult& fault) {
  const TOstrel& engine = session.Engine();
  if (!session.KnowledgeBaseLoaded() || engine.Questions() == nullptr) {
    fault = CaseFault(TCaseCode::kMismatch, c.row, 0, "база знаний не загружена");
    return false;
  }
  // Only the case's own evidences, each the first of its number in the list:
  // a base's whole list in a table would cost a web step more than its check.
  std::unordered_map<std::int32_t, const TQuestion*> byNumber;
  byNumber.reserve(c.answers.size() + c.off.size());
  // A null pointer marks a number not yet found in the base; emplace leaves an entry alone when
  // its number comes up again.
  for (const TCaseAnswer& a : c.answers) byNumber.emplace(a.evidence, nullptr);
  for (const std::int32_t number : c.off) byNumber.emplace(number, nullptr);
  for (const TQuestion* q = engine.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
    const auto it = byNumber.find(q->Number);
    if (it != byNumber.end() && it->second == nullptr) it->second = q;
  }
  TCaseChecks checks;
  // Used and Nonactive evidences count as askable, since a replay resets the consultation before
  // it asks. The callbacks hold references to locals, so checks must not outlive this call.
  checks.evidence = [&byNumber](std::int32_t number) {
    const auto it = byNumber.find(number);
    if (it == byNumber.end() || it->second == nullptr) return TCaseChecks::Missing;
    // A switched-off evidence is Nonactive: only one no rule makes
    // significant is Ignored.
    return it->second->State == Ignored ? TCaseChecks::NotAskable : TCaseChecks::Askable;
  };
  checks.hasOutcome = [&engine](const std::string& name) {
    for (const THypotheses* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
      if (h->Name == name) return true;
    }
    return false;
  };
  checks.scale = session.Preferences();
  checks.certaintyInForce = session.Preferences().answerAsCF;
  return CheckCaseWith(checks, c, fault);
}

bool ReplayCase(TConsultationSession& session, const TCase& c, TCaseFileResult& fault,
                const std::function<void(const TCaseAnswer&)>& asked) {
  if (!CheckCase(session, c, fault)) return false;
  // Run is a toggle: it resets a started consultation and starts a loaded one. A session that is
  // not Loaded therefore needs one Run to reset and, after the switching, another to start. If the
  // state is still not Loaded after the first, the reset failed.
  const auto start = [&session, &c, &fault] {
    if (session.State() != TConsultationState::Loaded) session.Run();
    if (session.State() != TConsultationState::Loaded) {
      fault = CaseFault(TCaseCode::kMismatch, c.row, 0, "консультацию не удалось начать заново");
      return false;
    }
    // Everything switched off earlier comes back on first, so that only the case's own evidences
    // end up off.
    session.SwitchOnNumbers(session.SwitchedOffNumbers());
    if (!c.off.empty()) session.SwitchOffNumbers(c.off);
    session.Run();
    return true;
  };
  // Kept because answers flip the preference as they go. An answer without a method is read by
  // this value, not by whatever the answer before it left in force.
  const bool methodBefore = session.Preferences().answerAsCF;
  // The answers in their order need no question chosen between them: the
  // lists are brought up to date once, at the end.
  std::vector<TConsultationSession::TGivenAnswer> given;
  given.reserve(c.answers.size());
  for (const TCaseAnswer& a : c.answers) given.push_back({a.evidence, a.text, AsCertainty(a, methodBefore)});
  // With an answer to give, the lists need not be put in order at the priors
  // first: GiveAnswersInTurn brings them up to date at its end (more than
  // half of a replay of 50 answers on 10,000 outcomes went into that).
  const bool quick = !given.empty() && session.RestartForReplay(c.off, given.front());
  if (!quick && !start()) return false;
  bool exact = true;
  // Returns how many leading answers were given; it stops before the first that cannot be asked or
  // read. A false exact means the order of tied items may differ from a replay one at a time.
  std::size_t done = session.GiveAnswersInTurn(
      given, [&](std::size_t k) {
        if (asked) asked(c.answers[k]);
      },
      exact);
  // The caller has already been told of these answers, so a second run must not announce them
  // again.
  const std::size_t reported = done;
  // (The quick start is made only where the first answer is given.)
  if ((!exact && done > 0) || (quick && done == 0)) {
    // Once more answer by answer, as the window gives them.
    if (session.Preferences().answerAsCF != methodBefore) session.SwitchAnswerMethod();
    if (!start()) return false;
    done = 0;
  }
  bool ok = true;
  // Does nothing when the bulk call gave every answer exactly. If the third of five answers
  // repeats an evidence, done is 2 and the loop begins at that answer, where the refusal gets its
  // row and column.
  for (std::size_t k = done; k < c.answers.size(); ++k) {
    const TCaseAnswer& a = c.answers[k];
    const bool certainty = AsCertainty(a, methodBefore);
    // Switched before asking, because the method in force sets both the initial answer text and
    // how AcceptAnswer reads the cell.
    if (session.Preferences().answerAsCF != certainty) session.SwitchAnswerMethod();
    if (!session.AskEvidence(a.evidence)) {
      fault = CaseFault(TCaseCode::kMismatch, c.row, a.column,
                        "свидетельство " + Number(a.evidence) + " уже задано раньше в этом случае");
      ok = false;
      break;
    }
    if (asked && k >= reported) asked(a);
    if (session.AcceptAnswer(a.text) != TAnswerResult::Accepted) {
      fault = CaseFault(TCaseCode::kMismatch, c.row, a.column, "ответ «" + a.text + "» не принят");
      // Leaves the loop instead of returning, so that the method is still restored below. The
      // answers given before the fault stay in the session.
      ok = false;
      break;
    }
  }
  if (session.Preferences().answerAsCF != methodBefore) session.SwitchAnswerMethod();
  return ok;
}

TCase CaseOfSession(const TConsultationSession& session, const std::string& name) {
  TCase c;
  c.name = name;
  const TListView<TConsultationStep>& steps = session.ProcessedList();
  for (const TConsultationStep* step : steps.items) {
    if (step == nullptr || step->Question == nullptr) continue;
    TCaseAnswer a;
    a.evidence = step->Question->Number;
    a.method = step->AsCertainty ? TCaseMethod::Certainty : TCaseMethod::Probability;
    // The stored answer is written on the scale now in force, whatever scale it was typed on.
    a.text = AnswerCellText(step->Answer, step->AsCertainty, session.Preferences());
    c.answers.push_back(std::move(a));
  }
  c.off = session.SwitchedOffNumbers();
  // The session lists these in the engine's current sort order; sorting by number makes the case
  // independent of it.
  std::sort(c.off.begin(), c.off.end());
  return c;
}

}  // namespace okb
