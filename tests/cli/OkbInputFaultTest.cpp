// okb given files it cannot use: missing, folders, named pipes, devices,
// endless or over-long lines, a base that does not load, an output that is
// the input itself. Every case ends in a clear message and status, at once.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "OstrelKNBFile.h"
#include "ProgramRun.h"
#include "TestBases.h"
#include "ResultMatchers.h"

namespace okb {
namespace {

using test::MedicalBase;

// Each test builds a bad input or output path in a folder of its own, runs the okb program on it
// as a child process, and compares the exit status, the text on standard error and the files left
// behind. Most runs go through Okb, while those that need a redirected output or a memory limit
// start okb from /bin/sh. Status 1 marks a run that failed on its data or its output, and status 2
// an argument or output path refused. Several tests pass one bad file to many commands in a row,
// so inputs must survive each run and outputs are checked or removed between runs.
class OkbInputFaultTest : public ::testing::Test {
 protected:
  // Waits for okb to end, so whatever must feed it while it runs has to be started before this
  // call. The input text becomes its standard input, empty by default.
  test::TProgramRun Okb(const std::vector<std::string>& args, const std::string& input = "") {
    return test::RunProgram(OKB_PROGRAM, args, input);
  }
  // Only composes a path and creates nothing, which is why the tests also use it for files that
  // must be missing and for outputs still to be written.
  std::string PathOf(const std::string& name) const { return (folder_.Path() / name).string(); }
  // The name is fixed, and the test of outputs that are the input spells out the same
  // "medical.okb" by hand, so the two must change together.
  std::string Base() { return folder_.WriteBase("medical.okb", MedicalBase()); }
  std::string Bytes(const std::string& name, const std::string& bytes) { return folder_.WriteBytes(name, bytes); }
  // Uses EXPECT rather than ASSERT because a fatal assertion may stand only in a function that
  // returns void.
  std::string Fifo(const std::string& name) {
    const std::string path = PathOf(name);
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
  }
  // A file that cannot be opened gives an empty string, the same as an empty file, so compare the
  // result with known content.
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // GoogleTest makes a new fixture for each test, so files of one test are never seen by another.
  test::TTempFolder folder_;
};

// Writes text into the named pipe once a reader opens it; gives up after a
// while when none comes, so that a failing program cannot hang the test.
class TFifoFeeder {
 public:
  // The thread starts in the initializer list and owns copies of both strings, so the caller's
  // strings may go away before it ends.
  TFifoFeeder(std::string path, std::string text)
      : thread_([path = std::move(path), text = std::move(text)] {
          // The steady clock is not moved by changes of the system time, so the wait stays at 20
          // seconds.
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
          int fd = -1;
          while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
            // A non-blocking open for writing fails on a pipe that has no reader yet, so the loop
            // can look at the deadline between attempts; a blocking open would wait with no end.
            // O_CLOEXEC keeps the write end out of programs started meanwhile, which would
            // otherwise hold the pipe open and hide its end from the reader.
            fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
          // With no reader there is nothing to write, and the test learns of it from the result of
          // okb. Otherwise the pipe is set back to blocking, so that a long text waits for room
          // instead of being cut short.
          if (fd < 0) return;
          ::fcntl(fd, F_SETFL, 0);
          (void)!::write(fd, text.data(), text.size());
          ::close(fd);
        }) {}
  // A std::thread destroyed while joinable ends the whole process, so the join is required. If okb
  // never opens the pipe, this is where the test waits out the rest of the 20 seconds.
  ~TFifoFeeder() { thread_.join(); }

 private:
  std::thread thread_;
};

// Four kinds of path times five commands give 20 runs, and all must print the same text whichever
// command meets the fault.
TEST_F(OkbInputFaultTest, UnreadableBaseReadsTheSameInEveryCommand) {
  // A valid password file, so that protect has only the base to complain of.
  const std::string edit = Bytes("edit.txt", "правка\n");
  const std::string folder = PathOf("folder.okb");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // Nobody writes to this pipe, so a plain blocking open for reading would hang; the expected
  // refusal has to come from looking at the kind of file first.
  const std::string fifo = Fifo("pipe.okb");
  struct Kind {
    std::string path;
    std::string reason;
  } kinds[] = {
      {PathOf("missing.okb"), "файл не найден"},
      {folder, "это папка, а не файл"},
      {fifo, "это именованный канал, а не обычный файл"},
      {"/dev/zero", "это устройство, а не обычный файл"},
  };
  for (const Kind& k : kinds) {
    // The path goes into the message just as it was given. For the folder the line reads (код 100,
    // файл «…/folder.okb»: это папка, а не файл).
    const std::string line = "(код 100, файл «" + k.path + "»: " + k.reason + ")\n";
    const std::vector<std::vector<std::string>> commands = {
        {"check", k.path},
        {"info", k.path},
        {"consult", k.path},
        {"protect", k.path, PathOf("out.okb"), "--edit-password-file", edit},
        {"unprotect", k.path, PathOf("out.okb")},
    };
    for (const std::vector<std::string>& args : commands) {
      SCOPED_TRACE(args[0] + " " + k.path);
      // The :quit lets a consultation end at once should it start after all, so a failure shows as
      // a wrong status and not as a long run.
      const test::TProgramRun run = Okb(args, ":quit\n");
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "Ошибка при открытии файла базы знаний\n" + line);
    }
  }
}

TEST_F(OkbInputFaultTest, AFileLargerThanAnyBaseIsNamedSo) {
  // Sparse: no disk space is taken, and no memory is asked for.
  const std::string huge = PathOf("huge.okb");
  // One assertion covers both calls: when open fails it returns -1, and close(-1) fails too.
  ASSERT_EQ(::close(::open(huge.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)), 0);
  // 5 GiB is 5368709120 bytes, past the limit of 4294967296 named in the message. The LL is needed
  // because 5 << 30 does not fit in an int.
  ASSERT_EQ(::truncate(huge.c_str(), 5LL << 30), 0);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"check", huge}, {"info", huge}, {"consult", huge}, {"unprotect", huge, PathOf("out.okb")}}) {
    SCOPED_TRACE(args[0]);
    const test::TProgramRun run = Okb(args, ":quit\n");
    EXPECT_EQ(run.status, 1);
    // The size has a code of its own, 101, apart from the 100 of files that cannot be opened as a
    // base.
    EXPECT_EQ(run.err, "Ошибка при открытии файла базы знаний\n(код 101, файл «" + huge +
                           "»: файл больше 4 ГиБ, а база знаний не бывает больше)\n");
  }
}

TEST_F(OkbInputFaultTest, CodeOneIsExplainedWithTheLikelyCause) {
  // The layout is right (description, empty line, evidence, empty line, outcome), so only the bare
  // line feeds and the encoding stand in the way.
  const std::string utf8 = "Описание\n\nQ\n\nH,0.5,0,0.9,0.2\n";
  struct Case {
    const char* name;
    std::string bytes;
    // Both flags say whether a hint must appear, and false means it must be absent. The last two
    // cases use CR LF and Latin letters, so blaming line ends or the encoding there would mislead
    // the user.
    bool lineFeedHint;
    bool utf8Hint;
  } cases[] = {
      {"Windows-1251, LF only", test::TTempFolder::ToCp1251(utf8), true, false},
      {"UTF-8, LF only", utf8, true, true},
      {"a tab in the description", "Base\tline\r\n\r\nQ\r\n\r\nH,0.5,0,0.9,0.2\r\n", false, false},
      {"no empty line after the description", "Base\r\nmore\r\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Bytes("code1.okb", c.bytes);
    for (const char* command : {"check", "info"}) {
      SCOPED_TRACE(command);
      const test::TProgramRun run = Okb({command, path});
      EXPECT_EQ(run.status, 1);
      // The search runs across the line break, so the explanation must follow directly after the
      // line with the code and the path.
      EXPECT_NE(run.err.find("(код 1, файл «" + path + "»)\nКод 1: не удалось прочитать описание"),
                std::string::npos)
          << run.err;
      // Comparing the two truth values checks presence and absence in one line: a missing hint and
      // a needless one both fail.
      EXPECT_EQ(run.err.find("(LF, как в Linux)") != std::string::npos, c.lineFeedHint) << run.err;
      EXPECT_EQ(run.err.find("в кодировке UTF-8") != std::string::npos, c.utf8Hint) << run.err;
    }
  }
}

TEST_F(OkbInputFaultTest, AnswersThatCannotBeReadEndWithStatusOne) {
  const std::string base = Base();
  const std::string folder = PathOf("answers");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // In the UTF-16 case the length 12 is passed because the text holds zero bytes, at which a plain
  // C string would stop. Its literal is split before each "5" that follows an escape, as the digit
  // would otherwise be read as part of that escape.
  struct Case {
    const char* name;
    // The path given to --answers, not the answers themselves; Bytes writes the file and returns
    // its path while the table is being built.
    std::string answers;
    std::string err;
    bool protocolWritten;  // the reading began, so the consultation so far is kept
  } cases[] = {
      {"missing", PathOf("none.txt"), "okb: не удалось прочитать файл ответов «" + PathOf("none.txt") +
                                          "»: файл не найден\n", false},
      {"folder", folder, "okb: не удалось прочитать файл ответов «" + folder + "»: это папка, а не файл\n", false},
      {"endless line", "/dev/zero",
       "okb: строка 1 (файл ответов «/dev/zero») длиннее 1048576 байт; чтение прекращено\n", true},
      {"over-long second line", Bytes("long.txt", "5\n" + std::string(3 << 20, '5') + "\n-5\n"),
       "okb: строка 2 (файл ответов «" + PathOf("long.txt") + "») длиннее 1048576 байт; чтение прекращено\n",
       true},
      // Notepad's "Юникод": "5", CR LF, "-5" in UTF-16LE after its byte-order mark.
      {"UTF-16", Bytes("utf16.txt", std::string("\xFF\xFE" "5\0\r\0\n\0-\0" "5\0", 12)),
       "okb: файл ответов «" + PathOf("utf16.txt") + "» записан в кодировке UTF-16; сохраните его в UTF-8\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One protocol name serves all cases, so the file is removed before each run; a protocol left
    // by an earlier case would pass for one written now.
    const std::string protocol = PathOf("out.log");
    ::unlink(protocol.c_str());
    const test::TProgramRun run = Okb({"consult", base, "--answers", c.answers, "--protocol", protocol});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    // A path that cannot be opened is refused before the consultation and leaves no protocol,
    // while a fault met during reading still leaves one.
    EXPECT_EQ(::access(protocol.c_str(), F_OK) == 0, c.protocolWritten);
  }
  // 2097152 spaces are over the limit of 1048576 although they hold no answer, so the length is
  // bounded before the content matters. Standard input has no path, and the message names it in
  // words.
  const test::TProgramRun longFromPipe =
      Okb({"consult", base, "--answers", "-"}, std::string(2 << 20, ' ') + "\n");
  EXPECT_EQ(longFromPipe.status, 1);
  EXPECT_NE(longFromPipe.err.find("(стандартный ввод) длиннее 1048576 байт"), std::string::npos) << longFromPipe.err;
}

// A pipe is refused as a base but accepted for answers and passwords, which are read from start to
// end only once.
TEST_F(OkbInputFaultTest, AnswersAndPasswordsThroughNamedPipesStillWork) {
  const std::string plain = Base();
  const std::string edit = Bytes("edit.txt", "правка\n");
  const std::string secured = PathOf("secured.okb");
  // The same file sets both passwords, so the text fed later as the read password is «правка» as
  // well.
  ASSERT_EQ(Okb({"protect", plain, secured, "--edit-password-file", edit, "--read-password-file", edit}).status, 0);
  const std::string answers = Fifo("answers.fifo");
  const std::string password = Fifo("password.fifo");
  // Both feeders must exist before the run, since Okb returns only when the program has ended.
  // Each has its own thread, so it does not matter which pipe okb opens first.
  TFifoFeeder answersFeeder(answers, "2.5\n-5\n");
  // Ends in CR LF while the file used for protecting ended in LF; the passwords match only if the
  // line end is no part of them.
  TFifoFeeder passwordFeeder(password, "правка\r\n");
  const test::TProgramRun run = Okb({"consult", secured, "--answers", answers, "--read-password-file", password});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("   1) КУ (2.5) Болит ли горло?\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("   2) КУ (-5) Есть ли кашель?\n"), std::string::npos) << run.out;
}

TEST_F(OkbInputFaultTest, PasswordFilesAreBoundedAndTheirFaultsNamed) {
  const std::string plain = Base();
  const std::string folder = PathOf("folder.txt");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  // Starts with the closing quotation mark, because each case puts its own path directly before
  // it.
  const std::string kTooLong = "» длиннее 1024 байт: это не пароль";
  // Together with the run after the loop the cases fix the limit from both sides: 1025 bytes are
  // refused and 1024 accepted, each followed by CR LF that does not count. /dev/zero never gives a
  // line end, so reading has to stop by count.
  struct Case {
    const char* name;
    std::string file;
    std::string err;
  } cases[] = {
      {"endless", "/dev/zero", "okb: первая строка файла пароля «/dev/zero" + kTooLong + "\n"},
      {"one line of 3 MB", Bytes("long.txt", std::string(3 << 20, 'p')),
       "okb: первая строка файла пароля «" + PathOf("long.txt") + kTooLong + "\n"},
      {"one byte over", Bytes("over.txt", std::string(1025, 'p') + "\r\n"),
       "okb: первая строка файла пароля «" + PathOf("over.txt") + kTooLong + "\n"},
      {"missing", PathOf("none.txt"),
       "okb: не удалось прочитать файл пароля «" + PathOf("none.txt") + "»: файл не найден\n"},
      {"folder", folder, "okb: не удалось прочитать файл пароля «" + folder + "»: это папка, а не файл\n"},
      {"Windows-1251, not UTF-8", Bytes("cp1251.txt", "\xEF\xE0\xF0\xEE\xEB\xFC\n"),
       "okb: пароль записан не в кодировке UTF-8 (файл «" + PathOf("cp1251.txt") + "»)\n"},
      // Worded as the windows word it.
      {"a sign Windows-1251 has not", Bytes("sign.txt", "пароль\u2603\n"),
       "okb: Пароль содержит символ, который нельзя записать в кодировке Windows-1251.\n"
       "Используйте русские или латинские буквы, цифры и знаки препинания. (файл «" +
           PathOf("sign.txt") + "»)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TProgramRun run = Okb({"protect", plain, PathOf("x.okb"), "--edit-password-file", c.file});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    // A refused password must leave no output at all. This holds for each case only because none
    // of the earlier ones created x.okb.
    EXPECT_NE(::access(PathOf("x.okb").c_str(), F_OK), 0);
  }
  // Has to come after the loop: it succeeds and creates x.okb, which would break the check there
  // that the file is absent.
  const test::TProgramRun longest = Okb({"protect", plain, PathOf("x.okb"), "--edit-password-file",
                                         Bytes("longest.txt", std::string(1024, 'p') + "\r\n")});
  EXPECT_EQ(longest.status, 0) << longest.err;
}

TEST_F(OkbInputFaultTest, ProtectChecksTheBaseFirst) {
  const std::string edit = Bytes("edit.txt", "правка\n");
  const std::string out = PathOf("out.okb");
  // A base whose text does not load, plain and protected (its text is
  // checked after decoding).
  const std::string badText = "Base\r\n\r\nQ\r\n\r\nH,1.5,0,0.9,0.2\r\n";
  const std::string plain = Bytes("bad.okb", badText);
  const std::string secured = PathOf("bad-secured.okb");
  {
    // Built with the file class directly, as okb protect refuses this text without --force. The
    // block ends the object's life before okb reads the file.
    TOstrelKNBFile file;
    file.SetMode(3);
    file.SetContent(badText.data(), static_cast<std::uint32_t>(badText.size()));
    // The class is given the password in Windows-1251, while edit.txt holds it in UTF-8; okb has
    // to convert the latter for the two to match.
    file.SetEditPassword(test::TTempFolder::ToCp1251("правка").c_str());
    file.Save(secured.c_str());
    ASSERT_THAT(file.ErrorCode(), okb::test::IsResult(okb::kOk));
  }
  for (const std::string& source : {plain, secured}) {
    SCOPED_TRACE(source);
    ::unlink(out.c_str());
    // For the protected source the one password file does two jobs, opening the source and
    // protecting the output.
    const test::TProgramRun refused = Okb({"protect", source, out, "--edit-password-file", edit});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Синтаксическая ошибка в файле базы знаний\n(5 строка, 3 столбец)\nПричина: "),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("не загружается и не записана"), std::string::npos) << refused.err;
    EXPECT_NE(::access(out.c_str(), F_OK), 0) << "a base that does not load was written";

    // Differs from the refused run only by --force, so the change of status from 1 to 0 is owed to
    // that option. The warning must still be printed.
    const test::TProgramRun forced = Okb({"protect", source, out, "--edit-password-file", edit, "--force"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(forced.err.find("записывается всё же (--force)"), std::string::npos) << forced.err;
    // Forcing writes the base but does not mend it: the output fails its check just as the source
    // would.
    EXPECT_EQ(Okb({"check", out}).status, 1);
  }
}

TEST_F(OkbInputFaultTest, OutputThatIsTheInputIsRefused) {
  const std::string base = Base();
  // Taken before any run, as the reference for finding the base untouched after each of them.
  const std::string original = ReadAll(base);
  const std::string answers = Bytes("answers.txt", ":quit\n");
  const std::string edit = Bytes("edit.txt", "правка\n");
  // A hard link has another name and no trace of the first one, so comparing paths cannot reveal
  // it; the files themselves have to be compared.
  const std::string hardLink = PathOf("hard.okb");
  const std::string symbolicLink = PathOf("soft.okb");
  ASSERT_EQ(::link(base.c_str(), hardLink.c_str()), 0);
  ASSERT_EQ(::symlink(base.c_str(), symbolicLink.c_str()), 0);
  // Joining paths does not remove the ".", so this is a different string that leads to the same
  // file.
  const std::string otherSpelling = (folder_.Path() / "." / "medical.okb").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {
      {"protocol over the base", {"consult", base, "--answers", answers, "--protocol", otherSpelling}},
      {"protocol over a hard link", {"consult", base, "--answers", answers, "--protocol", hardLink}},
      {"protocol over a symbolic link", {"consult", symbolicLink, "--answers", answers, "--protocol", base}},
      {"protocol over the answers", {"consult", base, "--answers", answers, "--protocol", answers}},
      {"protect over itself", {"protect", base, otherSpelling, "--edit-password-file", edit}},
      {"unprotect over a hard link", {"unprotect", base, hardLink}},
      {"protect over its edit password", {"protect", base, edit, "--edit-password-file", edit}},
      {"unprotect over its edit password", {"unprotect", base, edit, "--edit-password-file", edit}},
      {"protocol over the read password", {"consult", base, "--answers", answers, "--protocol", edit,
                                           "--read-password-file", edit}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TProgramRun run = Okb(c.args);
    // Status 2, as for a wrong command line: the clash is found from the arguments before anything
    // is written.
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("Справка: okb " + c.args[0] + " --help"), std::string::npos) << run.err;
    // All three inputs are compared after every case, whichever was aimed at, since the next cases
    // use them again.
    EXPECT_EQ(ReadAll(base), original);
    EXPECT_EQ(ReadAll(answers), ":quit\n");
    EXPECT_EQ(ReadAll(edit), "правка\n");
  }
  // A new file, or another existing one, is written as before.
  EXPECT_EQ(Okb({"consult", base, "--answers", answers, "--protocol", PathOf("new.log")}).status, 0);
  // Run twice on purpose: the first run creates copy.okb and the second replaces it, so an
  // existing output that is not an input is accepted.
  EXPECT_EQ(Okb({"unprotect", base, PathOf("copy.okb")}).status, 0);
  EXPECT_EQ(Okb({"unprotect", base, PathOf("copy.okb")}).status, 0);
}

TEST_F(OkbInputFaultTest, OutputsThatAreNoRegularFilesAreRefused) {
  // A written file is renamed over its name: a pipe, a socket or a device
  // there would be replaced by a regular file (for the superuser, even
  // /dev/null). Such an output is refused and the node stays as it was.
  const std::string base = Base();
  const std::string edit = Bytes("edit.txt", "правка\n");
  const std::string fifo = Fifo("out.fifo");
  // A link to the pipe, to see that okb looks through the link when it judges the output and yet
  // leaves the link in place.
  const std::string linkToFifo = PathOf("out-link");
  ASSERT_EQ(::symlink(fifo.c_str(), linkToFifo.c_str()), 0);
  const std::string socketPath = PathOf("out.sock");
  const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address holds a short fixed array, and strcpy also writes the final zero, so the path must
  // be strictly shorter than it.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  // It is bind that creates the node in the folder. The node stays there whether or not the
  // descriptor is open.
  ASSERT_EQ(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  struct Output {
    std::string path;
    std::string reason;
    mode_t kind;  // what lstat must still find
  } outputs[] = {
      {fifo, "это именованный канал, а не обычный файл", S_IFIFO},
      {linkToFifo, "это именованный канал, а не обычный файл", S_IFLNK},
      {socketPath, "это сокет, а не обычный файл", S_IFSOCK},
  };
  for (const Output& o : outputs) {
    const std::vector<std::vector<std::string>> commands = {
        {"consult", base, "--answers", "-", "--protocol", o.path},
        {"protect", base, o.path, "--edit-password-file", edit},
        {"unprotect", base, o.path},
    };
    for (const std::vector<std::string>& args : commands) {
      SCOPED_TRACE(args[0] + " " + o.path);
      const test::TProgramRun run = Okb(args, ":quit\n");
      EXPECT_EQ(run.status, 2);
      // The message carries the path as the user gave it: for the link that is out-link, though
      // the reason describes the pipe behind it.
      EXPECT_NE(run.err.find("«" + o.path + "»: " + o.reason + "; okb записывает только обычные файлы\n"),
                std::string::npos)
          << run.err;
      struct stat info;
      // With lstat the link is reported as a link; stat would follow it to the pipe and miss a
      // link that had been replaced.
      ASSERT_EQ(::lstat(o.path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & S_IFMT, o.kind);
    }
  }
  ::close(socketFd);
}

TEST_F(OkbInputFaultTest, AStandardOutputThatFailsEndsWithStatusOne) {
  const std::string base = Base();
  struct Case {
    // Shell text that sends standard output either to /dev/full, where every write fails for lack
    // of space, or nowhere at all, with the descriptor closed.
    std::string redirection;
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {">/dev/full", {"check", base}, "на диске нет места"},
      {">/dev/full", {"lint", base}, "на диске нет места"},
      {">/dev/full", {"info", base}, "на диске нет места"},
      {">/dev/full", {"consult", base, "--answers", "-"}, "на диске нет места"},
      {">/dev/full", {"--help"}, "на диске нет места"},
      {">&-", {"check", base}, "вывод закрыт"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.redirection + " " + c.args[0]);
    // The shell takes the first word after the command text as $0, here the okb program, and the
    // rest as "$@". The exec puts okb in the shell's place, so the status and messages are its
    // own. The redirection is left unquoted, otherwise it would become an argument.
    std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" " + c.redirection, OKB_PROGRAM};
    shell.insert(shell.end(), c.args.begin(), c.args.end());
    const test::TProgramRun run = test::RunProgram("/bin/sh", shell, ":quit\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "okb: не удалось записать стандартный вывод: " + c.reason + "; вывод неполон\n");
  }
}

TEST_F(OkbInputFaultTest, NonFiniteScalesAreRefused) {
  const std::string base = Base();
  // The list mixes spellings of not-a-number and infinity with 1e39, which is finite as written
  // but beyond the largest float, about 3.4e38.
  for (const char* scale : {"--scale=nan,5", "--scale=inf,5", "--scale=-5,infinity", "--scale=-inf,inf",
                            "--scale=NAN,NAN", "--scale=-5,1e39"}) {
    SCOPED_TRACE(scale);
    const test::TProgramRun run = Okb({"consult", base, scale}, ":quit\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--scale ждёт два числа через запятую"), std::string::npos) << run.err;
  }
  // Ends a float holds, but too near or too far for a scale: refused rather
  // than changed behind the user's back (or every answer taken as «не знаю»).
  for (const char* scale : {"--scale=0,1e-40", "--scale=7,7.000001", "--scale=3e38,-3e38", "--scale=-2e38,2e38"}) {
    // Near 7 neighbouring floats lie about 0.0000005 apart, so 7 and 7.000001 are only about two
    // steps from each other. From -2e38 to 2e38 the distance is 4e38, more than a float can hold,
    // although both ends fit.
    SCOPED_TRACE(scale);
    const test::TProgramRun run = Okb({"consult", base, scale}, "5\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("концы шкалы --scale должны отстоять друг от друга"), std::string::npos) << run.err;
  }
  // The accepted side of the bound: the distance is 2e38, which a float still holds.
  EXPECT_EQ(Okb({"consult", base, "--scale=-1e38,1e38"}, "5\n").status, 0);
}

// Under an address-space limit (the shell's ulimit -v, in KiB), as a
// smaller machine would be. The sanitizers reserve more than any such limit
// for themselves, so these runs are left to the plain builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressLimitsWork = false;
#else
// A constant rather than a conditional around the tests, so they are compiled in every build and
// reported as skipped where limits do not work.
constexpr bool kAddressLimitsWork = true;
#endif

// The limit is set in the shell and inherited by okb through exec. Because of the && okb does not
// run at all if the limit cannot be set, so a run without a limit cannot pass for one with it.
test::TProgramRun OkbWithin(long kibibytes, const std::vector<std::string>& args, const std::string& input = "") {
  std::vector<std::string> shell = {"-c", "ulimit -v " + std::to_string(kibibytes) + " && exec \"$0\" \"$@\"",
                                    OKB_PROGRAM};
  shell.insert(shell.end(), args.begin(), args.end());
  return test::RunProgram("/bin/sh", shell, input);
}

TEST_F(OkbInputFaultTest, AHugeFileOfZerosIsRefusedByItsFirstBytes) {
  if (!kAddressLimitsWork) GTEST_SKIP() << "address-space limits do not work under the sanitizers";
  // Sparse: 3 GiB of zeros that take no disk. Read whole, they would not fit
  // in the limit, and the fault would read as a shortage of memory.
  const std::string zeros = PathOf("zeros.okb");
  ASSERT_EQ(::close(::open(zeros.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600)), 0);
  // 3 GiB stays under the 4 GiB bound, so the size alone does not refuse the file and its content
  // has to be looked at.
  ASSERT_EQ(::truncate(zeros.c_str(), 3LL << 30), 0);
  const std::string edit = Bytes("edit.txt", "правка\n");
  // A valid table of cases, so that batch too can fail only on the base.
  const std::string cases = Bytes("c.csv", "case,0\nx,5\n");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"check", zeros}, {"lint", zeros}, {"info", zeros}, {"consult", zeros},
           {"protect", zeros, PathOf("out.okb"), "--edit-password-file", edit}, {"unprotect", zeros, PathOf("out.okb")},
           {"batch", zeros, cases}}) {
    SCOPED_TRACE(args[0]);
    // 512 * 1024 KiB is 512 MiB, a sixth of the file, so a command that read it whole could not
    // reach code 200.
    const test::TProgramRun run = OkbWithin(512 * 1024, args, ":quit\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("(код 200, файл «" + zeros + "»"), std::string::npos) << run.err;
  }
}

TEST_F(OkbInputFaultTest, MemoryRunningOutIsAMessageNotAnAbort) {
  if (!kAddressLimitsWork) GTEST_SKIP() << "address-space limits do not work under the sanitizers";
  const std::string base = Base();
  std::string text = "case,0,1,2\n";
  // The 400000 rows come to just under 6 MB, small beside the limit of 96 MiB; it is the work on
  // them that has to run out of memory.
  for (int k = 0; k < 400000; ++k) text += "c" + std::to_string(k) + ",5,-5,1\n";
  const std::string cases = Bytes("many.csv", text);
  const test::TProgramRun run = OkbWithin(96 * 1024, {"batch", base, cases});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("okb: "), std::string::npos) << run.err;
  // Only the stem of the word is searched for, so any case ending in the message will do.
  EXPECT_NE(run.err.find("памят"), std::string::npos) << run.err;
}

TEST_F(OkbInputFaultTest, ThreadsTheSystemCannotStartAreRunByTheFirst) {
  if (!kAddressLimitsWork) GTEST_SKIP() << "address-space limits do not work under the sanitizers";
  const std::string base = Base();
  // Enough cases for 300 threads, whose stacks alone would pass the limit.
  std::string text = "case,0\n";
  // 300 * 256 is 76800, the number of cases the summary must show at the end of this test.
  for (int k = 0; k < 300 * 256; ++k) text += "c" + std::to_string(k) + ",5\n";
  const std::string cases = Bytes("threads.csv", text);
  const test::TProgramRun run = OkbWithin(1024 * 1024, {"batch", base, cases, "--threads", "300"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Every case is counted and none refused, so the work meant for threads that did not start was
  // still done.
  EXPECT_NE(run.out.find("Итого: случаев 76800, отвергнуто 0"), std::string::npos);
}

}  // namespace
}  // namespace okb
