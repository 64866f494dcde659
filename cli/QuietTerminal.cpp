#include "QuietTerminal.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace okb::cli {

namespace {

constexpr int kHeld[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};

}  // namespace

TQuietTerminal::TQuietTerminal(int fd) : fd_(fd) {
  if (::tcgetattr(fd, &saved_) != 0) return;
  quietMode_ = saved_;
  quietMode_.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quietMode_.c_lflag |= ECHONL;
  // A signal the caller ignores (nohup, a background job) stays ignored:
  // held back it would be queued and answered.
  ::sigemptyset(&held_);
  for (const int s : kHeld) {
    struct sigaction former {};
    if (::sigaction(s, nullptr, &former) == 0 && former.sa_handler != SIG_IGN) ::sigaddset(&held_, s);
  }
  // Taken from a descriptor in the typing loop rather than by a handler, the
  // signals need no state outside this object.
  if (::pthread_sigmask(SIG_BLOCK, &held_, &formerMask_) != 0) return;
  signals_ = ::signalfd(-1, &held_, SFD_CLOEXEC);
  if (signals_ < 0) {
    ::pthread_sigmask(SIG_SETMASK, &formerMask_, nullptr);
    return;
  }
  ::tcsetattr(fd, TCSAFLUSH, &quietMode_);
  quiet_ = true;
}

TQuietTerminal::~TQuietTerminal() {
  if (!quiet_) return;
  ::tcsetattr(fd_, TCSAFLUSH, &saved_);
  ::close(signals_);
  // What arrived after the last read stays pending and is handled the
  // ordinary way once the mask is the caller's again.
  ::pthread_sigmask(SIG_SETMASK, &formerMask_, nullptr);
}

ssize_t TQuietTerminal::Read(char& c) {
  if (!quiet_) return ::read(fd_, &c, 1);
  for (;;) {
    pollfd ready[2] = {{fd_, POLLIN, 0}, {signals_, POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if ((ready[1].revents & POLLIN) != 0) {
      signalfd_siginfo info{};
      if (::read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        Deliver(static_cast<int>(info.ssi_signo));
      }
      continue;
    }
    if (ready[0].revents != 0) return ::read(fd_, &c, 1);
  }
}

void TQuietTerminal::Deliver(int signal) {
  ::tcsetattr(fd_, TCSANOW, &saved_);
  sigset_t one;
  ::sigemptyset(&one);
  ::sigaddset(&one, signal);
  // Raised while held it stays pending; let through it takes its ordinary
  // course (the end of the program, or a stop until continued).
  ::raise(signal);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::pthread_sigmask(SIG_BLOCK, &one, nullptr);
  ::tcsetattr(fd_, TCSAFLUSH, &quietMode_);
}

}  // namespace okb::cli
