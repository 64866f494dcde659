// The terminal's echo turned off while a password is typed, and turned on
// again however the typing ends: by the line end, or by a signal (Ctrl+C,
// Ctrl+\, a hang-up, kill) that ends the program there. Otherwise a shell
// that does not restore the terminal itself would go on without echo. Ctrl+Z
// gives the echo back while the program is stopped and takes it again on
// resuming.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <termios.h>

namespace okb::cli {

class TQuietTerminal {
 public:
  // Turns the echo of terminal fd off (the line end still shows); nothing
  // happens when fd is no terminal. The signals above are held back from
  // here on and taken by Read instead, so the thread that types must be the
  // one that made this.
  explicit TQuietTerminal(int fd);
  // Gives the terminal its former mode and the signals their former handling.
  ~TQuietTerminal();
  TQuietTerminal(const TQuietTerminal&) = delete;
  TQuietTerminal& operator=(const TQuietTerminal&) = delete;

  bool Quiet() const { return quiet_; }

  // One byte from the terminal, as read(2) gives it. A signal that arrives
  // meanwhile is answered here: an ending one gives the echo back and ends
  // the program by that signal; Ctrl+Z gives it back while stopped.
  ssize_t Read(char& c);

 private:
  // Echo back on, the signal handled as if it had never been held back,
  // and the echo off again should the program go on (after a stop).
  void Deliver(int signal);

  int fd_;
  bool quiet_ = false;
  int signals_ = -1;  // signalfd of held, or -1
  termios saved_{};
  termios quietMode_{};
  sigset_t held_{};
  sigset_t formerMask_{};
};

}  // namespace okb::cli
