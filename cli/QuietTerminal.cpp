#include "QuietTerminal.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

namespace okb::cli {

namespace {

// What the handler needs: only plain data, written before the handlers are
// installed and read by them. A handler is handed the signal's number and
// nothing else, so whatever it reads lives at namespace scope (an atomic
// pointer to an object of main's would be one such variable too); only a
// signal read from a descriptor in the typing loop would do without.
int gTerminal = -1;
termios gSaved{};
termios gQuiet{};

constexpr int kEnding[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
struct sigaction gFormer[std::size(kEnding) + 1];  // the last for SIGTSTP

void Restore() { ::tcsetattr(gTerminal, TCSANOW, &gSaved); }

// Only async-signal-safe calls.
void OnEnding(int signal) {
  Restore();
  // Ended by the signal itself, so that the caller sees how the program ended.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  ::sigemptyset(&plain.sa_mask);
  ::sigaction(signal, &plain, nullptr);
  ::raise(signal);  // delivered once this handler returns
}

void OnStop(int) {
  const int saved = errno;
  Restore();
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  ::sigemptyset(&plain.sa_mask);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &plain, &ours);
  sigset_t stop;
  ::sigemptyset(&stop);
  ::sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);  // stops here until continued
  ::sigaction(SIGTSTP, &ours, nullptr);
  ::tcsetattr(gTerminal, TCSANOW, &gQuiet);
  errno = saved;
}

}  // namespace

TQuietTerminal::TQuietTerminal(int fd) {
  if (::tcgetattr(fd, &gSaved) != 0) return;
  gTerminal = fd;
  gQuiet = gSaved;
  gQuiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  gQuiet.c_lflag |= ECHONL;
  struct sigaction handler {};
  ::sigemptyset(&handler.sa_mask);
  for (const int s : kEnding) ::sigaddset(&handler.sa_mask, s);
  ::sigaddset(&handler.sa_mask, SIGTSTP);
  for (std::size_t i = 0; i < std::size(kEnding); ++i) {
    handler.sa_handler = OnEnding;
    ::sigaction(kEnding[i], nullptr, &gFormer[i]);
    // A signal the caller ignores (nohup, a background job) stays ignored.
    if (gFormer[i].sa_handler != SIG_IGN) ::sigaction(kEnding[i], &handler, nullptr);
  }
  handler.sa_handler = OnStop;
  ::sigaction(SIGTSTP, nullptr, &gFormer[std::size(kEnding)]);
  if (gFormer[std::size(kEnding)].sa_handler != SIG_IGN) ::sigaction(SIGTSTP, &handler, nullptr);
  ::tcsetattr(fd, TCSAFLUSH, &gQuiet);
  quiet_ = true;
}

TQuietTerminal::~TQuietTerminal() {
  if (!quiet_) return;
  ::tcsetattr(gTerminal, TCSAFLUSH, &gSaved);
  for (std::size_t i = 0; i < std::size(kEnding); ++i) ::sigaction(kEnding[i], &gFormer[i], nullptr);
  ::sigaction(SIGTSTP, &gFormer[std::size(kEnding)], nullptr);
  gTerminal = -1;
}

}  // namespace okb::cli
