// The standard output written to its end: a failed write to it (a full disk,
// a closed output) is reported with its cause and the exit status 1, rather
// than lost after a status 0. Most of what a command prints reaches the file
// only when its buffer is flushed at the end.
#pragma once

#include <memory>

namespace okb::cli {

class TStandardOutput {
 public:
  // Watches every write through std::cout from here on; one in a process.
  TStandardOutput();
  // Gives std::cout its own buffer back.
  ~TStandardOutput();
  TStandardOutput(const TStandardOutput&) = delete;
  TStandardOutput& operator=(const TStandardOutput&) = delete;

  // Flushes the standard output. When that or an earlier write to it failed,
  // prints why to the standard error and returns 1; otherwise status.
  int Finish(int status);

 private:
  class TWatchedBuffer;
  std::unique_ptr<TWatchedBuffer> buffer_;
};

}  // namespace okb::cli
