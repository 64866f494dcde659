/*
 * Feeds lines of text to a consultation session and prints what the session answers. Start opens
 * the dialogue; then Take handles one line at a time, passing a line that begins with a colon to
 * Command and, while the session waits, any other line to the session as an answer. When the
 * question may have changed, AskWhatIsDue prints the new one; when it stands, only the prompt is
 * repeated. The runner keeps just the quit flag, the refusal count and a prompt held for the line
 * editor; the consultation itself lives in the session.
 */
#include "ConsultRunner.h"

#include <charconv>
#include <ostream>
#include <utility>
#include <vector>

#include "CFormat.h"
#include "ConsultExplain.h"
#include "ConsultationTexts.h"
#include "Cp1251.h"

namespace okb::cli {

namespace {

// The carriage return goes only from the end, where a line of a CRLF file leaves it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The whitespace-separated integers of s; false when a word is not one.
bool ParseNumbers(std::string_view s, std::vector<std::int32_t>& numbers) {
  s = Trim(s);
  while (!s.empty()) {
    // One or more commas may also separate numbers: "1,,2" gives 1 and 2, and "1," gives 1. A
    // leading comma makes an empty word, which is refused.
    std::size_t end = s.find_first_of(" \t,");
    std::string_view word = s.substr(0, end);
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars stops at the first character it can't use, so the end pointer must be checked
    // too: "12x" parses as 12 but leaves "x". A value outside 32 bits sets ec. Numbers read before
    // the bad word stay in the vector, so callers must not use it after false.
    if (ec != std::errc() || ptr != word.data() + word.size()) return false;
    numbers.push_back(value);
    if (end == std::string_view::npos) break;
    s = Trim(s.substr(end + 1));
    while (!s.empty() && s.front() == ',') s = Trim(s.substr(1));
  }
  return !numbers.empty();
}

// Command asks this before it runs anything, so ":reset 3" is refused rather than resetting the
// consultation with the 3 ignored.
bool TakesNothing(std::string_view command) {
  return command == ":quit" || command == ":results" || command == ":list" || command == ":why" ||
         command == ":reset" || command == ":help" || command == ":skip";
}

const char kCommandList[] =
    "Команды: :skip, :undo N..., :off N..., :on N..., :results, :list, :method [cf|p], :why, :how N, "
    ":whatif N, :reset, :quit, :help; подробнее — okb consult --help";

std::string Join(const std::vector<std::int32_t>& numbers) {
  std::string out;
  for (const std::int32_t n : numbers) {
    if (!out.empty()) out += ", ";
    out += std::to_string(n);
  }
  return out;
}

}  // namespace

std::string ToUtf8(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

TConsultRunner::TConsultRunner(TConsultationSession& session, std::ostream& out,
                               std::ostream& err, TConsultOptions options)
    : session_(session), out_(out), err_(err), options_(options) {}

void TConsultRunner::Start() {
  if (session_.State() == TConsultationState::Loaded) session_.Run();
  AskWhatIsDue();
}

void TConsultRunner::AskWhatIsDue() {
  // A session that is not idle has no settled question to print yet.
  if (!session_.Idle()) return;
  for (const std::string& line : session_.QueryLines()) out_ << ToUtf8(line) << '\n';
  // A finished consultation still prints its lines above, but gets no hints and no prompt.
  if (session_.State() == TConsultationState::Waiting) {
    ShowHints();
    ShowPrompt();
  }
  // ShowPrompt returns without flushing when nobody is typing, so a program reading the output
  // through a pipe depends on this flush.
  out_.flush();
}

void TConsultRunner::ShowHints() {
  out_ << ToUtf8(session_.HintLine1()) << ' ' << ToUtf8(session_.HintLine2()) << '\n';
}

void TConsultRunner::ShowPrompt() {
  if (!options_.interactive) return;
  const std::string prompt = "Ответ [" + ToUtf8(session_.AnswerText()) + "]: ";
  // The line editor draws the prompt itself; printing it here as well would show it twice. Output
  // is flushed first so that the question appears above the prompt.
  if (options_.promptByReader) {
    out_.flush();
    prompt_ = prompt;
    return;
  }
  out_ << prompt << std::flush;
}

// The exchange leaves an empty string behind, so a prompt is not handed over a second time.
std::string TConsultRunner::TakePrompt() { return std::exchange(prompt_, std::string()); }

void TConsultRunner::ShowResults() {
  out_ << "Результат консультации:\n";
  // Numbered as :how and :whatif name them.
  const std::vector<std::string> rows = session_.ResultRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    out_ << FormatC("%4d)", static_cast<int>(i + 1)) << ToUtf8(rows[i]) << '\n';
  }
}

void TConsultRunner::ShowLists() {
  const auto show = [this](const char* title, const TListView<TQuestion>& list) {
    out_ << title << '\n';
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
      // items and rows run in parallel. The number shown is the evidence's own number in the base,
      // which :off and :on take, not its position in this list.
      out_ << FormatC("%5d ", list.items[i]->Number) << ToUtf8(list.rows[i]) << '\n';
    }
  };
  show("Активные свидетельства (номер в базе, отметка, текст):", session_.ActiveList());
  show("Отключённые свидетельства:", session_.NonactiveList());
  out_ << "Обработанные свидетельства:\n";
  for (const std::string& row : session_.ProcessedRows()) out_ << ToUtf8(row) << '\n';
}

void TConsultRunner::Refuse(const std::string& utf8Message) {
  ++refusals_;
  err_ << utf8Message << '\n';
  err_.flush();
}

// Outside the waiting state a line that is no command is dropped, and only AskWhatIsDue runs.
// Blanks alone count as an empty line, while other answers go to the session untrimmed.
void TConsultRunner::Take(std::string_view rawLine) {
  const std::string_view line = Trim(rawLine);
  if (!line.empty() && line.front() == ':') {
    if (!Command(line)) return;
  } else if (session_.State() == TConsultationState::Waiting) {
    // An untouched answer field holds the proposal; Enter accepts it.
    const std::string text =
        line.empty() ? session_.AnswerText() : Utf8ToCp1251Lossy(std::string(rawLine));
    // A typed answer is already on the terminal; one from a file or pipe is echoed so that the
    // output reads as a full dialogue.
    if (!options_.interactive) out_ << "Ответ: " << ToUtf8(text) << '\n';
    if (session_.AcceptAnswer(text) == TAnswerResult::Refused) {
      Refuse(ToUtf8(WrongValueText()));
      // The question is still pending, so only the prompt is repeated, not the question's text.
      ShowPrompt();
      return;
    }
    if (options_.trace) ShowResults();
  }
  AskWhatIsDue();
}

// Runs a command line; false when nothing further is to be asked now.
bool TConsultRunner::Command(std::string_view line) {
  const std::size_t space = line.find_first_of(" \t");
  const std::string_view name = line.substr(0, space);
  // rest keeps its leading blank; those who read it trim it or skip it.
  const std::string_view rest = space == std::string_view::npos ? std::string_view{} : line.substr(space);
  std::vector<std::int32_t> numbers;
  const auto needNumbers = [&]() {
    if (ParseNumbers(rest, numbers)) return true;
    Refuse("Команде " + std::string(name) + " нужны номера через пробел");
    ShowPrompt();
    return false;
  };

  if (TakesNothing(name) && !Trim(rest).empty()) {
    Refuse("Команде " + std::string(name) + " не нужны параметры");
    ShowPrompt();
    return false;
  }
  if (name == ":quit") {
    quit_ = true;
    return false;
  }
  if (name == ":help") {
    out_ << kCommandList << '\n';
    ShowPrompt();
    return false;
  }
  if (name == ":results") {
    ShowResults();
    ShowPrompt();
    return false;
  }
  if (name == ":list") {
    ShowLists();
    ShowPrompt();
    return false;
  }
  if (IsExplainCommand(name)) {
    std::string message;
    if (!RunExplainCommand(session_, name, rest, out_, message)) Refuse(message);
    ShowPrompt();
    return false;
  }
  if (name == ":method") {
    // ":method p" when p is in force keeps it: only a bare :method switches.
    const std::string_view wanted = Trim(rest);
    if (!wanted.empty() && wanted != "cf" && wanted != "p") {
      Refuse("Команда :method принимает cf или p, а без них переключает способ ответа");
      ShowPrompt();
      return false;
    }
    // With p in force, ":method p" compares false with false and changes nothing; with cf in force
    // it compares false with true and switches.
    if (wanted.empty() || (wanted == "cf") != session_.Preferences().answerAsCF) session_.SwitchAnswerMethod();
    ShowHints();
    ShowPrompt();
    return false;
  }
  if (name == ":reset") {
    // The first Run resets and the second starts again. The lines are printed between them because
    // they belong to the reset state; Take then asks the first question.
    session_.Run();
    for (const std::string& l : session_.QueryLines()) out_ << ToUtf8(l) << '\n';
    session_.Run();
    return true;
  }
  if (name == ":skip") {
    // As "Пропустить вопрос": the asked evidence is switched off unanswered.
    if (session_.SkipQuestion()) return true;
    Refuse("Пропускать нечего: ни одно свидетельство не задано");
    ShowPrompt();
    return false;
  }
  if (name == ":undo") {
    if (!needNumbers()) return false;
    std::vector<int> rows;
    std::vector<std::int32_t> wrong;
    const auto count = static_cast<std::int32_t>(session_.ProcessedRows().size());
    for (const std::int32_t n : numbers) {
      // Rows are numbered from 1 for the user and from 0 for the session. With three processed
      // rows, ":undo 1 3 9" withdraws rows 0 and 2 and reports 9: a wrong number does not hold
      // back the right ones.
      if (n >= 1 && n <= count) {
        rows.push_back(n - 1);
      } else {
        wrong.push_back(n);
      }
    }
    if (!wrong.empty()) Refuse("Нет обработанного свидетельства с номером: " + Join(wrong));
    if (rows.empty()) {
      ShowPrompt();
      return false;
    }
    session_.Withdraw(rows);
    return true;
  }
  if (name == ":off" || name == ":on") {
    if (!needNumbers()) return false;
    const std::vector<std::int32_t> passed =
        name == ":off" ? session_.SwitchOffNumbers(numbers) : session_.SwitchOnNumbers(numbers);
    // The session hands back the numbers it passed over; they are reported together in one
    // refusal.
    if (!passed.empty()) {
      Refuse(std::string(name == ":off" ? "Нет активного свидетельства с номером: "
                                        : "Нет отключённого свидетельства с номером: ") +
             Join(passed));
    }
    ShowPrompt();
    return false;
  }
  Refuse("Неизвестная команда: " + std::string(name) + " (список команд: :help)");
  ShowPrompt();
  return false;
}

}  // namespace okb::cli
