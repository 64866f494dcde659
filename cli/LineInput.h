// A file of lines named on the command line (answers, cases), or the
// standard input, read with a bound on every line; every fault is worded as
// for any other file okb reads (FileReasons.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "BoundedLines.h"

namespace okb::cli {

class TLineInput {
 public:
  // what names the kind of file in messages ("файл ответов"); maxLength
  // bounds each line. Reads the standard input until Open names a file.
  TLineInput(std::string what, std::size_t maxLength);
  ~TLineInput();
  TLineInput(const TLineInput&) = delete;
  TLineInput& operator=(const TLineInput&) = delete;

  // Opens path ("-": the standard input); a folder is refused at once.
  // False with the reason printed on standard error.
  bool Open(const std::string& path);
  // The next line, as TBoundedLineReader::Next gives it, without the UTF-8
  // byte-order mark a first line may begin with. A text in UTF-16 (its
  // byte-order mark first) is not read: Failed at once.
  TLineRead Next(std::string& line);
  // Prints why the reading stopped before the end (a line too long, a
  // failed read, UTF-16); true when it did.
  bool ReportFault() const;

 private:
  std::string what_;
  std::string path_;
  std::size_t maxLength_;
  int fd_;
  std::optional<TBoundedLineReader> reader_;
  TLineRead last_ = TLineRead::Line;
  bool utf16_ = false;
};

}  // namespace okb::cli
