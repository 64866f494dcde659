// Passwords for okb: never from the command line itself, only from the first
// line of a file or typed at a terminal without echo. Every copy is wiped
// when it is dropped.
#pragma once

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

// Reads the first line of file (UTF-8, its line end dropped) into secret, in
// Windows-1251. On failure returns false and sets error (UTF-8): the file
// cannot be read, the line is empty, or it holds a character Windows-1251
// lacks.
bool ReadPasswordFile(const std::string& file, TSecret& secret, std::string& error);

// True when standard input is a terminal, so a password can be typed.
bool CanPrompt();
// Shows prompt (UTF-8) on standard error and reads a line from standard input
// with echo off. False at the end of input (the user gave up; error empty),
// or for an empty line unless allowEmpty, or when the text cannot be held in
// Windows-1251 (error set then).
bool PromptPassword(const std::string& prompt, TSecret& secret, std::string& error,
                    bool allowEmpty = false);

}  // namespace okb::cli
