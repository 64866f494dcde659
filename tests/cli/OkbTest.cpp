// Runs the built okb program on small bases and checks what it prints, the
// files it writes and its exit status.
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Cp1251.h"
#include "TestBases.h"

// Starts the okb program with its three standard streams tied to files in a temporary folder,
// waits for it to end, and compares what it printed, what it wrote and how it exited. Okb does
// this for every test and returns the result as a TRun, so each step of a test sees the finished
// files of the step before. Tests on protected bases depend on that order, as they protect a base,
// open it and turn it back. Refused data or a refused answer gives status 1, and a wrong command
// line gives status 2.
extern char** environ;

namespace okb {
namespace {

using test::MedicalBase;

// The -1 remains only when the program could not be started, and no test expects that value.
struct TRun {
  int status = -1;
  std::string out;
  std::string err;
};

// A missing file reads as an empty string, so a test that needs content has to check for it.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class OkbTest : public ::testing::Test {
 protected:
  // Runs okb with the arguments, standard input from the text.
  TRun Okb(const std::vector<std::string>& args, const std::string& input = "") {
    // Standard input is a file even when the text is empty, so okb meets its end instead of
    // waiting. The names stdin.txt, stdout.txt and stderr.txt are reused by each run and should
    // not be used by tests.
    const std::string in = folder_.WriteBytes("stdin.txt", input);
    const std::string out = (folder_.Path() / "stdout.txt").string();
    const std::string err = (folder_.Path() / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    // O_TRUNC matters because the file remains from the run before: a shorter output would
    // otherwise keep the tail of the longer one.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The first argument is by custom the program's own name, so the arguments of the test follow
    // it.
    std::vector<std::string> all = {OKB_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of all, so that vector must not change or go away until
    // the program has been started.
    for (std::string& a : all) argv.push_back(a.data());
    // The list handed to a new program ends with a null pointer; it carries no count.
    argv.push_back(nullptr);
    TRun run;
    pid_t pid = 0;
    // A session of its own: no terminal to ask a password on, even when the
    // tests run in one.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // Returns an error number and not -1, so zero is the only sign of success. The child receives
    // the environment of the tests.
    const int spawned = posix_spawn(&pid, OKB_PROGRAM, &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned == 0) {
      int status = 0;
      waitpid(pid, &status, 0);
      // A death by signal is told apart from an exit in the way shells do it: an abort, signal 6,
      // gives 134, which no test takes for an ordinary status.
      run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    // The outputs are read only after waitpid, when the program has ended and nothing more can be
    // written to them.
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
  }
  std::string Base(const std::string& name, const std::vector<std::string>& lines) {
    return folder_.WriteBase(name, lines);
  }
  // The bytes are written as given, which lets tests choose line ends, byte-order marks and broken
  // content for themselves.
  std::string Text(const std::string& name, const std::string& utf8) {
    return folder_.WriteBytes(name, utf8);
  }
  std::string PathOf(const std::string& name) const { return (folder_.Path() / name).string(); }

  test::TTempFolder folder_;
};

// ---- check ----

TEST_F(OkbTest, CheckOfACleanBaseCountsEveryEvidence) {
  const TRun run = Okb({"check", Base("medical.okb", MedicalBase())});
  EXPECT_EQ(run.status, 0);
  // All 5 evidences are counted here, whereas the protocol of a consultation on the same base
  // speaks of 3, those that can be set by an answer.
  EXPECT_EQ(run.out, "Ошибки не обнаружены\n\nВсего свидетельств: 5\nВозможных исходов: 3\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(OkbTest, CheckReportsEachFaultWithItsPosition) {
  // In the decimal comma case "0,5" splits into a prior of 0 and a reference to evidence 5, which
  // is why the fault is reported as a missing evidence in column 5 and the hint about the point is
  // added.
  struct Case {
    const char* name;
    // The tab case shows that a position may be the start of a field: the tab is the 16th
    // character, but column 13 is where its field "0.2" begins.
    std::vector<std::string> lines;
    std::string err;
  } cases[] = {
      {"reference",
       {"Sample base", "", "First question", "Second question", "", "H1,0.3,0,0.9,0.2,1,0.7,0.4",
        "H2,0.5,2,0.4,0.3"},
       "В правиле вывода ссылка на несуществующее свидетельство\n(7 строка, 8 столбец)\n"
       "Причина: свидетельства с номером «2» нет: номера от 0 до 1\n"},
      {"prior", {"", "Q", "", "H,1.5,0,0.9,0.2"},
       "Синтаксическая ошибка\n(4 строка, 3 столбец)\nПричина: априорная вероятность должна быть числом от 0 "
       "до 1 (дробная часть через точку), а стоит «1.5»\n"},
      {"empty-last", {"", "Q", "", "H,0.5,0,0.9,0.2", ""},
       "Синтаксическая ошибка\n(5 строка, 1 столбец)\nПричина: пустая строка среди исходов или после "
       "последнего: в разделе исходов пустых строк быть не должно\n"},
      {"no-outcomes", {"", "Q", ""},
       "Синтаксическая ошибка\n(4 строка, 1 столбец)\nПричина: после свидетельств и пустой строки ожидался "
       "хотя бы один исход, а текст кончился\n"},
      {"decimal comma", {"", "Q", "", "H,0,5,0,0.9,0.2"},
       "В правиле вывода ссылка на несуществующее свидетельство\n(4 строка, 5 столбец)\nПричина: свидетельства "
       "с номером «5» нет: номера от 0 до 0; если «0,5» — дробное число, пишите точку: «0.5»\n"},
      {"tab at the end of a line", {"", "Q", "", "H,0.5,0,0.9,0.2\t", "G,0.5,0,0.9,0.2"},
       "Синтаксическая ошибка\n(4 строка, 13 столбец)\nПричина: в строке исхода управляющий знак (код 9): "
       "табуляция, перевод строки без возврата каретки или другой; строка должна кончаться парой CR LF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case name becomes the file name, so it must be unique and free of slashes; blanks do no
    // harm, as no shell is involved.
    const TRun run = Okb({"check", Base(std::string(c.name) + ".okb", c.lines)});
    EXPECT_EQ(run.status, 1);
    // Nothing goes to standard output when the base is faulty, so a script cannot take part of a
    // report for success.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

TEST_F(OkbTest, CheckReportsOtherCodesAsTheConsultationProgram) {
  const TRun empty = Okb({"check", Text("empty.okb", "")});
  EXPECT_EQ(empty.status, 1);
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // message begins with the text.
  EXPECT_EQ(empty.err.rfind("Ошибка при открытии файла базы знаний:\nфайл имеет неправильный формат\n(код 200", 0), 0u)
      << empty.err;
  EXPECT_NE(empty.err.find("(код 200, файл «" + PathOf("empty.okb") + "»: файл пуст)\n"), std::string::npos) << empty.err;
  const TRun missing = Okb({"check", PathOf("missing.okb")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err.rfind("Ошибка при открытии файла базы знаний\n(код 100", 0), 0u) << missing.err;
  // Correct apart from bare line feeds, so it has to end in code 1 and not in a fault with a
  // position.
  const TRun unixLines = Okb({"check", Text("unix.okb", "Описание\n\nQ\n\nH,0.5,0,0.9,0.2\n")});
  EXPECT_EQ(unixLines.status, 1);
  EXPECT_NE(unixLines.err.find("(код 1,"), std::string::npos) << unixLines.err;
}

// ---- protected bases ----

TEST_F(OkbTest, ProtectedBaseWithAReadPassword) {
  const std::string plain = Base("medical.okb", MedicalBase());
  // One password file ends in LF and the other in CR LF, so both line ends are exercised in the
  // runs below.
  const std::string edit = Text("edit.txt", "правка\n");
  const std::string read = Text("read.txt", "чтение\r\n");
  const std::string wrong = Text("wrong.txt", "другой\n");
  const std::string secured = PathOf("secured.okb");

  const TRun protect = Okb({"protect", plain, secured, "--edit-password-file", edit,
                            "--read-password-file", read});
  ASSERT_EQ(protect.status, 0) << protect.err;
  // Shows that protecting changed the bytes, without which the comparison at the end of the test
  // would prove nothing.
  EXPECT_NE(ReadFile(secured), ReadFile(plain));

  const TRun check = Okb({"check", secured, "--read-password-file", read});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "Ошибки не обнаружены\n\nВсего свидетельств: 5\nВозможных исходов: 3\n");

  // The option is joined to its value by "=" here and separated by a blank elsewhere; both forms
  // must be accepted.
  const TRun info = Okb({"info", secured, "--read-password-file=" + read});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Форма: защищённый, с паролем на чтение\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Свидетельств: 5 (могут быть заданы: 3)\nИсходов: 3\nПравил вывода: 6\n"),
            std::string::npos)
      << info.out;

  // With no terminal to ask on, okb has to stop and name the option that supplies the password.
  const TRun noPassword = Okb({"check", secured});
  EXPECT_EQ(noPassword.status, 1);
  EXPECT_NE(noPassword.err.find("--read-password-file"), std::string::npos);

  const TRun wrongPassword = Okb({"check", secured, "--read-password-file", wrong});
  EXPECT_EQ(wrongPassword.status, 1);
  EXPECT_EQ(wrongPassword.err, "Неверный пароль\n");

  // Back to plain text: the very bytes we started from.
  const std::string back = PathOf("back.okb");
  const TRun noEdit = Okb({"unprotect", secured, back});
  EXPECT_EQ(noEdit.status, 1);
  // The read password is tried in place of the edit password and must not be enough to turn the
  // base into plain text.
  const TRun wrongEdit = Okb({"unprotect", secured, back, "--edit-password-file", read});
  EXPECT_EQ(wrongEdit.status, 1);
  // The edit password alone is enough here, even though the base has a read password as well.
  const TRun unprotect = Okb({"unprotect", secured, back, "--edit-password-file", edit});
  ASSERT_EQ(unprotect.status, 0) << unprotect.err;
  EXPECT_EQ(ReadFile(back), ReadFile(plain));
}

TEST_F(OkbTest, ProtectedBaseWithoutAReadPasswordOpensFreely) {
  const std::string plain = Base("medical.okb", MedicalBase());
  const std::string edit = Text("edit.txt", "правка\n");
  const std::string secured = PathOf("secured.okb");
  ASSERT_EQ(Okb({"protect", plain, secured, "--edit-password-file", edit}).status, 0);
  const TRun info = Okb({"info", secured});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("Форма: защищённый, без пароля на чтение\n"), std::string::npos);
  // Protecting a protected base again: its edit password is the same one.
  const std::string again = PathOf("again.okb");
  // One option serves twice, to open the protected source and to protect the result, so no
  // separate option is needed while the password stays the same.
  ASSERT_EQ(Okb({"protect", secured, again, "--edit-password-file", edit}).status, 0);
  EXPECT_EQ(Okb({"check", again}).status, 0);
  // A new password of its own: the refusal names the option for the old one.
  const std::string other = Text("other.txt", "другой\n");
  // Here the new password does not fit the source. The output exists from the step above, so only
  // the status and the message show the refusal.
  const TRun refused = Okb({"protect", secured, again, "--edit-password-file", other});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("--source-edit-password-file"), std::string::npos) << refused.err;
  EXPECT_EQ(Okb({"protect", secured, again, "--edit-password-file", other, "--source-edit-password-file", edit})
                .status,
            0);
}

TEST_F(OkbTest, PasswordFilesAreChecked) {
  const std::string plain = Base("medical.okb", MedicalBase());
  // The file exists but its first line is empty, and an empty password is refused just like a
  // missing file.
  const TRun empty = Okb({"protect", plain, PathOf("x.okb"), "--edit-password-file", Text("e.txt", "\n")});
  EXPECT_EQ(empty.status, 1);
  const TRun missing = Okb({"protect", plain, PathOf("x.okb"), "--edit-password-file", PathOf("none")});
  EXPECT_EQ(missing.status, 1);
  const TRun unrepresentable =
      Okb({"protect", plain, PathOf("x.okb"), "--edit-password-file", Text("u.txt", "пароль✓\n")});
  EXPECT_EQ(unrepresentable.status, 1);
  EXPECT_NE(unrepresentable.err.find("Windows-1251"), std::string::npos);
  // A byte-order mark, as editors on Windows write one, is no part of it.
  const std::string withMark = Text("mark.txt", "\xEF\xBB\xBFправка\r\n");
  ASSERT_EQ(Okb({"protect", plain, PathOf("marked.okb"), "--edit-password-file", withMark}).status, 0);
  // Opening with a file that has no mark proves that the mark was dropped when protecting; had it
  // been kept, the two passwords would differ.
  EXPECT_EQ(Okb({"unprotect", PathOf("marked.okb"), PathOf("back.okb"), "--edit-password-file",
                 Text("plain.txt", "правка\n")})
                .status,
            0);
  // Leaving the option out is a fault of the command line, hence status 2, while an unusable
  // password file gives 1.
  const TRun none = Okb({"protect", plain, PathOf("x.okb")});
  EXPECT_EQ(none.status, 2);
  // Checks all the refused runs above at once, since every one of them was given the same output
  // name.
  EXPECT_FALSE(std::ifstream(PathOf("x.okb")).good());
}

// ---- consult ----

TEST_F(OkbTest, UndoZeroIsRefusedAndTheRunSaysSo) {
  const std::string base = Base("medical.okb", MedicalBase());
  // The consultation goes on after the refused command: -5 answers the second question and the
  // empty line the third. The status still records that something was refused.
  const TRun run = Okb({"consult", base, "--answers", Text("answers.txt", "1\n:undo 0\n-5\n\n")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Нет обработанного свидетельства с номером: 0\n");
}

TEST_F(OkbTest, ScriptedConsultationWritesTheProtocol) {
  const std::string base = Base("medical.okb", MedicalBase());
  // The 7 is off the scale, so the second question stays open and takes -5. Then :undo 2 withdraws
  // that answer and 1 replaces it, and the empty line counts as 0 for the third question, which
  // gives the values 2.5, 1 and 0 in the protocol.
  const std::string answers = Text("answers.txt", "2.5\n7\n-5\n:undo 2\n1\n\n");
  const std::string protocol = PathOf("out.log");
  const TRun run = Okb({"consult", base, "--answers", answers, "--protocol", protocol});
  EXPECT_EQ(run.status, 1);  // the 7 was refused
  EXPECT_EQ(run.err, "Введено неверное значение\n");

  const std::string bytes = ReadFile(protocol);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
  std::vector<std::string> lines;
  // The protocol is written in Windows-1251, so it is converted before being compared with the
  // UTF-8 texts of this test.
  std::istringstream in(Cp1251ToUtf8(bytes));
  // getline cuts at the LF and leaves the CR in place, so each line must end with one. The check
  // for an empty line comes first because back() on an empty string is undefined.
  for (std::string line; std::getline(in, line);) {
    ASSERT_FALSE(line.empty()) << "a line without its CR";
    ASSERT_EQ(line.back(), '\r');
    line.pop_back();
    lines.push_back(line);
  }
  // The outcomes stay in the order shown and are not sorted by probability: 0.52727 stands between
  // two smaller values. The second entry is never compared.
  const std::vector<std::string> expected = {
      "Протокол консультации с Ostrel",
      "(date)",
      "",
      "-----------------------",
      "База знаний:",
      "Файл  \"medical.okb\"  (свидетельств: 3, исходов: 3)",
      "",
      "Учебная база",
      "для проверки консультации",
      "",
      "-----------------------",
      "Консультация завершена",
      "",
      "Обработанные свидетельства:",
      "   1) КУ (2.5) Болит ли горло?",
      "   2) КУ (1) Есть ли кашель?",
      "   3) КУ (0) Есть ли жар?",
      "",
      "-----------------------",
      "Результат консультации:",
      "  (0.30676)  Ангина",
      "  (0.52727)  Грипп",
      "  (0.47882)  Простуда",
  };
  // Must be fatal, because the loop below uses the index of one list in the other.
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i + 1);
    if (i == 1) {
      // The time changes with every run, so only its length and its first bracket are checked.
      EXPECT_EQ(lines[i].size(), 21u) << lines[i];  // "(YYYY-MM-DD HH:MM:SS)"
      EXPECT_EQ(lines[i].front(), '(');
      continue;
    }
    EXPECT_EQ(lines[i], expected[i]);
  }
}

TEST_F(OkbTest, ConsultationOnStandardInputWithOptions) {
  const std::string base = Base("medical.okb", MedicalBase());
  // With method p an answer is a probability, so 0.9 is echoed as P (0.90000) and not as a value
  // on the scale.
  const TRun run = Okb({"consult", base, "--method", "p", "--percent", "--trace", "--answers", "-"},
                       "0.9\n:results\n:quit\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Вводите вероятность истинности свидетельства (число от 0 до 1)\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("   1) P (0.90000) Болит ли горло?\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" %)  Ангина\n"), std::string::npos);
  // Leaving by :quit is a normal end with status 0, but the protocol has to say that the
  // consultation was not finished.
  EXPECT_NE(run.out.find("Консультация не была завершена\n"), std::string::npos);
}

TEST_F(OkbTest, ExplainPrintsTheLedgersAfterTheProtocol) {
  const std::string base = Base("medical.okb", MedicalBase());
  // The :why comes before any answer and leaves the question open, so the 5 after it still answers
  // the first question.
  const TRun run = Okb({"consult", base, "--explain", "--answers", "-"}, ":why\n5\n:quit\n");
  EXPECT_EQ(run.status, 0) << run.err;
  const std::size_t why = run.out.find("Почему этот вопрос?\n");
  const std::size_t protocol = run.out.find("Результат консультации:\n");
  const std::size_t ledger = run.out.find("Как получен результат?\nИсход: Ангина\n");
  // The three positions must rise in this order. A text that is missing gives the largest possible
  // position, which makes one of the two comparisons fail for the first and second text; the
  // search for the total below catches a missing third.
  EXPECT_LT(why, protocol);
  EXPECT_LT(protocol, ledger) << run.out;
  EXPECT_NE(run.out.find("Итог: 0.51351 ", ledger), std::string::npos);
}

TEST_F(OkbTest, AnswersSavedWithAByteOrderMarkReadAsWithout) {
  const std::string base = Base("medical.okb", MedicalBase());
  // The literal is split after the mark because "2" would otherwise be read as one more digit of
  // the escape; the colon of the other string is no such digit.
  for (const char* answers : {"\xEF\xBB\xBF" "2,5\r\n-5\r\n", "\xEF\xBB\xBF:quit\n"}) {
    // Skips the three bytes of the mark, so the trace shows only readable text.
    SCOPED_TRACE(answers + 3);
    const TRun run = Okb({"consult", base, "--answers", Text("bom.txt", answers)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
  }
  const TRun run = Okb({"consult", base, "--answers", "-"}, "\xEF\xBB\xBF" "2,5\n");
  // The answer was typed with a decimal comma and is shown with a point, so both are understood on
  // input.
  EXPECT_NE(run.out.find("   1) КУ (2.5) Болит ли горло?\n"), std::string::npos) << run.out;
}

TEST_F(OkbTest, ConsultationOnAnotherScale) {
  const std::string base = Base("medical.okb", MedicalBase());
  // 7.5 lies outside the usual scale, where 7 is refused, so its acceptance shows that the option
  // took effect.
  const TRun run = Okb({"consult", base, "--scale=0,10"}, "7.5\n:quit\n");
  EXPECT_EQ(run.status, 0) << run.err;
  // The middle of the scale is worked out from its ends: for 0 and 10 the answer «Не знаю» is 5.
  EXPECT_NE(run.out.find("0 (Нет) ... 5 (Не знаю) ... 10 (Да)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("   1) КУ (7.5) Болит ли горло?\n"), std::string::npos) << run.out;
}

TEST_F(OkbTest, ProtocolThatCannotBeWrittenFails) {
  const std::string base = Base("medical.okb", MedicalBase());
  // A folder that exists but takes no new file, even from the superuser.
  const TRun run = Okb({"consult", base, "--protocol", "/proc/self/out.log"}, ":quit\n");
  // Here the failure appears only when the protocol is written, after the consultation, and so
  // gives status 1; the missing folder below gives 2.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("не удалось записать протокол"), std::string::npos) << run.err;
  // A missing folder is named at once, before the consultation.
  const TRun early = Okb({"consult", base, "--protocol", PathOf("no/such/folder/out.log")}, ":quit\n");
  EXPECT_EQ(early.status, 2);
  // An empty standard output shows that no question was asked before the refusal.
  EXPECT_EQ(early.out, "");
  EXPECT_NE(early.err.find("folder» не найдена; файл записать некуда"), std::string::npos) << early.err;
}

// ---- usage ----

TEST_F(OkbTest, UsageErrorsAndHelp) {
  const std::string base = Base("medical.okb", MedicalBase());
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{}, 2},
      {{"frobnicate"}, 2},
      {{"check"}, 2},
      {{"check", base, "--bogus"}, 2},
      {{"consult", base, "--method", "x"}, 2},
      {{"consult", base, "--scale=1"}, 2},
      {{"consult", base, "--answers"}, 2},
      {{"--help"}, 0},
      {{"consult", "--help"}, 0},
      {{"protect", "--help"}, 0},
      {{"help", "lint"}, 0},
      {{"help", "frobnicate"}, 2},
      {{"--version"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
    const TRun run = Okb(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Requested help goes to standard output and a usage error to standard error, and neither may
    // be silent.
    EXPECT_FALSE((c.status == 0 ? run.out : run.err).empty());
  }
  EXPECT_EQ(Okb({"--version"}).out, "okb 2.0.0\n");
}

// Every case must be refused, because a server that did start would keep running and the wait in
// Okb has no time limit.
TEST_F(OkbTest, ServeRefusesWhatItCannotServeBeforeListening) {
  const std::string car = std::string(OKB_SOURCE_DIR) + "/examples/car.okb";
  const std::string protectedCar = std::string(OKB_SOURCE_DIR) + "/examples/car-protected.okb";
  // A copy of a good base, so that the only fault is the blank in its name, which serve would use
  // in an address.
  const std::string spaced = Text("a b.okb", ReadFile(car));
  const std::string wrong = Text("wrong.txt", "не тот пароль\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    // Any fragment of the expected message. The empty one, used for the wrong password, is found
    // in every text, so there the status and the silent standard output decide.
    const char* message;
  };
  // Faults visible in the arguments give status 2, and those found on opening a base or binding
  // the address give 1. Port "80x" begins with a valid number, so the whole text has to be
  // checked.
  const Case cases[] = {
      {{"serve"}, 2, "хотя бы одной базы"},
      {{"serve", car, "--port", "70000"}, 2, "--port"},
      {{"serve", car, "--port", "80x"}, 2, "--port"},
      {{"serve", car, "--request-time-limit", "0"}, 2, "--request-time-limit"},
      {{"serve", spaced}, 2, "не годится для адреса"},
      {{"serve", car, car}, 2, "две базы с одним именем"},
      {{"serve", PathOf("missing.okb")}, 1, "missing.okb"},
      {{"serve", protectedCar}, 1, "--read-password-file"},
      {{"serve", protectedCar, "--read-password-file", wrong}, 1, ""},
      {{"serve", car, "--bind", "not-an-address"}, 1, "not-an-address"},
      {{"serve", car, "--unknown"}, 2, "--unknown"},
  };
  for (const Case& c : cases) {
    // The trace takes up to two arguments after the command, and the check on the size keeps the
    // case of a bare "serve" from reading past the end.
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] + " " + (c.args.size() > 2 ? c.args[2] : "") : "serve");
    const TRun run = Okb(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
  }
}

}  // namespace
}  // namespace okb
