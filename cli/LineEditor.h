// Answers typed at a terminal, read through GNU readline: the line can be
// edited (cursor keys, Ctrl+A and Ctrl+E, Ctrl+W...), earlier lines come back
// with the up arrow, and Tab completes the consultation's commands. Used only
// when a person types at a terminal; files and pipes are read as before.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "BoundedLines.h"

namespace okb::cli {

class TLineEditor {
 public:
  // The standard input and output are both terminals.
  static bool Usable();

  // maxLength bounds each line, as for a file of answers. Only one editor
  // may exist at a time (readline's state is the process's).
  explicit TLineEditor(std::size_t maxLength);
  ~TLineEditor();
  TLineEditor(const TLineEditor&) = delete;
  TLineEditor& operator=(const TLineEditor&) = delete;

  // Shows prompt (UTF-8) and reads one line: Line, End at Ctrl+D, or
  // TooLong for a line over the bound (line then empty; reading may go on).
  TLineRead Read(const std::string& prompt, std::string& line);

 private:
  std::size_t maxLength_;
  std::string savedCtype_;
};

// The commands that complete the word text (":u" gives ":undo"), in order.
std::vector<std::string> CompleteConsultCommand(const std::string& text);

}  // namespace okb::cli
