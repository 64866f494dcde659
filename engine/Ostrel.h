// The in-memory model of one knowledge base (evidences, outcomes with their
// rule entries, the consultation history) and the engine record TOstrel with
// the operations of loading, inference and history.
//
// Vocabulary: a TQuestion is an evidence the user can be asked about; a
// TEvidence is one rule entry of an outcome (a reference to an evidence with
// P(E|H) and P(E|not H)).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OstrelKNBFile.h"
#include "VoidList.h"

enum TQuestionState : std::int8_t {
  Ignored = 0,    // no rule gives it positive significance at load time
  Nonactive = 1,  // switched off by the user
  Used = 2,       // asked (from the moment it is asked) or answered
  Active = 3,     // open: may be asked
};

class TQuestion : public TVoidItem {
 public:
  int Compare(const TVoidItem* other, int kind) const override;
  void AskAheadForCompare() const override { __builtin_prefetch(Text.data()); }

  float Significance = 0.0f;
  std::int8_t State = Ignored;
  std::string Text;  // Windows-1251
  std::int32_t Number = 0;
};

class TQuestionsList : public TItemList<TQuestion> {
 public:
  // The first evidence whose Number equals number, or none.
  TQuestion* FindByNumber(std::int32_t number);
};

// A plain value, 16 bytes: a base holds millions of them, side by side in
// one array, and the inference index reads them where they lie.
struct TEvidence {
  TQuestion* Question = nullptr;  // not owned
  float ProbIfTrue = 0.0f;   // P(E|H)
  float ProbIfFalse = 0.0f;  // P(E|not H)
};

// An outcome's rule entries, in order, side by side: a run of the array its
// outcome list holds for a loaded base, or an array of its own once an entry
// is appended. A pointer to an entry stands until the next Append.
class TEvidencesList {
 public:
  std::int32_t Count() const { return static_cast<std::int32_t>(count_); }
  // The first entry, or none when the list is empty.
  TEvidence* FirstItem() const { return count_ == 0 ? nullptr : first_; }
  // The entry at index, or none past either end.
  TEvidence* ItemAt(std::int32_t index) const {
    return index >= 0 && index < Count() ? first_ + index : nullptr;
  }
  TEvidence* Last() const { return count_ == 0 ? nullptr : first_ + count_ - 1; }
  void Append(const TEvidence& entry);
  // The list becomes the count entries from first, held by another (the
  // outcome list's Entries), which must outlive it; counted as count appends.
  void Refer(TEvidence* first, std::size_t count);

  TEvidence* begin() const { return first_; }
  TEvidence* end() const { return first_ + count_; }

  // As TVoidList::CountAppendsIn: whoever derives something from the entries
  // learns here of every one added.
  void CountAppendsIn(std::shared_ptr<std::uint64_t> counter) { appends_ = std::move(counter); }
  const std::uint64_t* AppendsCounter() const { return appends_.get(); }

 private:
  TEvidence* first_ = nullptr;
  std::size_t count_ = 0;
  // Only a list appended to has entries of its own: a loaded base's
  // hundred thousand outcomes do not each carry an empty vector.
  std::unique_ptr<std::vector<TEvidence>> own_;
  std::shared_ptr<std::uint64_t> appends_;
};

class THypotheses : public TVoidItem {
 public:
  int Compare(const TVoidItem* other, int kind) const override;
  void AskAheadForCompare() const override { __builtin_prefetch(Name.data()); }

  float Probability = 0.0f;
  float Prior = 0.0f;
  TEvidencesList Rules;
  std::string Name;  // Windows-1251
  std::int32_t Remaining = 0;
  std::int32_t RemainingAtStart = 0;
};

class THypothesesList : public TItemList<THypotheses> {
 public:
  // The rule entries of a loaded base's outcomes, outcome after outcome, in
  // one array: one allocation instead of one per outcome, freed at once.
  std::vector<TEvidence> Entries;
};

class TConsultationStep : public TVoidItem {
 public:
  TQuestion* Question = nullptr;  // not owned
  std::int32_t Kept = 1;
  float Answer = 0.0f;  // on the 0..1 scale, as handed to ApplyAnswer
  bool AsCertainty = false;
};

class TConsultationStepsList : public TItemList<TConsultationStep> {};

namespace okb {
struct TInferenceIndex;
}

class TOstrel {
 public:
  // The file object starts in read mode.
  TOstrel();
  TOstrel(const TOstrel&) = delete;
  TOstrel& operator=(const TOstrel&) = delete;
  ~TOstrel();

  // Loads a knowledge base (plain or protected). fileName null reads again the
  // bytes the file object holds (after a password prompt). The code is kOk,
  // kDescriptionUnreadable, kUnknownEvidence, kSyntaxFault or the
  // container's code unchanged; line and column are set for the last two,
  // with the reason (what was expected, what was found). On any fault the
  // previous evidences, outcomes and history stay in force.
  okb::TResult Load(const char* fileName, const char* password);

  void SelectNextQuestion();
  // The same choice when the caller holds every open evidence of the list in
  // the list's order.
  void SelectNextQuestionFrom(const std::vector<TQuestion*>& openInOrder);
  // Revises the outcomes by the answer to CurrentQuestion and records a step;
  // does nothing without a CurrentQuestion.
  void ApplyAnswer(float answer, bool asCertainty);
  void UpdateSignificance();
  // Builds ahead what ApplyAnswer and UpdateSignificance derive from the
  // lists, so that the first answer does not wait for it. Changes nothing
  // that can be seen.
  void PrepareInference();
  // 0, or 1 when a rule entry has no resolved evidence.
  std::int32_t ResetToPriors();
  std::int32_t RestartConsultation();
  void WithdrawAnswers();

  // The description lines, in order, as separate strings.
  std::vector<std::string> DescriptionLineList() const;

  // The description lines, each ended by a zero byte; empty before a load.
  const std::string& Description() const { return description_; }
  std::int32_t DescriptionLines() const { return descriptionLines_; }
  // Null before the first load.
  TQuestionsList* Questions() const { return questions_.get(); }
  THypothesesList* Hypotheses() const { return hypotheses_.get(); }
  TConsultationStepsList* Steps() const { return steps_.get(); }
  TQuestion* CurrentQuestion() const { return currentQuestion_; }  // not owned
  void SetCurrentQuestion(TQuestion* question) { currentQuestion_ = question; }
  // An empty history in place of the one kept.
  void NewSteps() { steps_ = std::make_unique<TConsultationStepsList>(); }
  TOstrelKNBFile& File() { return file_; }
  const TOstrelKNBFile& File() const { return file_; }
  bool LoaderQuickPaths() const { return loaderQuickPaths_; }
  void SetLoaderQuickPathsForTests(bool on) { loaderQuickPaths_ = on; }
  bool SettleOutcomes() const { return settleOutcomes_; }
  void SetSettleOutcomes(bool on) { settleOutcomes_ = on; }
  const okb::TLoadFault& LastLoadFault() const { return lastLoadFault_; }
  // The inference's own cache, kept here for it (see InferenceIndex.h).
  std::shared_ptr<okb::TInferenceIndex>& InferenceIndex() { return inferenceIndex_; }
  // Lists made by hand, for tests of the inference without a file.
  void SetQuestionsForTests(std::unique_ptr<TQuestionsList> list) { questions_ = std::move(list); }
  void SetHypothesesForTests(std::unique_ptr<THypothesesList> list) { hypotheses_ = std::move(list); }
  // Trades the three lists with other's, the current evidence staying.
  void SwapListsForTests(TOstrel& other) {
    questions_.swap(other.questions_);
    hypotheses_.swap(other.hypotheses_);
    steps_.swap(other.steps_);
  }

 private:
  // Load's work: its code returned, line and column given back, the reason
  // left in LastLoadFault.
  std::int32_t LoadText(const char* fileName, const char* password, std::int32_t& line, std::int32_t& column);

  std::string description_;
  std::int32_t descriptionLines_ = 0;
  std::unique_ptr<TQuestionsList> questions_;
  std::unique_ptr<THypothesesList> hypotheses_;
  std::unique_ptr<TConsultationStepsList> steps_;
  TQuestion* currentQuestion_ = nullptr;
  TOstrelKNBFile file_;
  // The loader reads the common short forms of lines and rule entries
  // straight from the bytes it holds, everything else field by field. Off,
  // everything goes field by field: the two must load every text alike.
  bool loaderQuickPaths_ = true;
  // Off, an answer never fixes an outcome at 0 or 1 (okb::ReviseOutcome).
  bool settleOutcomes_ = true;
  // The reason of the last load's kUnknownEvidence or kSyntaxFault; kind
  // None after any other result.
  okb::TLoadFault lastLoadFault_;
  // What the inference derives from the lists (which outcomes name which
  // evidence, the last significances); checked against the lists on use.
  std::shared_ptr<okb::TInferenceIndex> inferenceIndex_;
};
