#include "LineEditor.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <readline/history.h>
#include <readline/readline.h>

namespace okb::cli {

namespace {

// What the runner takes besides answers (ConsultRunner.h).
const char* const kCommands[] = {":undo", ":off",  ":on",    ":results", ":list", ":method", ":why",
                                 ":how",  ":whatif", ":reset", ":skip",    ":quit", ":help"};
// Enough to go back through a long consultation; kept in memory only, since
// answers may be private.
constexpr int kHistoryLines = 1000;

// The list readline takes, made at once rather than by a generator that
// would keep its place between calls: what to put in (the one match, or
// what all matches share), then the matches when there are several, then a
// null. Readline frees it and its strings.
char** MatchList(const std::vector<std::string>& matches) {
  if (matches.empty()) return nullptr;
  std::string shared = matches.front();
  for (const std::string& m : matches) {
    std::size_t k = 0;
    while (k < shared.size() && k < m.size() && shared[k] == m[k]) ++k;
    shared.resize(k);
  }
  const std::size_t listed = matches.size() == 1 ? 0 : matches.size();
  auto** list = static_cast<char**>(std::malloc((listed + 2) * sizeof(char*)));
  if (list == nullptr) return nullptr;
  list[0] = ::strdup(shared.c_str());
  for (std::size_t k = 0; k < listed; ++k) list[k + 1] = ::strdup(matches[k].c_str());
  list[listed + 1] = nullptr;
  return list;
}

char** CompleteLine(const char* text, int start, int end) {
  (void)end;
  // No file names: only a command, at the start of the line, completes.
  rl_attempted_completion_over = 1;
  if (start != 0) return nullptr;
  return MatchList(CompleteConsultCommand(text));
}

bool Utf8Ctype() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace

std::vector<std::string> CompleteConsultCommand(const std::string& text) {
  std::vector<std::string> out;
  for (const char* command : kCommands) {
    if (std::strncmp(command, text.c_str(), text.size()) == 0) out.emplace_back(command);
  }
  return out;
}

bool TLineEditor::Usable() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

TLineEditor::TLineEditor(std::size_t maxLength) : maxLength_(maxLength) {
  // Readline moves the cursor by characters: with the texts in UTF-8 it must
  // know them as such, whatever the environment's locale says. Only the
  // character classes change, and only while the editor exists.
  if (const char* current = std::setlocale(LC_CTYPE, nullptr)) savedCtype_ = current;
  if (std::setlocale(LC_CTYPE, "") == nullptr || !Utf8Ctype()) std::setlocale(LC_CTYPE, "C.UTF-8");
  rl_readline_name = "okb";
  rl_attempted_completion_function = CompleteLine;
  rl_completion_append_character = ' ';
  rl_outstream = stdout;
  rl_instream = stdin;
  using_history();
  stifle_history(kHistoryLines);
}

TLineEditor::~TLineEditor() {
  clear_history();
  rl_attempted_completion_function = nullptr;
  if (!savedCtype_.empty()) std::setlocale(LC_CTYPE, savedCtype_.c_str());
}

TLineRead TLineEditor::Read(const std::string& prompt, std::string& line) {
  line.clear();
  char* text = readline(prompt.c_str());
  if (text == nullptr) {
    // Ctrl+D: the end, on a line of its own.
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return TLineRead::End;
  }
  const std::size_t length = std::strlen(text);
  if (length > maxLength_) {
    std::free(text);
    return TLineRead::TooLong;
  }
  line.assign(text, length);
  std::free(text);
  if (!line.empty()) {
    const HIST_ENTRY* last = history_length > 0 ? history_get(history_base + history_length - 1) : nullptr;
    if (last == nullptr || line != last->line) add_history(line.c_str());
  }
  return TLineRead::Line;
}

}  // namespace okb::cli
