// Lines read from outside (a file, a pipe, a terminal) with a bound on each
// line, so that a file without line ends (/dev/zero, one line of 50 MB) is
// refused at once instead of filling the memory. Reads the descriptor in
// blocks as they come: a pipe or a terminal gives each line when it is there.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace okb::cli {

enum class TLineRead {
  Line,     // line holds the next line
  End,      // no more lines
  TooLong,  // the line goes on past the bound; nothing more is read
  Failed,   // the read failed; Error() gives its errno
};

class TBoundedLineReader {
 public:
  // Reads fd, which the caller keeps open for the reader's lifetime and
  // closes itself. maxLength bounds each line, its line end not counted.
  TBoundedLineReader(int fd, std::size_t maxLength);
  ~TBoundedLineReader();
  TBoundedLineReader(const TBoundedLineReader&) = delete;
  TBoundedLineReader& operator=(const TBoundedLineReader&) = delete;

  // The next line without its line end (LF, or CR LF); a last line without
  // one counts as a line. After End, TooLong or Failed every call gives the
  // same again.
  TLineRead Next(std::string& line);

  // The 1-based number of the line Next gave last (or stopped in).
  std::size_t LineNumber() const { return lineNumber_; }
  int Error() const { return error_; }
  std::size_t MaxLength() const { return maxLength_; }

 private:
  bool Fill();

  int fd_;
  std::size_t maxLength_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // unread bytes are buffer_[begin_, end_)
  std::size_t end_ = 0;
  std::size_t lineNumber_ = 0;
  int error_ = 0;
  TLineRead stopped_ = TLineRead::Line;  // End, TooLong or Failed once stopped
  bool atEnd_ = false;
};

}  // namespace okb::cli
