// Passwords typed at a terminal: okb runs on a pseudo-terminal, the test
// types at its prompts, and nothing okb or the terminal shows holds a
// password (the echo is off while one is typed).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "FaultScene.h"
#include "OstrelKNBFile.h"
#include "ProtectedBase.h"
#include "ResultMatchers.h"
#include "TemporaryFolder.h"

namespace {

const std::string kEdit = "typed-edit-secret-4d1";
const std::string kRead = "typed-read-secret-9b7";

// A program on a pseudo-terminal and everything it shows there. With
// pipedInput its standard input is a pipe that gives that text instead, while
// the pseudo-terminal stays its terminal.
class TTerminal {
 public:
  // With ownJob the program runs as a shell's foreground job does: in a
  // process group of its own below the terminal's session leader, so that
  // a stop from the terminal stops it (a session leader's own group is
  // orphaned and the kernel drops stops sent there).
  explicit TTerminal(const std::vector<std::string>& args, const std::string* pipedInput = nullptr,
                     bool ownJob = false) {
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int input[2] = {-1, -1};
    if (pipedInput != nullptr && ::pipe(input) != 0) return;
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (pipedInput != nullptr) {
        ::dup2(input[0], 0);
        ::close(input[0]);
        ::close(input[1]);
      }
      if (ownJob) RunAsForegroundJob(argv.data());
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    if (pipedInput != nullptr) {
      ::close(input[0]);
      if (pid_ > 0) (void)!::write(input[1], pipedInput->data(), pipedInput->size());
      ::close(input[1]);
    }
  }
  ~TTerminal() {
    if (master_ >= 0) ::close(master_);
    if (pid_ > 0) Wait();
  }
  bool Started() const { return pid_ > 0; }

  // Reads until text has been shown (true) or the program ends (false).
  bool WaitFor(const std::string& text) {
    while (shown_.find(text, consumed_) == std::string::npos) {
      if (!ReadSome(5000)) return false;
    }
    consumed_ = shown_.find(text, consumed_) + text.size();
    return true;
  }
  // Types a line once the terminal's echo is off, as it is for a password.
  bool TypeSecretly(const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      termios mode{};
      if (::tcgetattr(master_, &mode) == 0 && (mode.c_lflag & ECHO) == 0) break;
      if (std::chrono::steady_clock::now() > deadline) return false;
      ::usleep(1000);
    }
    const std::string bytes = line + "\n";
    return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // Reads to the end and returns the exit status.
  int Finish() {
    while (ReadSome(5000)) {
    }
    return Wait();
  }
  const std::string& Shown() const { return shown_; }
  // Waits until the echo is off, as for a password, then sends signal.
  bool SignalWhileQuiet(int signal) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (EchoOn()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ::usleep(1000);
    }
    return ::kill(pid_, signal) == 0;
  }
  // Types Ctrl+Z once the echo is off, then waits until the echo is back
  // on, as it must be while the job is stopped.
  bool StopWhileQuiet() {
    if (!WaitForEcho(false)) return false;
    const char stop = 0x1a;
    return ::write(master_, &stop, 1) == 1 && WaitForEcho(true);
  }
  // Continues the stopped foreground job (the shell's fg).
  bool Continue() {
    const pid_t job = ::tcgetpgrp(master_);
    return job > 0 && ::kill(-job, SIGCONT) == 0;
  }
  bool EchoOn() const {
    termios mode{};
    return ::tcgetattr(master_, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
  }

 private:
  // In the session leader forkpty made: the program as a child in a group
  // of its own, given the terminal; this process ends as it ends.
  [[noreturn]] static void RunAsForegroundJob(char** argv) {
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      // Taking the terminal from a background group would stop it.
      ::signal(SIGTTOU, SIG_IGN);
      ::tcsetpgrp(0, ::getpid());
      ::signal(SIGTTOU, SIG_DFL);
      ::execv(argv[0], argv);
      ::_exit(127);
    }
    int status = 0;
    while (job > 0 && ::waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    ::_exit(job < 0 ? 127 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  bool WaitForEcho(bool on) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (EchoOn() != on) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ::usleep(1000);
    }
    return true;
  }
  bool ReadSome(int timeoutMs) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[1024];
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;  // EIO once the program has gone
    shown_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  int Wait() {
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) {
      pid_ = -1;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return status_;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  std::string shown_;
  std::size_t consumed_ = 0;
};

TEST(PromptSecretTest, TypedPasswordsAreNeverShown) {
  okb::test::TTemporaryFolder temporary;
  ASSERT_TRUE(temporary.Made());
  const std::string folder = temporary.Path().string();
  const std::string plain = folder + "/plain.okb";
  const std::string secured = folder + "/secured.okb";
  ASSERT_TRUE(okb::test::WriteBytes(plain, "Base\r\n\r\nQ\r\n\r\nH,0.5,0,0.9,0.1\r\n"));

  std::string shown;
  {
    TTerminal okb({OKB_PROGRAM, "protect", plain, secured});
    ASSERT_TRUE(okb.Started());
    ASSERT_TRUE(okb.WaitFor(": "));
    ASSERT_TRUE(okb.TypeSecretly(kEdit));
    ASSERT_TRUE(okb.WaitFor(": "));
    ASSERT_TRUE(okb.TypeSecretly(kEdit));
    ASSERT_TRUE(okb.WaitFor(": "));
    ASSERT_TRUE(okb.TypeSecretly(kRead));
    ASSERT_TRUE(okb.WaitFor(": "));
    ASSERT_TRUE(okb.TypeSecretly(kRead));
    EXPECT_EQ(okb.Finish(), 0) << okb.Shown();
    shown += okb.Shown();
  }
  {
    // A wrong password first: the prompt comes again.
    TTerminal okb({OKB_PROGRAM, "check", secured});
    ASSERT_TRUE(okb.Started());
    ASSERT_TRUE(okb.WaitFor(": "));
    ASSERT_TRUE(okb.TypeSecretly(kEdit));
    ASSERT_TRUE(okb.WaitFor(": "));
    ASSERT_TRUE(okb.TypeSecretly(kRead));
    EXPECT_EQ(okb.Finish(), 0) << okb.Shown();
    shown += okb.Shown();
  }
  EXPECT_EQ(shown.find(kEdit), std::string::npos) << shown;
  EXPECT_EQ(shown.find(kRead), std::string::npos) << shown;
  EXPECT_EQ(okb::test::ReadBytes(secured).find(kEdit), std::string::npos);
  EXPECT_EQ(okb::test::ReadBytes(secured).find(kRead), std::string::npos);

  TOstrelKNBFile file;
  file.SetMode(3);
  file.SetPurpose(2);
  file.Load(secured.c_str());
  ASSERT_THAT(file.ErrorCode(), okb::test::IsResult(okb::kEditPasswordNeeded));
  file.SetEditPassword(kEdit.c_str());
  file.Load(nullptr);
  EXPECT_THAT(file.ErrorCode(), okb::test::IsResult(okb::kOk)) << "the typed edit password protects the file";
}

// A prompt ended by a signal gives the terminal its echo back: a shell that
// does not restore the terminal itself would go on without one. The program
// still ends by the signal.
TEST(PromptSecretTest, SignalAtThePromptLeavesTheEchoOn) {
  okb::test::TTemporaryFolder temporary;
  ASSERT_TRUE(temporary.Made());
  const std::string folder = temporary.Path().string();
  const std::string secured = folder + "/secured.okb";
  ASSERT_TRUE(okb::test::WriteProtected(secured, "Base\r\n\r\nQ\r\n\r\nH,0.5,0,0.9,0.1\r\n", kEdit.c_str(), kRead.c_str()));
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    TTerminal okb({OKB_PROGRAM, "check", secured});
    ASSERT_TRUE(okb.Started());
    ASSERT_TRUE(okb.WaitFor("Пароль на чтение базы знаний: "));
    ASSERT_TRUE(okb.SignalWhileQuiet(signal));
    EXPECT_EQ(okb.Finish(), 128 + signal) << okb.Shown();
    EXPECT_TRUE(okb.EchoOn());
  }
}

// Ctrl+Z at the prompt: stopped, the terminal has its echo (the shell
// that takes over needs it); continued, the echo is off again and the
// password typed then is taken.
TEST(PromptSecretTest, StopAtThePromptGivesTheEchoBackUntilContinued) {
  okb::test::TTemporaryFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::string secured = folder.Path("secured.okb");
  ASSERT_TRUE(okb::test::WriteProtected(secured, "Base\r\n\r\nQ\r\n\r\nH,0.5,0,0.9,0.1\r\n", kEdit.c_str(), kRead.c_str()));
  TTerminal okb({OKB_PROGRAM, "check", secured}, nullptr, true);
  ASSERT_TRUE(okb.Started());
  ASSERT_TRUE(okb.WaitFor("Пароль на чтение базы знаний: "));
  ASSERT_TRUE(okb.StopWhileQuiet()) << "the echo stays off while stopped";
  ASSERT_TRUE(okb.Continue());
  ASSERT_TRUE(okb.TypeSecretly(kRead));
  EXPECT_EQ(okb.Finish(), 0) << okb.Shown();
  EXPECT_EQ(okb.Shown().find(kRead), std::string::npos) << okb.Shown();
}

// Answers through a pipe while a terminal exists: the password is asked on
// the terminal, and what comes through the pipe stays the answers.
TEST(PromptSecretTest, PasswordIsAskedOnTheTerminalWhenAnswersComeThroughAPipe) {
  okb::test::TTemporaryFolder temporary;
  ASSERT_TRUE(temporary.Made());
  const std::string folder = temporary.Path().string();
  const std::string secured = folder + "/secured.okb";
  ASSERT_TRUE(okb::test::WriteProtected(secured, "Base\r\n\r\nQ1\r\nQ2\r\n\r\nH1,0.5,0,0.9,0.1,1,0.8,0.3\r\n", kEdit.c_str(), kRead.c_str()));
  const std::string answers = "5\n-5\n";
  TTerminal okb({OKB_PROGRAM, "consult", secured, "--answers", "-"}, &answers);
  ASSERT_TRUE(okb.Started());
  ASSERT_TRUE(okb.WaitFor("Пароль на чтение базы знаний: "));
  ASSERT_TRUE(okb.TypeSecretly(kRead));
  EXPECT_EQ(okb.Finish(), 0) << okb.Shown();
  EXPECT_NE(okb.Shown().find("КУ (5) Q1"), std::string::npos) << okb.Shown();
  EXPECT_NE(okb.Shown().find("КУ (-5) Q2"), std::string::npos) << okb.Shown();
  EXPECT_EQ(okb.Shown().find(kRead), std::string::npos) << okb.Shown();
}

// Opening for editing runs the same loop as a consultation: a wrong edit
// password is told in the same words, and asked for again.
TEST(PromptSecretTest, AWrongEditPasswordIsToldAndAskedAgain) {
  okb::test::TTemporaryFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::string secured = folder.Path("secured.okb");
  const std::string text = "Base\r\n\r\nQ\r\n\r\nH,0.5,0,0.9,0.1\r\n";
  ASSERT_TRUE(okb::test::WriteProtected(secured, text, kEdit.c_str(), nullptr));
  const std::string prompt = "Пароль на редактирование файла «" + secured + "»: ";
  TTerminal okb({OKB_PROGRAM, "unprotect", secured, folder.Path("plain.okb")});
  ASSERT_TRUE(okb.Started());
  ASSERT_TRUE(okb.WaitFor(prompt));
  ASSERT_TRUE(okb.TypeSecretly(kRead));
  ASSERT_TRUE(okb.WaitFor("Неверный пароль"));
  ASSERT_TRUE(okb.WaitFor(prompt));
  ASSERT_TRUE(okb.TypeSecretly(kEdit));
  EXPECT_EQ(okb.Finish(), 0) << okb.Shown();
  EXPECT_EQ(okb::test::TTemporaryFolder::Read(folder.Path("plain.okb")), text);
}

}  // namespace
