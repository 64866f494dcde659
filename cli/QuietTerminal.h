// The terminal's echo turned off while a password is typed, and turned on
// again however the typing ends: by the line end, or by a signal (Ctrl+C,
// Ctrl+\, a hang-up, kill) that ends the program there. Otherwise a shell
// that does not restore the terminal itself would go on without echo. Ctrl+Z
// gives the echo back while the program is stopped and takes it again on
// resuming.
#pragma once

#include <termios.h>

namespace okb::cli {

class TQuietTerminal {
 public:
  // Turns the echo of terminal fd off (the line end still shows); nothing
  // happens when fd is no terminal. One at a time in a process.
  explicit TQuietTerminal(int fd);
  // Gives the terminal its former mode and the signals their former handling.
  ~TQuietTerminal();
  TQuietTerminal(const TQuietTerminal&) = delete;
  TQuietTerminal& operator=(const TQuietTerminal&) = delete;

  bool Quiet() const { return quiet_; }

 private:
  bool quiet_ = false;
};

}  // namespace okb::cli
