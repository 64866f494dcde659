// Passwords for okb: never from the command line itself, only from the first
// line of a file or typed at a terminal without echo. Every copy is wiped
// when it is dropped.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

namespace okb::cli {

// A password in Windows-1251; wiped when replaced or destroyed.
class TSecret {
 public:
  TSecret() = default;
  TSecret(const TSecret&) = delete;
  TSecret& operator=(const TSecret&) = delete;
  ~TSecret() { Clear(); }

  void Clear();
  // Takes the bytes of text and wipes text.
  void Take(std::string& text);
  bool Empty() const { return value_.empty(); }
  const char* CStr() const { return value_.c_str(); }

 private:
  std::string value_;
};

// The longest password okb takes, in bytes; a longer line is refused
// without being read further.
constexpr std::size_t kMaxPasswordLength = 1024;

// Reads the first line of file (UTF-8, its line end dropped) into secret, in
// Windows-1251. On failure returns false and sets error (UTF-8): the file
// cannot be read (and why), its first line is longer than
// kMaxPasswordLength, it is empty, not UTF-8, or it holds a character
// Windows-1251 lacks.
bool ReadPasswordFile(const std::string& file, TSecret& secret, std::string& error);

// True when a password can be typed: standard input is a terminal, or the
// process has a terminal (/dev/tty) while its input comes from a pipe.
bool CanPrompt();
// Shows prompt (UTF-8) on standard error and reads a line from standard input
// with echo off; when standard input is no terminal, shows the prompt on the
// process's terminal and reads the line there. False at the end of input
// (the user gave up; error empty), or for an empty line unless allowEmpty,
// for a line longer than kMaxPasswordLength, no terminal, or a text that
// cannot be held in Windows-1251 (error set then).
bool PromptPassword(const std::string& prompt, TSecret& secret, std::string& error,
                    bool allowEmpty = false);

}  // namespace okb::cli
