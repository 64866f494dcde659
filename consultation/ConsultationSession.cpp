#include "ConsultationSession.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "AnswerText.h"
#include "CFormat.h"
#include "ConsultationTexts.h"
#include "Cp1251.h"
#include "Inference.h"
#include "LoadFaultText.h"
#include "ListRows.h"
#include "NumberParsers.h"
#include "ResultCodes.h"

namespace okb {

namespace {

// The file name without its folder, as the label shows it.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ValidSortMode(int mode) { return mode == kSortByName || mode == kSortByValue; }

bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Finds the rows of the previous refresh again. Between answers a list keeps
// its order but for a few items, so a cursor that steps over a few items
// that left (or moved away) meets nearly every item where it was.
template <class T>
class TPreviousRows {
 public:
  explicit TPreviousRows(TListView<T>& previous) : previous_(previous) {}

  // The index of item among the previous rows, or none.
  std::size_t Find(const T* item) {
    const std::size_t end = std::min(previous_.items.size(), next_ + kWindow);
    for (std::size_t k = next_; k < end; ++k) {
      if (previous_.items[k] == item) {
        next_ = k + 1;
        return k;
      }
    }
    return kNone;
  }
  std::string& Row(std::size_t k) { return previous_.rows[k]; }

  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

 private:
  // Items that moved away, side by side, that the cursor steps over.
  static constexpr std::size_t kWindow = 16;

  TListView<T>& previous_;
  std::size_t next_ = 0;
};

// How far ahead a scan over scattered items asks for the next ones.
constexpr std::size_t kAhead = 32;

// Calls f with every item of a list just sorted, in order: from the array
// the sort keeps when there is one (a scan, where a walk along a long sorted
// list steps from one scattered item to the next), else by a walk.
template <class T, class F>
void ForEachInOrder(TItemList<T>& list, F&& f) {
  if (const std::vector<TVoidItem*>* items = list.ItemsInOrder()) {
    const std::size_t n = items->size();
    for (std::size_t k = 0; k < n; ++k) {
      if (k + kAhead < n) __builtin_prefetch((*items)[k + kAhead]);
      f(static_cast<T*>((*items)[k]));
    }
    return;
  }
  for (T* item = list.FirstItem(); item != nullptr; item = TItemList<T>::NextOf(item)) f(item);
}

// Beyond this share of rows whose item changed, rows are built again.
constexpr std::size_t kMovedShare = 8;

// Puts the rows of view into a new order of the same items, item(k) the k-th
// of n, when few of them moved (one answer moves a few outcomes among those
// of the same name): a place whose item changed takes the row, and the
// value shown, of its new item from where that stood. False, touching
// nothing, when the new order holds other items or too many moved.
template <class T, class Item>
bool RearrangeRows(TListView<T>& view, std::size_t n, Item item, std::vector<float>* shown,
                   bool* movedAny = nullptr) {
  if (view.items.size() != n || view.rows.size() != n || (shown != nullptr && shown->size() != n)) return false;
  std::vector<std::size_t> moved;
  for (std::size_t k = 0; k < n; ++k) {
    if (item(k) != view.items[k]) {
      if (moved.size() * kMovedShare >= n) return false;
      moved.push_back(k);
    }
  }
  if (movedAny != nullptr) *movedAny = !moved.empty();
  if (moved.empty()) return true;
  std::unordered_map<const T*, std::size_t> from;
  from.reserve(moved.size());
  for (std::size_t j = 0; j < moved.size(); ++j) from.emplace(view.items[moved[j]], j);
  for (const std::size_t k : moved) {
    if (from.count(item(k)) == 0) return false;
  }
  std::vector<std::string> taken(moved.size());
  std::vector<float> takenShown(moved.size());
  for (std::size_t j = 0; j < moved.size(); ++j) {
    taken[j] = std::move(view.rows[moved[j]]);
    if (shown != nullptr) takenShown[j] = (*shown)[moved[j]];
  }
  for (const std::size_t k : moved) {
    const std::size_t j = from.find(item(k))->second;
    view.rows[k] = std::move(taken[j]);
    view.items[k] = item(k);
    if (shown != nullptr) (*shown)[k] = takenShown[j];
  }
  return true;
}

}  // namespace

TConsultationSession::TConsultationSession() {
  SetDefaultPreferences(preferences_);
  ApplyPreferences();
  changes_ = 0;
}

// ---- Loading ----

std::string TResult::Text() const {
  std::string text = LoadMessage(code, line, column);
  if (text.empty()) return text;
  if (const std::string reason = LoadFaultLine(fault); !reason.empty()) text += "\n" + Utf8ToCp1251Lossy(reason);
  return text;
}

TLoadResult TConsultationSession::Open(const std::string& fileName,
                                       const std::vector<std::int32_t>& switchOff) {
  pendingFileName_ = fileName;
  return FinishLoad(engine_.Load(fileName.c_str(), nullptr), switchOff);
}

TLoadResult TConsultationSession::OpenWithPassword(const char* password,
                                                   const std::vector<std::int32_t>& switchOff) {
  return FinishLoad(engine_.Load(nullptr, password), switchOff);
}

TLoadResult TConsultationSession::FinishLoad(TLoadResult result,
                                             const std::vector<std::int32_t>& switchOff) {
  if (!result.Ok()) return result;
  fileName_ = pendingFileName_;
  if (engine_.Questions() != nullptr && !switchOff.empty()) {
    // Numbers are unique within a base, so one walk finds what FindByNumber
    // would find for each of them.
    const std::unordered_set<std::int32_t> numbers(switchOff.begin(), switchOff.end());
    for (TQuestion* q = engine_.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
      if (numbers.count(q->Number) != 0) q->State = Nonactive;
    }
  }
  information_.Forget();
  ShowLoadedKnowledgeBase();
  Notify();
  return result;
}

void TConsultationSession::ShowLoadedKnowledgeBase() {
  // The items behind the rows are gone: no row may be taken for a new item
  // that happens to sit at an old address.
  results_ = {};
  resultShown_.clear();
  resultRowsCurrent_ = false;
  active_ = {};
  nonactive_ = {};
  queryLines_.clear();
  consultationStarted_ = false;
  consultationActive_ = false;
  answerPending_ = false;
  undoEnabled_ = false;
  stopReason_ = TStopReason::None;
  answerText_.clear();
  RefreshResultList();
  RefreshEvidenceLists(kBothLists);
  RefreshProcessedList();
  changes_ |= kChangeActive | kChangeNonactive;  // a new base: every list anew
  evidenceCount_ = activeCount_ + disabledCount_ + processedCount_;
  outcomeCount_ = engine_.Hypotheses() != nullptr ? engine_.Hypotheses()->Count() : 0;
  descriptionLines_ = engine_.DescriptionLineList();
  knowledgeBaseLabel_ =
      FormatC(OKB_TEXT("Файл  \"%s\"  (свидетельств: %d, исходов: %d)").c_str(),
              Utf8ToCp1251Marked(BaseName(fileName_)).c_str(), evidenceCount_, outcomeCount_);
  knowledgeBaseLoaded_ = true;
  changes_ |= kChangeQuery | kChangeAnswerText | kChangeControls | kChangeKnowledgeBase;
}

// ---- Commands ----

// The state a consultation starts in; prepareInference unless what comes
// next prepares it itself.
void TConsultationSession::BeginConsultation(bool prepareInference) {
  answerPending_ = false;
  consultationStarted_ = true;
  consultationActive_ = true;
  stopReason_ = TStopReason::None;
  RefreshProcessedList();
  answerCount_ = 0;
  if (prepareInference) engine_.PrepareInference();
  changes_ |= kChangeControls | kChangeDue;
  Notify();
}

// The state a reset leaves once the engine is back at the priors.
void TConsultationSession::EndStartedConsultation() {
  queryLines_.clear();
  if (consultationActive_) queryLines_.push_back(OKB_TEXT("Консультация прекращена."));
  answerPending_ = false;
  consultationStarted_ = false;
  undoEnabled_ = false;
  consultationActive_ = false;
  stopReason_ = TStopReason::None;
  changes_ |= kChangeQuery | kChangeControls;
  Notify();
}

void TConsultationSession::Run() {
  if (!knowledgeBaseLoaded_) return;
  if (!consultationStarted_) {
    BeginConsultation(true);
    return;
  }
  if (fileName_.empty()) {
    consultationActive_ = false;
    changes_ |= kChangeControls;
    Notify();
    return;
  }
  if (engine_.RestartConsultation() != 0) return;
  RefreshResultList();
  RefreshEvidenceLists(kBothLists);
  RefreshProcessedList();
  EndStartedConsultation();
}

bool TConsultationSession::RestartForReplay(const std::vector<std::int32_t>& off, const TGivenAnswer& first) {
  if (!knowledgeBaseLoaded_ || fileName_.empty() || engine_.Questions() == nullptr || engine_.Hypotheses() == nullptr ||
      okb::NamesEvidencesOutside(engine_) ||
      std::find(off.begin(), off.end(), first.evidence) != off.end()) {
    return false;
  }
  // As GiveAnswersInTurn finds it (the first of its number), without moving
  // the list's cursor; after the reset it is open unless no rule weighs it.
  const TQuestion* asked = engine_.Questions()->FirstItem();
  while (asked != nullptr && asked->Number != first.evidence) asked = TQuestionsList::NextOf(asked);
  float value = 0.0f;
  if (asked == nullptr || asked->State == Ignored || !ReadAnswer(first.text, first.asCertainty, value)) return false;
  if (consultationStarted_) {
    // As Run() resets, the lists left for the end, and as the engine's
    // restart without summing the significances at the priors: the sums of
    // the answers given next are made from scratch, and nothing reads them
    // in between but the sorts the end makes again.
    if (okb::ResetToPriorsByIndex(engine_, false) != 0) return false;
    engine_.NewSteps();
    evidenceListsCurrent_ = false;
    RefreshProcessedList();
    EndStartedConsultation();
  }
  SwitchOnNumbers(SwitchedOffNumbers());
  if (!off.empty()) SwitchOffNumbers(off);
  // As Run() starts; the answers' end prepares the inference.
  BeginConsultation(false);
  return true;
}

bool TConsultationSession::Idle() {
  if (!consultationActive_ || answerPending_) return false;
  undoEnabled_ = answerCount_ >= 1;
  const TStopReason reason = CheckStop(engine_, preferences_.stopRule, preferences_.resultsTrue);
  if (preferences_.questionOrder == TQuestionOrder::Information) {
    ChooseByInformation();
  } else if (evidenceListsCurrent_) {
    // The open rows are every open evidence in the list's order.
    engine_.SelectNextQuestionFrom(active_.items);
  } else {
    engine_.SelectNextQuestion();
  }
  // A rule ends it early only when there is still something to ask;
  // otherwise it ends as it always did.
  if (reason != TStopReason::None && engine_.CurrentQuestion() != nullptr) {
    engine_.CurrentQuestion()->State = Active;
    ShowStop(reason);
    return true;
  }
  ShowAskedQuestion();
  return true;
}

bool TConsultationSession::AskEvidence(std::int32_t number) {
  if (!consultationActive_ || answerPending_ || engine_.Questions() == nullptr) return false;
  TQuestion* question = engine_.Questions()->FindByNumber(number);
  if (question == nullptr || question->State != Active) return false;
  undoEnabled_ = answerCount_ >= 1;
  engine_.SetCurrentQuestion(question);
  question->State = Used;
  ShowAskedQuestion();
  return true;
}

void TConsultationSession::ChooseByInformation() {
  TQuestion* chosen = information_.Choose(engine_, evidenceListsCurrent_ ? &active_.items : nullptr);
  if (engine_.Questions() != nullptr) engine_.Questions()->Current = nullptr;  // where the other choice leaves it
  engine_.SetCurrentQuestion(chosen);
  if (chosen != nullptr) chosen->State = Used;
}

void TConsultationSession::ShowStop(TStopReason reason) {
  consultationActive_ = false;
  stopReason_ = reason;
  engine_.SetCurrentQuestion(nullptr);
  answerText_.clear();
  queryLines_.clear();
  queryLines_.push_back(reason == TStopReason::Decided
                            ? OKB_TEXT("Лидер определён: никакие ответы не выведут вперёд другой исход.")
                            : OKB_TEXT("Исход достоверен: первый исход достиг порога достоверности."));
  queryLines_.push_back(FormatC(OKB_TEXT("Свидетельств учтено: %d.").c_str(), answerCount_));
  queryLines_.push_back(OKB_TEXT("Конец консультации."));
  changes_ |= kChangeQuery | kChangeAnswerText | kChangeControls;
  Notify();
}

bool TConsultationSession::InformationGainOf(const TQuestion* question, TInformationGain& gain) const {
  return question != nullptr && information_.GainOf(engine_, question, gain);
}

bool TConsultationSession::SkipQuestion() {
  if (!answerPending_ || engine_.CurrentQuestion() == nullptr) return false;
  TQuestion* asked = engine_.CurrentQuestion();
  asked->State = Nonactive;
  engine_.SetCurrentQuestion(nullptr);
  answerCount_ -= 1;
  answerPending_ = false;
  answerText_.clear();
  RefreshEvidenceLists(kBothLists);
  changes_ |= kChangeAnswerText | kChangeControls | kChangeDue;
  Notify();
  return true;
}

// What the idle pass shows once CurrentQuestion is chosen: the question
// asked, or the end of the consultation when there is none.
void TConsultationSession::ShowAskedQuestion() {
  if (engine_.CurrentQuestion() != nullptr) {
    queryLines_.clear();
    answerCount_ += 1;
    queryLines_.push_back(FormatC(OKB_TEXT("(%d) Свидетельство:").c_str(), answerCount_));
    queryLines_.push_back(engine_.CurrentQuestion()->Text);
    answerPending_ = true;
    answerText_ = preferences_.answerAsCF
                      ? FormatC("%g", static_cast<double>(preferences_.responseUnknown))
                      : std::string("0");
    if (!MoveAskedEvidence(engine_.CurrentQuestion())) RefreshEvidenceLists(kBothLists);
  } else {
    consultationActive_ = false;
    answerText_.clear();
    queryLines_.clear();
    queryLines_.push_back(OKB_TEXT("Все данные обработаны."));
    queryLines_.push_back(FormatC(OKB_TEXT("Свидетельств учтено: %d.").c_str(), answerCount_));
    queryLines_.push_back(OKB_TEXT("Конец консультации."));
  }
  changes_ |= kChangeQuery | kChangeAnswerText | kChangeControls;
  Notify();
}

bool TConsultationSession::ReadAnswer(std::string_view text, bool asCertainty, float& answer) const {
  std::string field;
  if (!AnswerNumberText(text, field)) return false;
  int code = 0;
  answer = 0.0f;
  if (asCertainty) {
    const float no = preferences_.responseNo;
    const float yes = preferences_.responseYes;
    // A scale may run either way: bound by its smaller and its larger end.
    const float value = ParseFloatInRange(field.c_str(), std::fmin(no, yes), std::fmax(no, yes), code);
    const float width = yes - no;
    if (code == kParseOk && width == 0.0f) code = -1;
    if (code == kParseOk) {
      answer = static_cast<float>((static_cast<double>(value) - preferences_.responseUnknown) /
                                      static_cast<double>(width) +
                                  0.5);
    }
  } else {
    answer = ParseFloatInRange(field.c_str(), 0.0f, 1.0f, code);
  }
  return code == kParseOk;
}

TAnswerResult TConsultationSession::AcceptAnswer(std::string_view text) {
  if (!answerPending_) return TAnswerResult::NotPending;
  float answer = 0.0f;
  if (!ReadAnswer(text, preferences_.answerAsCF, answer)) return TAnswerResult::Refused;

  engine_.ApplyAnswer(answer, preferences_.answerAsCF);
  engine_.UpdateSignificance();
  RefreshResultList();
  RefreshEvidenceLists(kBothLists);
  RefreshProcessedList();
  answerPending_ = false;
  changes_ |= kChangeControls | kChangeDue;
  Notify();
  return TAnswerResult::Accepted;
}

std::size_t TConsultationSession::GiveAnswersInTurn(const std::vector<TGivenAnswer>& answers,
                                                    const std::function<void(std::size_t)>& asked, bool& exact) {
  exact = true;
  if (!consultationActive_ || answerPending_ || engine_.Questions() == nullptr || engine_.Hypotheses() == nullptr) {
    return 0;
  }
  // Such an evidence's sum grows by every sum made: only answers one at a
  // time make each of them.
  if (okb::NamesEvidencesOutside(engine_)) {
    exact = false;
    return 0;
  }
  // How far the answers go: each evidence open and asked once (one walk
  // finds them all, each the first of its number as FindByNumber finds it),
  // each text read by its method as AcceptAnswer reads it.
  std::unordered_map<std::int32_t, TQuestion*> byNumber;
  byNumber.reserve(answers.size());
  for (const TGivenAnswer& a : answers) byNumber.emplace(a.evidence, nullptr);
  for (TQuestion* q = engine_.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
    const auto it = byNumber.find(q->Number);
    if (it != byNumber.end() && it->second == nullptr) it->second = q;
  }
  std::vector<TQuestion*> questions;
  std::vector<float> values;
  questions.reserve(answers.size());
  values.reserve(answers.size());
  for (const TGivenAnswer& a : answers) {
    TQuestion* q = byNumber[a.evidence];
    float value = 0.0f;
    if (q == nullptr || q->State != Active || std::find(questions.begin(), questions.end(), q) != questions.end() ||
        !ReadAnswer(a.text, a.asCertainty, value)) {
      break;
    }
    questions.push_back(q);
    values.push_back(value);
  }
  const std::size_t count = questions.size();
  if (count == 0) return 0;
  // What answers one at a time would show of the outcomes' order only
  // through the ties of a sort: the outcomes as they stand now, to tell
  // those that no answer revised.
  std::vector<TOutcomeBefore> before;
  before.reserve(results_.items.size());
  ForEachInOrder(*engine_.Hypotheses(), [&before](THypotheses* h) { before.push_back({h, h->Remaining, h->Probability}); });
  std::vector<TQuestion*> evidenceOrder;
  evidenceOrder.reserve(active_.items.size() + nonactive_.items.size() + static_cast<std::size_t>(processedCount_));
  ForEachInOrder(*engine_.Questions(), [&evidenceOrder](TQuestion* q) { evidenceOrder.push_back(q); });
  for (std::size_t k = 0; k < count; ++k) {
    if (preferences_.answerAsCF != answers[k].asCertainty) SwitchAnswerMethod();
    // As AskEvidence asks it, the lists left for the end.
    undoEnabled_ = answerCount_ >= 1;
    engine_.SetCurrentQuestion(questions[k]);
    questions[k]->State = Used;
    evidenceListsCurrent_ = false;
    queryLines_.clear();
    answerCount_ += 1;
    queryLines_.push_back(FormatC(OKB_TEXT("(%d) Свидетельство:").c_str(), answerCount_));
    queryLines_.push_back(questions[k]->Text);
    answerPending_ = true;
    answerText_ = preferences_.answerAsCF ? FormatC("%g", static_cast<double>(preferences_.responseUnknown))
                                          : std::string("0");
    changes_ |= kChangeQuery | kChangeAnswerText | kChangeControls;
    Notify();
    if (asked) asked(k);
    if (k + 1 == count) {
      // The last answer's significances are summed over the outcomes in the
      // order the previous answer sorted them into.
      engine_.Hypotheses()->Sort(resultSortMode_);
      if (!OutcomeTiesKeptTheirOrder(before)) exact = false;
    }
    engine_.ApplyAnswer(values[k], preferences_.answerAsCF);
    answerPending_ = false;
  }
  engine_.UpdateSignificance();
  RefreshResultList();
  RefreshEvidenceLists(kBothLists);
  if (!EvidenceTiesKeptTheirOrder()) exact = false;
  if (!exact) {
    // The lists go back to the order they had, which the reset of the
    // answers one at a time then starts from, as their own first pass did.
    for (const TOutcomeBefore& b : before) engine_.Hypotheses()->MoveBefore(b.outcome, nullptr);
    for (TQuestion* q : evidenceOrder) engine_.Questions()->MoveBefore(q, nullptr);
    resultRowsCurrent_ = false;
    evidenceListsCurrent_ = false;
  }
  RefreshProcessedList();
  changes_ |= kChangeControls | kChangeDue;
  Notify();
  return count;
}

namespace {

// Two neighbours of a sorted list equal in every key of its order: the sort
// left them in the order they came in.
template <class T>
bool Tied(const T* a, const T* b, int kind) {
  return a->Compare(b, kind) == 0 && b->Compare(a, kind) == 0;
}

template <class T, class F>
void ForEachNeighbours(TItemList<T>& list, F&& f) {
  T* previous = nullptr;
  ForEachInOrder(list, [&](T* item) {
    if (previous != nullptr) f(previous, item);
    previous = item;
  });
}

}  // namespace

// Equal outcomes in the sort just made stand as answers one at a time would
// have left them when neither one's probability ever changed since before:
// no sort in between could move one past the other. Each revision takes one
// from the count of entries left, so an outcome that kept its count was never
// revised, and one that lost just one was revised once, to what it holds now.
bool TConsultationSession::OutcomeTiesKeptTheirOrder(const std::vector<TOutcomeBefore>& before) const {
  std::vector<const THypotheses*> tied;
  ForEachNeighbours(*engine_.Hypotheses(), [&](const THypotheses* a, const THypotheses* b) {
    if (Tied(a, b, resultSortMode_)) {
      tied.push_back(a);
      tied.push_back(b);
    }
  });
  if (tied.empty()) return true;
  std::sort(tied.begin(), tied.end());
  std::size_t found = 0;
  for (const TOutcomeBefore& b : before) {
    if (!std::binary_search(tied.begin(), tied.end(), b.outcome)) continue;
    const THypotheses* h = b.outcome;
    const bool unrevised = b.remaining == h->Remaining;
    const bool revisedToTheSame = b.remaining - 1 == h->Remaining && SameBits(b.probability, h->Probability);
    if (!unrevised && !revisedToTheSame) return false;
    ++found;
  }
  tied.erase(std::unique(tied.begin(), tied.end()), tied.end());
  return found == tied.size();
}

// Without equal evidences the sort's order is the one any earlier order
// gives. Evidences no rule makes significant never change state or weight,
// so their ties stand as they always stood.
bool TConsultationSession::EvidenceTiesKeptTheirOrder() const {
  const int kind = EvidenceSortKind(activeSortMode_, disabledSortMode_);
  bool kept = true;
  ForEachNeighbours(*engine_.Questions(), [&](const TQuestion* a, const TQuestion* b) {
    if (kept && Tied(a, b, kind) && !(a->State == Ignored && b->State == Ignored)) kept = false;
  });
  return kept;
}

void TConsultationSession::SwitchAnswerMethod() {
  preferences_.answerAsCF = !preferences_.answerAsCF;
  SetHintLines();
  Notify();
}

void TConsultationSession::SetPreferences(const TPreferences& preferences) {
  preferences_ = preferences;
  ApplyPreferences();
}

void TConsultationSession::ApplyPreferences() {
  KeepScaleInvariant(preferences_);
  engine_.SetSettleOutcomes(preferences_.settleOutcomes);
  SetHintLines();
  resultRowsCurrent_ = false;
  RefreshResultList();
  RefreshProcessedList();
  Notify();
}

void TConsultationSession::SetHintLines() {
  if (preferences_.answerAsCF) {
    hint1_ = OKB_TEXT("Вводите коэффициент уверенности по шкале:");
    hint2_ = FormatC(OKB_TEXT("%g (Нет) ... %g (Не знаю) ... %g (Да)").c_str(),
                     static_cast<double>(preferences_.responseNo),
                     static_cast<double>(preferences_.responseUnknown),
                     static_cast<double>(preferences_.responseYes));
  } else {
    hint1_ = OKB_TEXT("Вводите вероятность истинности свидетельства");
    hint2_ = OKB_TEXT("(число от 0 до 1)");
  }
  changes_ |= kChangeHints;
}

void TConsultationSession::SwitchOff(const std::vector<int>& activeRows) {
  if (!knowledgeBaseLoaded_) return;
  bool any = false;
  for (const int row : activeRows) {
    if (row < 0 || static_cast<std::size_t>(row) >= active_.items.size()) continue;
    active_.items[static_cast<std::size_t>(row)]->State = Nonactive;
    any = true;
  }
  if (!any) return;
  RefreshEvidenceLists(kBothLists);
  Notify();
}

void TConsultationSession::SwitchOn(const std::vector<int>& nonactiveRows) {
  if (!knowledgeBaseLoaded_) return;
  bool any = false;
  for (const int row : nonactiveRows) {
    if (row < 0 || static_cast<std::size_t>(row) >= nonactive_.items.size()) continue;
    nonactive_.items[static_cast<std::size_t>(row)]->State = Active;
    any = true;
  }
  if (!any) return;
  RefreshEvidenceLists(kBothLists);
  Notify();
}

std::vector<std::int32_t> TConsultationSession::SwitchNumbers(
    const std::vector<std::int32_t>& numbers, std::int8_t from, std::int8_t to) {
  if (numbers.empty()) return {};
  std::unordered_map<std::int32_t, TQuestion*> found;
  for (const std::int32_t number : numbers) found.emplace(number, nullptr);
  if (knowledgeBaseLoaded_ && engine_.Questions() != nullptr) {
    for (TQuestion* q = engine_.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
      const auto it = found.find(q->Number);
      if (it != found.end() && it->second == nullptr) it->second = q;
    }
  }
  std::vector<std::int32_t> passedOver;
  std::unordered_set<std::int32_t> switched;
  for (const std::int32_t number : numbers) {
    TQuestion* question = found[number];
    if (question != nullptr && question->State == from) {
      question->State = to;
      switched.insert(number);
    } else if (switched.count(number) == 0) {
      passedOver.push_back(number);
    }
  }
  const bool any = !switched.empty();
  if (any) {
    RefreshEvidenceLists(kBothLists);
    Notify();
  }
  return passedOver;
}

std::vector<std::int32_t> TConsultationSession::SwitchOffNumbers(
    const std::vector<std::int32_t>& numbers) {
  return SwitchNumbers(numbers, Active, Nonactive);
}

std::vector<std::int32_t> TConsultationSession::SwitchOnNumbers(
    const std::vector<std::int32_t>& numbers) {
  return SwitchNumbers(numbers, Nonactive, Active);
}

void TConsultationSession::Withdraw(const std::vector<int>& processedRows) {
  if (answerCount_ < 1 || !knowledgeBaseLoaded_) return;
  bool any = false;
  for (const int row : processedRows) {
    if (row < 0 || static_cast<std::size_t>(row) >= processed_.items.size()) continue;
    processed_.items[static_cast<std::size_t>(row)]->Kept = 0;
    any = true;
  }
  if (!any) return;
  engine_.WithdrawAnswers();
  evidenceListsCurrent_ = false;  // significances changed; the next question refreshes them
  RefreshProcessedList();
  RefreshResultList();
  answerPending_ = false;
  consultationActive_ = true;
  stopReason_ = TStopReason::None;
  changes_ |= kChangeControls | kChangeDue;
  Notify();
}

void TConsultationSession::SetResultSortMode(int mode) {
  if (!ValidSortMode(mode)) return;
  resultSortMode_ = mode;
  if (!knowledgeBaseLoaded_) return;
  RefreshResultList();
  Notify();
}

void TConsultationSession::SetActiveSortMode(int mode) {
  if (!ValidSortMode(mode)) return;
  activeSortMode_ = mode;
  if (!knowledgeBaseLoaded_) return;
  RefreshEvidenceLists(kActiveList);
  Notify();
}

void TConsultationSession::SetDisabledSortMode(int mode) {
  if (!ValidSortMode(mode)) return;
  disabledSortMode_ = mode;
  if (!knowledgeBaseLoaded_) return;
  RefreshEvidenceLists(kDisabledList);
  Notify();
}

// ---- State ----

TConsultationState TConsultationSession::State() const {
  if (!knowledgeBaseLoaded_) return TConsultationState::Empty;
  if (!consultationStarted_) return TConsultationState::Loaded;
  if (!consultationActive_) return TConsultationState::Finished;
  return answerPending_ ? TConsultationState::Waiting : TConsultationState::Due;
}

TControlStates TConsultationSession::Controls() const {
  TControlStates controls;
  controls.run = knowledgeBaseLoaded_;
  controls.runResets = consultationStarted_;
  controls.knowledgeBaseCommands = knowledgeBaseLoaded_;
  controls.undo = knowledgeBaseLoaded_ && consultationStarted_ && undoEnabled_;
  controls.answerEntry = answerPending_;
  return controls;
}

const std::string& TConsultationSession::RunCaption() const {
  return consultationStarted_ ? RunResetCaption() : RunStartCaption();
}

const std::string& TConsultationSession::RunHint() const {
  return consultationStarted_ ? RunResetHint() : RunStartHint();
}

int TConsultationSession::RunImage() const {
  return consultationStarted_ ? kRunResetImage : kRunStartImage;
}

const TQuestion* TConsultationSession::AskedQuestion() const {
  return answerPending_ ? engine_.CurrentQuestion() : nullptr;
}

std::vector<std::int32_t> TConsultationSession::SwitchedOffNumbers() const {
  std::vector<std::int32_t> numbers;
  if (!knowledgeBaseLoaded_ || engine_.Questions() == nullptr) return numbers;
  for (const TQuestion* q = engine_.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
    if (q->State == Nonactive) numbers.push_back(q->Number);
  }
  return numbers;
}

// ---- Lists ----
// Each refresh walks its engine list once, following Next directly, and keeps
// the item behind every row, so mapping a row to its item never walks.

void TConsultationSession::RefreshResultList() {
  if (engine_.Hypotheses() == nullptr) return;
  engine_.Hypotheses()->Sort(resultSortMode_);
  if (resultRowsCurrent_ && UpdateResultRowsInPlace()) {
    changes_ |= kChangeResults;
    return;
  }
  TListView<THypotheses> previous = std::move(results_);
  std::vector<float> previousShown = std::move(resultShown_);
  TPreviousRows<THypotheses> rows(previous);
  const bool reuse = resultRowsCurrent_;
  results_ = {};
  resultShown_.clear();
  results_.rows.reserve(previous.rows.size());
  results_.items.reserve(previous.items.size());
  resultShown_.reserve(previous.items.size());
  ForEachInOrder(*engine_.Hypotheses(), [&](THypotheses* h) {
    const std::size_t k = reuse ? rows.Find(h) : TPreviousRows<THypotheses>::kNone;
    if (k != TPreviousRows<THypotheses>::kNone && SameBits(previousShown[k], h->Probability)) {
      results_.rows.push_back(std::move(rows.Row(k)));
    } else {
      results_.rows.push_back(ResultRow(*h, preferences_));
    }
    results_.items.push_back(h);
    resultShown_.push_back(h->Probability);
  });
  resultRowsCurrent_ = true;
  changes_ |= kChangeResults;
}

// The outcomes stand in the order of the rows but for a few: those rows are
// moved to their outcomes' new places, and only the rows whose outcome's
// probability changed are made again. False when the order differs more.
bool TConsultationSession::UpdateResultRowsInPlace() {
  const std::vector<TVoidItem*>* inOrder = engine_.Hypotheses()->ItemsInOrder();
  if (inOrder == nullptr) return false;
  const std::size_t n = inOrder->size();
  const auto item = [inOrder](std::size_t k) { return static_cast<THypotheses*>((*inOrder)[k]); };
  if (!RearrangeRows(results_, n, item, &resultShown_)) return false;
  for (std::size_t k = 0; k < n; ++k) {
    if (k + kAhead < n) __builtin_prefetch(results_.items[k + kAhead]);
    const THypotheses* h = results_.items[k];
    if (!SameBits(resultShown_[k], h->Probability)) {
      results_.rows[k] = ResultRow(*h, preferences_);
      resultShown_[k] = h->Probability;
    }
  }
  return true;
}

namespace {

// An evidence row again for the same evidence: only its mark can differ.
std::string EvidenceRowAgain(std::string& previous, char mark) {
  std::string row = std::move(previous);
  row[0] = mark;
  return row;
}

// The rows of evidences in a new order, each one's previous row moved over
// (its mark set again) where it had one.
void RebuildEvidenceRows(TListView<TQuestion>& view, const std::vector<TQuestion*>& items,
                         const std::vector<char>& marks) {
  TListView<TQuestion> previous = std::move(view);
  view = {};
  view.rows.reserve(items.size());
  view.items.reserve(items.size());
  TPreviousRows<TQuestion> rows(previous);
  for (std::size_t k = 0; k < items.size(); ++k) {
    const std::size_t at = rows.Find(items[k]);
    view.rows.push_back(at != TPreviousRows<TQuestion>::kNone ? EvidenceRowAgain(rows.Row(at), marks[k])
                                                              : EvidenceRow(*items[k]));
    view.items.push_back(items[k]);
  }
}

}  // namespace

void TConsultationSession::RefreshEvidenceLists(unsigned which) {
  if (engine_.Questions() == nullptr) return;
  engine_.Questions()->Sort(EvidenceSortKind(activeSortMode_, disabledSortMode_));
  // One pass over the sorted list reads what both lists need.
  std::vector<TQuestion*>& open = openScratch_;
  std::vector<TQuestion*>& off = offScratch_;
  open.clear();
  off.clear();
  openMarks_.clear();
  offMarks_.clear();
  std::int32_t used = 0;
  std::int32_t irrelevant = 0;
  const auto take = [&](TQuestion* q) {
    const char mark = q->Significance > 0.0f ? '+' : '-';
    switch (q->State) {
      case Active:
        open.push_back(q);
        openMarks_.push_back(mark);
        if (mark == '-') ++irrelevant;
        break;
      case Nonactive:
        off.push_back(q);
        offMarks_.push_back(mark);
        break;
      case Used:
        ++used;
        break;
      default:
        break;
    }
  };
  if (const std::vector<TVoidItem*>* inOrder = engine_.Questions()->ItemsInOrder()) {
    const std::size_t n = inOrder->size();
    for (std::size_t k = 0; k < n; ++k) {
      if (k + kAhead < n) __builtin_prefetch((*inOrder)[k + kAhead]);
      take(static_cast<TQuestion*>((*inOrder)[k]));
    }
  } else {
    for (TQuestion* q = engine_.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) take(q);
  }
  const bool activeNamed = (which & kActiveList) != 0;
  const bool disabledNamed = (which & kDisabledList) != 0;
  // The same evidences as at the last refresh, in the order of their rows
  // but for a few: those rows are moved to their evidences' new places and
  // every mark is set again, which is what building them again would give.
  // Otherwise a list rearranged already is built again all the same.
  bool offMoved = false;
  const bool rearranged =
      which == kBothLists &&
      RearrangeRows(active_, open.size(), [&open](std::size_t k) { return open[k]; }, nullptr) &&
      RearrangeRows(nonactive_, off.size(), [&off](std::size_t k) { return off[k]; }, nullptr, &offMoved);
  // The switched-off list is reported only when its rows or its label
  // changed: the window then need not compare them.
  bool offChanged = disabledNamed && !rearranged;
  if (rearranged) {
    offChanged = offMoved;
    for (std::size_t k = 0; k < open.size(); ++k) active_.rows[k][0] = openMarks_[k];
    for (std::size_t k = 0; k < off.size(); ++k) {
      if (nonactive_.rows[k][0] != offMarks_[k]) {
        nonactive_.rows[k][0] = offMarks_[k];
        offChanged = true;
      }
    }
  }
  if (activeNamed && !rearranged) RebuildEvidenceRows(active_, open, openMarks_);
  if (disabledNamed && !rearranged) RebuildEvidenceRows(nonactive_, off, offMarks_);
  processedCount_ = used;
  if (activeNamed) {
    activeCount_ = static_cast<std::int32_t>(open.size());
    activeIrrelevant_ = irrelevant;
    activeLabel_ = okb::ActiveCountLabel(activeCount_ - irrelevant, irrelevant);
    changes_ |= kChangeActive;
  }
  if (disabledNamed) disabledCount_ = static_cast<std::int32_t>(off.size());
  std::string label = okb::NonactiveCountLabel(disabledCount_);
  if (offChanged || label != nonactiveLabel_) {
    nonactiveLabel_ = std::move(label);
    changes_ |= kChangeNonactive;
  }
  evidenceListsCurrent_ = which == kBothLists;
}

// The evidence just asked went from open to asked, nothing else changed since
// the last refresh: the sort would only take it from the open evidences to
// its place among the asked ones (before those equal to it, as it stood
// before them), and the rows lose its row. False when that does not hold.
bool TConsultationSession::MoveAskedEvidence(TQuestion* asked) {
  if (!evidenceListsCurrent_ || asked == nullptr || asked->State != Used || engine_.Questions() == nullptr) {
    return false;
  }
  const auto at = std::find(active_.items.begin(), active_.items.end(), asked);
  if (at == active_.items.end()) return false;
  const auto k = static_cast<std::size_t>(at - active_.items.begin());
  // The asked ones follow the last open one.
  TVoidItem* start = nullptr;
  if (active_.items.size() >= 2) {
    TQuestion* lastOpen = active_.items.back() != asked ? active_.items.back() : active_.items[active_.items.size() - 2];
    start = lastOpen->Next == asked ? asked->Next : lastOpen->Next;
  } else {
    start = engine_.Questions()->First == asked ? asked->Next : engine_.Questions()->First;
  }
  const int kind = EvidenceSortKind(activeSortMode_, disabledSortMode_);
  TVoidItem* before = start;
  while (before != nullptr && asked->Compare(before, kind) != 0) before = before->Next;
  engine_.Questions()->MoveBefore(asked, before);
  // Where the sort leaves the cursor.
  engine_.Questions()->Current = engine_.Questions()->First != nullptr ? engine_.Questions()->First->Next : nullptr;

  active_.rows.erase(active_.rows.begin() + static_cast<std::ptrdiff_t>(k));
  active_.items.erase(at);
  --activeCount_;
  if (!(asked->Significance > 0.0f)) --activeIrrelevant_;
  ++processedCount_;
  activeLabel_ = okb::ActiveCountLabel(activeCount_ - activeIrrelevant_, activeIrrelevant_);
  // The switched-off list and its count stay as they were.
  changes_ |= kChangeActive;
  return true;
}

void TConsultationSession::RefreshProcessedList() {
  if (engine_.Steps() == nullptr) return;
  processed_.rows.clear();
  processed_.items.clear();
  answerCount_ = 0;
  for (TConsultationStep* s = engine_.Steps()->FirstItem(); s != nullptr;
       s = TConsultationStepsList::NextOf(s)) {
    processed_.rows.push_back(ProcessedRow(answerCount_ + 1, *s, preferences_));
    processed_.items.push_back(s);
    ++answerCount_;
  }
  changes_ |= kChangeProcessed;
}

void TConsultationSession::Notify() {
  const unsigned changes = changes_;
  changes_ = 0;
  if (changes != 0 && observer_ != nullptr) observer_->SessionChanged(changes);
}

}  // namespace okb
