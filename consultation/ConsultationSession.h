// The consultation session: the one owner of the engine record TOstrel, the
// preferences in force and the consultation flags. It runs a consultation as
// the consultation program does (load, run and reset, asking at idle time,
// answers, the answer method, switching evidences, withdrawing answers) and
// keeps what the window shows: the query lines, the proposed answer, the hint
// labels, the rows of the four lists with the item behind each row, the count
// labels and the knowledge-base label. Qt-free; every text is Windows-1251.
//
// How a window is a thin view over it:
//   - Commands: ActionRun -> Run(); BitBtnEnter / Enter in EditAsk ->
//     AcceptAnswer(EditAsk text), on Refused show WrongValueText() with
//     ErrorCaption(), OK, no icon; ActionPToK -> SwitchAnswerMethod();
//     BitBtnDeactive -> SwitchOff(selected rows of ListBoxActive); BitBtnActive
//     -> SwitchOn(selected rows of ListBoxNonactive); ActionUndo ->
//     Withdraw(selected rows of ListBoxUsed); sort actions and radio groups ->
//     SetResultSortMode / SetActiveSortMode / SetDisabledSortMode; preferences
//     dialog OK or a configuration -> SetPreferences(); ActionSkip (Ctrl+P,
//     in EditAsk) -> SkipQuestion().
//   - The preferences' stopRule, questionOrder and settleOutcomes act at the
//     idle pass and in the engine; at their defaults nothing differs.
//   - Loading: OpenForPurpose (PasswordLoop.h) with Open(file) and
//     OpenWithPassword(typed) as its attempts and the window's prompt; any
//     other failure: show LoadMessage(code, line, column). Nothing of the session
//     changes on a failure. A configuration passes the evidence numbers it
//     switches off as switchOff.
//   - Idle: when IsDue() (announced by kChangeDue), queue a zero-time call of
//     Idle(); it asks the next evidence or finishes the consultation.
//   - Display: the observer gets the set of changed parts after every call
//     that changed something; the window then reloads those parts from the
//     accessors (rows, labels, query lines, AnswerText, Controls()). After a
//     rebuild of ListBoxResult select the row index that was selected before
//     (none when the list is shorter); after a rebuild of ListBoxUsed select
//     its last row only. When kChangeAnswerText comes with an evidence asked,
//     put AnswerText() into EditAsk, focus it and select all.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Ostrel.h"
#include "Preferences.h"
#include "QuestionStrategy.h"
#include "ResultCodes.h"
#include "StoppingRule.h"

namespace okb {

enum class TConsultationState {
  Empty,     // no knowledge base yet
  Loaded,    // a knowledge base, no consultation
  Due,       // the next evidence is to be asked at the next idle pass
  Waiting,   // an evidence is asked and waits for its answer
  Finished,  // nothing left to ask
};

// Which of the window's commands and controls are enabled. ActionLoadKNB,
// ActionLoadCFG, ActionSaveCFG, ActionSettings, ActionResetMainForm,
// ActionHelpUserGuide, ActionHelpAbout, ActionFileExit and ActionPToK are
// enabled in every state and not listed.
struct TControlStates {
  bool run = false;        // ActionRun
  bool runResets = false;  // ActionRun shows RunResetCaption/Hint, image 2;
                           // otherwise RunStartCaption/Hint, image 1
  // ActionSaveLog, ActionResultsSortAlph, ActionResultsSortP (with their radio
  // buttons), the menu MenuConsultation, BitBtnActiveSelAll,
  // BitBtnNonactiveSelAll, BitBtnDeactive, BitBtnActive,
  // RadioGroupActiveSort, RadioGroupNonactiveSort.
  bool knowledgeBaseCommands = false;
  bool undo = false;         // ActionUndo
  bool answerEntry = false;  // EditAsk, BitBtnEnter and its default-button role

  bool operator==(const TControlStates&) const = default;
};

using TLoadResult = TResult;

enum class TAnswerResult {
  NotPending,  // no evidence waits: nothing happened
  Refused,     // empty, out of range, or a scale of width 0; still waiting
  Accepted,    // applied; the consultation is due again
};

// Parts of the display a call changed (a bit set).
enum TSessionChange : unsigned {
  kChangeResults = 1u << 0,        // ResultRows / ResultItems
  kChangeActive = 1u << 1,         // ActiveRows / ActiveItems, ActiveCountLabel
  kChangeNonactive = 1u << 2,      // NonactiveRows / NonactiveItems, NonactiveCountLabel
  kChangeProcessed = 1u << 3,      // ProcessedRows / ProcessedSteps
  kChangeQuery = 1u << 4,          // QueryLines (MemoLog; scroll it to its start)
  kChangeAnswerText = 1u << 5,     // AnswerText (EditAsk)
  kChangeControls = 1u << 6,       // Controls()
  kChangeHints = 1u << 7,          // HintLine1/2, Preferences().showHints
  kChangeKnowledgeBase = 1u << 8,  // KnowledgeBaseLabel, FileName, DescriptionLines
  kChangeDue = 1u << 9,            // IsDue() became true: queue Idle()
};

class TSessionObserver {
 public:
  virtual ~TSessionObserver() = default;
  // changes is a set of TSessionChange bits; never 0.
  virtual void SessionChanged(unsigned changes) = 0;
};

// Rows of one list with the engine item behind each row. The pointers stay
// valid until the next change of that list (they point into the engine).
template <class T>
struct TListView {
  std::vector<std::string> rows;
  std::vector<T*> items;
};

class TConsultationSession {
 public:
  // State Empty, the initial preferences in force.
  TConsultationSession();
  TConsultationSession(const TConsultationSession&) = delete;
  TConsultationSession& operator=(const TConsultationSession&) = delete;

  // The observer is told of every change; null for none. Not owned.
  void SetObserver(TSessionObserver* observer) { observer_ = observer; }

  // ---- Loading ----
  // Loads fileName (a path in the system's encoding) for consultation. On
  // success the session is Loaded with the new base: the evidences whose
  // numbers are in switchOff are switched off first, then every list, the
  // description, the counts and the label show it, and FileName() is
  // fileName. NeedsPassword(): call OpenWithPassword. Any other failure leaves
  // everything as it was.
  TLoadResult Open(const std::string& fileName, const std::vector<std::int32_t>& switchOff = {});
  // Decodes again the bytes Open read, with a read password; only meaningful
  // after NeedsPassword() or a kWrongPassword answer to this call.
  TLoadResult OpenWithPassword(const char* password,
                               const std::vector<std::int32_t>& switchOff = {});

  // ---- Commands ----
  // ActionRun: starts a consultation (Loaded -> Due), or resets it (Due,
  // Waiting, Finished -> Loaded; QueryLines then hold "Консультация
  // прекращена." when it had not come to its end). Nothing without a base.
  void Run();
  // Run() to reset the consultation (when one was started), the evidences
  // numbered off (and only those) switched off, and Run() to start it again,
  // for a replay whose answers GiveAnswersInTurn gives next: the lists are
  // neither sorted nor their rows made at the priors, nor the inference
  // prepared for a first answer, since GiveAnswersInTurn brings them up to
  // date at its end; until then they show the consultation before. False,
  // touching nothing, where that would not hold: without a base or a file
  // name (Run() then differs), or when GiveAnswersInTurn would not give the
  // first answer (its evidence unknown, not to be asked or among off, its
  // text refused, or a base whose entries name evidences outside its list).
  struct TGivenAnswer;
  bool RestartForReplay(const std::vector<std::int32_t>& off, const TGivenAnswer& first);
  // The next evidence is due: consultationActive and no answer pending.
  bool IsDue() const { return consultationActive_ && !answerPending_; }
  // The idle pass: when due, asks the most significant open evidence (Due ->
  // Waiting) or ends the consultation (Due -> Finished). Returns false at once,
  // touching nothing, when nothing is due.
  bool Idle();
  // The idle pass with its choice given: asks the evidence numbered number,
  // which must be active, as Idle() asks the one it chooses. Replaying a saved
  // consultation asks in the order the answers were given. False, touching
  // nothing, when nothing is due or that evidence is not active.
  bool AskEvidence(std::int32_t number);
  // Reads text as the answer field does, by the method in force.
  TAnswerResult AcceptAnswer(std::string_view text);
  // One answer of a saved consultation: its evidence, its text as typed and
  // its method.
  struct TGivenAnswer {
    std::int32_t evidence = 0;
    std::string_view text;
    bool asCertainty = true;
  };
  // Gives saved answers in turn as AskEvidence and AcceptAnswer would give
  // them one by one, each by its own method (switched as SwitchAnswerMethod
  // switches it, and left at the last one's), asked called with the index of
  // each answer once its evidence is asked; but the significances and the
  // lists are brought up to date once, after the last answer, since nothing
  // chooses a question in between. Stops before the first answer that
  // AskEvidence or AcceptAnswer would refuse and returns how many it gave.
  // exact false: the state may differ from what answers one at a time leave
  // (equal items whose order the answers in between would have decided, or a
  // base whose entries name evidences outside its list); the caller then
  // replays the consultation answer by answer from its start.
  std::size_t GiveAnswersInTurn(const std::vector<TGivenAnswer>& answers,
                                const std::function<void(std::size_t)>& asked, bool& exact);
  // "Пропустить вопрос": the asked evidence is switched off unanswered (it can
  // be switched on again) and the consultation is due again. False, touching
  // nothing, when no evidence waits.
  bool SkipQuestion();
  // ActionPToK: inverts answerAsCF and sets the hint lines; nothing else.
  void SwitchAnswerMethod();
  // Puts a preferences record into force (ApplyPreferences): the scale made at
  // least 0.00001 wide, responseUnknown its midpoint, hint lines set, result
  // and processed lists rebuilt.
  void SetPreferences(const TPreferences& preferences);
  void ApplyPreferences();
  // Switch the evidences of the given rows of ActiveRows off / of
  // NonactiveRows on. Rows outside the list are passed over.
  void SwitchOff(const std::vector<int>& activeRows);
  void SwitchOn(const std::vector<int>& nonactiveRows);
  // The same by the evidences' numbers in the base; an evidence is switched
  // off only when it is active and on only when it is switched off. Returns
  // the numbers that were passed over.
  std::vector<std::int32_t> SwitchOffNumbers(const std::vector<std::int32_t>& numbers);
  std::vector<std::int32_t> SwitchOnNumbers(const std::vector<std::int32_t>& numbers);
  // ActionUndo: withdraws the answers of the given rows of ProcessedRows and
  // replays the rest; the consultation is then due. Nothing without a
  // recorded answer or without a valid row.
  void Withdraw(const std::vector<int>& processedRows);
  // Sort modes: kSortByName (1) or kSortByValue (3); other values are passed
  // over. Each rebuilds its list(s) when a base is loaded: the result list,
  // the active list only, the switched-off list only.
  void SetResultSortMode(int mode);
  void SetActiveSortMode(int mode);
  void SetDisabledSortMode(int mode);

  // ---- State ----
  TConsultationState State() const;
  TControlStates Controls() const;
  const std::string& RunCaption() const;
  const std::string& RunHint() const;
  int RunImage() const;
  bool KnowledgeBaseLoaded() const { return knowledgeBaseLoaded_; }
  bool ConsultationStarted() const { return consultationStarted_; }
  bool ConsultationActive() const { return consultationActive_; }
  bool AnswerPending() const { return answerPending_; }
  // Why the consultation ended before its evidences ran out (None while it
  // runs, after an ordinary end and before it starts).
  TStopReason StopReason() const { return stopReason_; }
  // What the choice by information weighs for question as the consultation
  // stands (for "Почему этот вопрос?"); false for none or an unknown one.
  bool InformationGainOf(const TQuestion* question, TInformationGain& gain) const;
  // Answers in the history; while an evidence is asked, one more (its number).
  std::int32_t AnswerCount() const { return answerCount_; }
  const TPreferences& Preferences() const { return preferences_; }
  int ResultSortMode() const { return resultSortMode_; }
  int ActiveSortMode() const { return activeSortMode_; }
  int DisabledSortMode() const { return disabledSortMode_; }

  // The query area (MemoLog), line by line.
  const std::vector<std::string>& QueryLines() const { return queryLines_; }
  // The text the answer field is to hold: the proposal while an evidence is
  // asked ("%g" of responseUnknown with certainty coefficients, else "0"),
  // empty once the consultation has ended.
  const std::string& AnswerText() const { return answerText_; }
  // The evidence being asked, or none.
  const TQuestion* AskedQuestion() const;
  // LabelAnswerHint1 and LabelAnswerHint2.
  const std::string& HintLine1() const { return hint1_; }
  const std::string& HintLine2() const { return hint2_; }

  // The current knowledge-base file (as given to Open), its label
  // "Файл  \"%s\"  (свидетельств: %d, исходов: %d)" and description lines.
  const std::string& FileName() const { return fileName_; }
  const std::string& KnowledgeBaseLabel() const { return knowledgeBaseLabel_; }
  const std::vector<std::string>& DescriptionLines() const { return descriptionLines_; }
  // Evidences counted at load (every one not Ignored) and outcomes.
  std::int32_t EvidenceCount() const { return evidenceCount_; }
  std::int32_t OutcomeCount() const { return outcomeCount_; }

  // The four lists, as of their last rebuild.
  const TListView<TQuestion>& ActiveList() const { return active_; }
  const TListView<TQuestion>& NonactiveList() const { return nonactive_; }
  const TListView<TConsultationStep>& ProcessedList() const { return processed_; }
  const TListView<THypotheses>& ResultList() const { return results_; }
  const std::vector<std::string>& ActiveRows() const { return active_.rows; }
  const std::vector<std::string>& NonactiveRows() const { return nonactive_.rows; }
  const std::vector<std::string>& ProcessedRows() const { return processed_.rows; }
  const std::vector<std::string>& ResultRows() const { return results_.rows; }
  // LabelActiveNum and LabelNonactiveNum; empty before the first load.
  const std::string& ActiveCountLabel() const { return activeLabel_; }
  const std::string& NonactiveCountLabel() const { return nonactiveLabel_; }
  std::int32_t ActiveCount() const { return activeCount_; }
  std::int32_t DisabledCount() const { return disabledCount_; }
  std::int32_t ProcessedCount() const { return processedCount_; }

  // The numbers of the switched-off evidences in list order (for a
  // configuration file).
  std::vector<std::int32_t> SwitchedOffNumbers() const;
  // Read-only view of the engine.
  const TOstrel& Engine() const { return engine_; }

 private:
  enum TEvidenceLists : unsigned { kActiveList = 1, kDisabledList = 2, kBothLists = 3 };

  TLoadResult FinishLoad(TLoadResult result, const std::vector<std::int32_t>& switchOff);
  void ShowLoadedKnowledgeBase();
  void RefreshResultList();
  void RefreshEvidenceLists(unsigned which);
  bool UpdateResultRowsInPlace();
  bool MoveAskedEvidence(TQuestion* asked);
  bool ReadAnswer(std::string_view text, bool asCertainty, float& answer) const;
  struct TOutcomeBefore {
    THypotheses* outcome = nullptr;
    std::int32_t remaining = 0;
    float probability = 0.0f;
  };
  bool OutcomeTiesKeptTheirOrder(const std::vector<TOutcomeBefore>& before) const;
  bool EvidenceTiesKeptTheirOrder() const;
  void RefreshProcessedList();
  void ShowAskedQuestion();
  void ChooseByInformation();
  void ShowStop(TStopReason reason);
  std::vector<std::int32_t> SwitchNumbers(const std::vector<std::int32_t>& numbers,
                                          std::int8_t from, std::int8_t to);
  void SetHintLines();
  void BeginConsultation(bool prepareInference);
  void EndStartedConsultation();
  void Notify();

  TOstrel engine_;
  TPreferences preferences_;
  TSessionObserver* observer_ = nullptr;
  unsigned changes_ = 0;

  bool knowledgeBaseLoaded_ = false;
  bool consultationStarted_ = false;
  bool consultationActive_ = false;
  bool answerPending_ = false;
  bool undoEnabled_ = false;
  std::int32_t answerCount_ = 0;
  TStopReason stopReason_ = TStopReason::None;
  // A cache of the base's rules: refreshing it changes nothing visible.
  mutable TInformationChoice information_;
  int resultSortMode_ = 1;
  int activeSortMode_ = 1;
  int disabledSortMode_ = 1;

  std::string pendingFileName_;
  std::string fileName_;
  std::string knowledgeBaseLabel_;
  std::vector<std::string> descriptionLines_;
  std::int32_t evidenceCount_ = 0;
  std::int32_t outcomeCount_ = 0;

  std::vector<std::string> queryLines_;
  std::string answerText_;
  std::string hint1_;
  std::string hint2_;

  TListView<TQuestion> active_;
  TListView<TQuestion> nonactive_;
  TListView<TConsultationStep> processed_;
  TListView<THypotheses> results_;
  // The probability each result row was made from; a row is made again only
  // when its outcome's probability or the preferences changed.
  std::vector<float> resultShown_;
  bool resultRowsCurrent_ = false;
  // The evidence list is in its sorted order and both evidence lists' rows
  // and counts are current: asking an evidence then only moves it.
  bool evidenceListsCurrent_ = false;
  // Work vectors of the refresh in place, kept so that an answer allocates
  // nothing for them.
  std::vector<TQuestion*> openScratch_;
  std::vector<TQuestion*> offScratch_;
  std::vector<char> openMarks_;
  std::vector<char> offMarks_;
  std::int32_t activeIrrelevant_ = 0;
  std::string activeLabel_;
  std::string nonactiveLabel_;
  std::int32_t activeCount_ = 0;
  std::int32_t disabledCount_ = 0;
  std::int32_t processedCount_ = 0;
};

}  // namespace okb
