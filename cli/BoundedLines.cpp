#include "BoundedLines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace okb::cli {

namespace {

constexpr std::size_t kBlock = 64 * 1024;

}  // namespace

TBoundedLineReader::TBoundedLineReader(int fd, std::size_t maxLength)
    : fd_(fd), maxLength_(maxLength), buffer_(kBlock) {}

TBoundedLineReader::~TBoundedLineReader() {
  // What was read may be private (a case, a script of answers): it does not
  // go back to the heap readable.
  std::fill(buffer_.begin(), buffer_.end(), '\0');
}

bool TBoundedLineReader::Fill() {
  if (begin_ == end_) begin_ = end_ = 0;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error_ = errno;
      return false;
    }
    if (got == 0) atEnd_ = true;
    end_ += static_cast<std::size_t>(got);
    return true;
  }
}

TLineRead TBoundedLineReader::Next(std::string& line) {
  line.clear();
  if (stopped_ != TLineRead::Line) return stopped_;
  ++lineNumber_;
  auto stop = [&](TLineRead why) {
    stopped_ = why;
    line.clear();
    return why;
  };
  for (;;) {
    const char* from = buffer_.data() + begin_;
    const auto* lineFeed = static_cast<const char*>(std::memchr(from, '\n', end_ - begin_));
    const std::size_t take = lineFeed ? static_cast<std::size_t>(lineFeed - from) : end_ - begin_;
    // A CR that may still be followed by its LF counts against the bound
    // only once it is known not to end the line.
    const char last = take > 0 ? from[take - 1] : (line.empty() ? '\0' : line.back());
    const std::size_t counted = line.size() + take - (lineFeed && last == '\r' ? 1 : 0);
    if (counted > maxLength_ + (lineFeed ? 0 : 1)) return stop(TLineRead::TooLong);
    line.append(from, take);
    begin_ += take;
    if (lineFeed) {
      ++begin_;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return TLineRead::Line;
    }
    if (atEnd_) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > maxLength_) return stop(TLineRead::TooLong);
      return line.empty() ? stop(TLineRead::End) : TLineRead::Line;
    }
    if (!Fill()) return stop(TLineRead::Failed);
  }
}

}  // namespace okb::cli
