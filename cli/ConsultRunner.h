// Drives a consultation session from lines of text, as `okb consult` reads
// them from a terminal, a file or a pipe. A line is an answer, read as the
// answer field reads it (an empty line takes the proposed answer, as Enter
// does in the untouched field), or one of the commands
//   :undo N...   withdraw the answers of the processed rows N (from 1)
//   :off N...    switch off the evidences numbered N in the base (from 0)
//   :on N...     switch them on again
//   :results     show the result rows
//   :list        show the active, switched-off and processed evidences
//   :method      switch the answer method (:method cf, :method p: take that one)
//   :why         why the asked evidence is asked
//   :how N       how the outcome of result row N (from 1) was reached
//   :whatif N    what could still change it
//   :reset       reset the consultation and start it again
//   :quit        end the consultation here
//   :help        list the commands
// Output is UTF-8; the session's Windows-1251 texts are converted.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "ConsultationSession.h"

namespace okb::cli {

struct TConsultOptions {
  bool trace = false;        // show the result rows after every accepted answer
  bool interactive = false;  // a person types: show a prompt
  bool promptByReader = false;  // the line editor shows the prompt: keep it for TakePrompt
};

class TConsultRunner {
 public:
  // The session must hold a loaded base; out and err must outlive the runner.
  TConsultRunner(TConsultationSession& session, std::ostream& out, std::ostream& err,
                 TConsultOptions options);

  // Starts the consultation and asks the first evidence.
  void Start();
  // Takes one line of input; asks the next evidence when one is due.
  void Take(std::string_view line);
  // Nothing is left to ask, or :quit was given.
  bool Done() const { return quit_ || session_.State() == TConsultationState::Finished; }
  // A line was refused (a wrong value or an unknown command).
  bool HadRefusals() const { return refusals_ > 0; }
  // With promptByReader: the prompt due for the next line (empty when none
  // is), handed over once.
  std::string TakePrompt();

 private:
  void AskWhatIsDue();
  void ShowPrompt();
  void ShowHints();
  void ShowResults();
  void ShowLists();
  void Refuse(const std::string& utf8Message);
  bool Command(std::string_view line);

  TConsultationSession& session_;
  std::ostream& out_;
  std::ostream& err_;
  TConsultOptions options_;
  bool quit_ = false;
  int refusals_ = 0;
  std::string prompt_;
};

// Every line converted from Windows-1251 to UTF-8.
std::string ToUtf8(const std::string& cp1251);

}  // namespace okb::cli
