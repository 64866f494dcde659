// Passwords are wiped before their memory is given back: while a watch is
// on, every block handed to operator delete is searched for the passwords
// first (DeleteWatch.h). The commands of okb run
// in-process, so every copy made on the way (reading the password file,
// converting it, handing it to the container, hashing it) is seen. Under ASan
// the search stays within each block's own bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <pty.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <filesystem>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "DeleteWatch.h"
#include "Okb.h"
#include "OstrelKNBFile.h"
#include "Passwords.h"
#include "ResultMatchers.h"
#include "TemporaryFolder.h"

namespace {

// Longer than any short-string buffer, so every copy lives on the heap.
const char kEdit[] = "Edit-pass-7f3a9c21d4e8b605";
const char kRead[] = "Read-pass-c0ffee1234567890";

const std::vector<std::string> kSecrets = {kEdit, kRead};

// The watch of the commands under test.
struct TWatch : okb::test::TDeleteWatch {
  TWatch() : TDeleteWatch(kSecrets) {}
};

class SecretWipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temporary_.Made());
    folder_ = temporary_.Path().string();
    Write("edit.txt", std::string(kEdit) + "\n");
    Write("read.txt", std::string(kRead) + "\r\n");
    Write("plain.okb", "Base\r\n\r\nFirst\r\nSecond\r\n\r\nH1,0.5,0,0.9,0.1,1,0.8,0.3\r\nH2,0.4,1,0.2,0.7\r\n");
    Write("answers.txt", "5\n-5\n");
    // A password file whose line ends in a sign Windows-1251 lacks (a check
    // mark), and a folder given as a password file.
    Write("unrepresentable.txt", std::string(kEdit) + "\xE2\x9C\x93\n");
    ::mkdir(Path("folder.txt").c_str(), 0755);
  }
  okb::test::TTemporaryFolder temporary_;

  void Write(const char* name, const std::string& bytes) {
    std::FILE* out = std::fopen(Path(name).c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  std::string Path(const char* name) const { return folder_ + "/" + name; }

  // Runs okb in this process, its output thrown away.
  int Okb(std::vector<std::string> args) {
    args.insert(args.begin(), "okb");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    const int saved = ::dup(1);
    std::FILE* sink = std::fopen("/dev/null", "w");
    ::dup2(::fileno(sink), 1);
    int status;
    {
      TWatch watch;
      status = okb::cli::OkbMain(static_cast<int>(args.size()), argv.data());
    }
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    std::fclose(sink);
    return status;
  }

  std::string folder_;
};

TEST_F(SecretWipeTest, PasswordObjectsWipeEveryByteTheyHeld) {
  TWatch watch;
  {
    TPassword password;
    password.Assign(kEdit);
    password.Assign("short");  // the longer one's buffer is reused or given back
    password.Assign(kRead);
    password.Clear();
    const std::string& held = password.Value();
    EXPECT_EQ(memmem(held.data(), held.capacity(), kRead, std::strlen(kRead)), nullptr);
  }
  {
    okb::cli::TSecret secret;
    std::string text = kEdit;
    secret.Take(text);
    EXPECT_EQ(memmem(text.data(), text.capacity(), kEdit, std::strlen(kEdit)), nullptr) << "the source is wiped";
    std::string again = kRead;
    secret.Take(again);
  }
  EXPECT_EQ(okb::test::TDeleteWatch::Hits(), 0) << "a block of " << okb::test::TDeleteWatch::FirstHitSize() << " bytes held a password";
}

TEST_F(SecretWipeTest, ContainerSaveAndLoadGiveNoPasswordBack) {
  const std::string path = Path("direct.okb");
  {
    TWatch watch;
    {
      TOstrelKNBFile file;
      file.SetMode(3);
      file.SetContent("B\r\n\r\nQ\r\n\r\nH,0.5,0,0.9,0.1\r\n", 28);
      file.SetEditPassword(kEdit);
      file.SetReadPassword(kRead);
      file.Save(path.c_str());
      ASSERT_THAT(file.ErrorCode(), okb::test::IsResult(okb::kOk));
    }
    {
      TOstrelKNBFile file;
      file.SetMode(1);
      file.SetPurpose(1);
      file.Load(path.c_str());
      ASSERT_THAT(file.ErrorCode(), okb::test::IsResult(okb::kReadPasswordNeeded));
      file.SetReadPassword(kEdit);  // wrong
      file.Load(nullptr);
      ASSERT_THAT(file.ErrorCode(), okb::test::IsResult(okb::kWrongPassword));
      file.SetReadPassword(kRead);
      file.Load(nullptr);
      ASSERT_THAT(file.ErrorCode(), okb::test::IsResult(okb::kOk));
    }
    EXPECT_EQ(okb::test::TDeleteWatch::Hits(), 0) << "a block of " << okb::test::TDeleteWatch::FirstHitSize() << " bytes held a password";
  }
}

TEST_F(SecretWipeTest, OkbCommandsGiveNoPasswordBack) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"protect", {"protect", Path("plain.okb"), Path("p.okb"), "--edit-password-file", Path("edit.txt"),
                   "--read-password-file", Path("read.txt")}, 0},
      {"check", {"check", Path("p.okb"), "--read-password-file", Path("read.txt")}, 0},
      {"check, wrong password", {"check", Path("p.okb"), "--read-password-file", Path("edit.txt")}, 1},
      {"info", {"info", Path("p.okb"), "--read-password-file", Path("read.txt")}, 0},
      {"consult", {"consult", Path("p.okb"), "--answers", Path("answers.txt"), "--protocol", Path("out.log"),
                   "--read-password-file", Path("read.txt")}, 0},
      {"unprotect", {"unprotect", Path("p.okb"), Path("back.okb"), "--edit-password-file", Path("edit.txt")}, 0},
      {"protect, unrepresentable password", {"protect", Path("plain.okb"), Path("u.okb"), "--edit-password-file",
                                             Path("unrepresentable.txt")}, 1},
      {"protect, a folder as password file", {"protect", Path("plain.okb"), Path("u.okb"), "--edit-password-file",
                                              Path("folder.txt")}, 1},
      {"unprotect, wrong password", {"unprotect", Path("p.okb"), Path("x.okb"), "--edit-password-file",
                                     Path("read.txt")}, 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Okb(c.args), c.status);
    EXPECT_EQ(okb::test::TDeleteWatch::Hits(), 0) << "a block of " << okb::test::TDeleteWatch::FirstHitSize() << " bytes held a password when it was given back";
  }
}

// A password typed at a terminal: read with the standard input on a
// pseudo-terminal, in this process. Neither a freed block nor the standard
// input's own buffer (which lives as long as the process) may hold it
// afterwards; a long one must not leave copies as its string grows.
TEST_F(SecretWipeTest, TypedPasswordLeavesNoCopyInTheInputBuffers) {
  const std::string longPassword = std::string(kRead) + std::string(300, 'x');
  for (const std::string& typed : {std::string(kEdit), longPassword}) {
    SCOPED_TRACE(typed.size());
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const int savedStdin = ::dup(0);
    ::dup2(slave, 0);
    const std::string line = typed + "\n";  // given back only after the watch
    std::thread typist([master, &line] {
      // Types once the echo is off, as a person would after the prompt.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      for (;;) {
        termios mode{};
        if (::tcgetattr(master, &mode) == 0 && (mode.c_lflag & ECHO) == 0) break;
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      (void)!::write(master, line.data(), line.size());
    });
    okb::cli::TSecret secret;
    std::string error;
    bool got = false;
    {
      TWatch watch;
      got = okb::cli::PromptPassword("", secret, error);
    }
    typist.join();
    ::dup2(savedStdin, 0);
    ::close(savedStdin);
    ::close(slave);
    ::close(master);
    ASSERT_TRUE(got) << error;
    EXPECT_EQ(std::string(secret.CStr()), typed);
    EXPECT_EQ(okb::test::TDeleteWatch::Hits(), 0)
        << "a block of " << okb::test::TDeleteWatch::FirstHitSize() << " bytes held the typed password";
    const char* begin = stdin->_IO_buf_base;
    const char* end = stdin->_IO_buf_end;
    if (begin != nullptr && end > begin) {
      EXPECT_EQ(memmem(begin, static_cast<std::size_t>(end - begin), kEdit, std::strlen(kEdit)), nullptr)
          << "the standard input's buffer keeps the password";
      EXPECT_EQ(memmem(begin, static_cast<std::size_t>(end - begin), kRead, std::strlen(kRead)), nullptr)
          << "the standard input's buffer keeps the password";
    }
    std::clearerr(stdin);
  }
}

}  // namespace
