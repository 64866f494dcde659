// okb lint and the UTF-8 notice of okb check and okb lint, run in this
// process with the output captured.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "InProcessOkb.h"
#include "Okb.h"
#include "OstrelKNBFile.h"
#include "TestBases.h"
#include "ResultMatchers.h"

namespace okb {
namespace {

using test::TRun;

TRun RunOkb(std::vector<std::string> args) { return test::RunOkbInProcess(std::move(args)); }

const std::vector<std::string> kFlawed = {
    "Описание", "", "Кашель?", "Жар?", "", "Простуда,0.3,0,0.5,0.5,1,0.8,0.2", "Простуда,0.4,1,0.7,0.3",
};

TEST(LintCommandTest, PrintsEachWarningWithItsPlaceAndExitsZero) {
  test::TTempFolder folder;
  const std::string file = folder.WriteBase("flawed.okb", kFlawed);
  const TRun run = RunOkb({"lint", file});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find(file + ":3:1: Свидетельство 0 используется только правилами"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(file + ":6:16: P(E|H) = P(E|не H) = 0.5"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(file + ":7:1: Исход «Простуда» уже есть в строке 6"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nОшибки не обнаружены. Всего свидетельств: 2, возможных исходов: 2, замечаний: 3\n"),
            std::string::npos)
      << run.out;
}

// A fault reads as the warnings do, so that an editor can jump to it; okb
// check keeps the consultation program's two lines.
TEST(LintCommandTest, AFaultReadsAsTheWarningsDo) {
  test::TTempFolder folder;
  std::vector<std::string> lines = kFlawed;
  lines.push_back("Ангина,0.2,5,0.9,0.1");
  const std::string file = folder.WriteBase("fault.okb", lines);
  const TRun lint = RunOkb({"lint", file});
  const TRun check = RunOkb({"check", file});
  EXPECT_EQ(lint.status, 1);
  // The loader's reason follows, after a colon here and on a line of its own there.
  const std::string reason = "свидетельства с номером «5» нет: номера от 0 до 1";
  EXPECT_EQ(lint.err, file + ":8:12: ошибка: В правиле вывода ссылка на несуществующее свидетельство: " + reason + "\n");
  EXPECT_EQ(check.err,
            "В правиле вывода ссылка на несуществующее свидетельство\n(8 строка, 12 столбец)\nПричина: " + reason + "\n");
  EXPECT_EQ(lint.out, "");
  lines.back() = "Ангина,0.2x";
  const std::string syntax = folder.WriteBase("syntax.okb", lines);
  EXPECT_EQ(RunOkb({"lint", syntax}).err,
            syntax + ":8:8: ошибка: Синтаксическая ошибка: после априорной вероятности ожидалась запятая и хотя бы "
                     "одно правило (номер свидетельства, P(E|H), P(E|не H)), а строка кончилась\n");
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(LintCommandTest, SeveralFilesAndRepeatedWarningsCapped) {
  test::TTempFolder folder;
  // 25 inert rules on one line.
  std::vector<std::string> lines = {"", ""};
  std::string outcome = "Исход,0.5";
  for (int k = 0; k < 25; ++k) {
    lines.insert(lines.begin() + 1 + k, "E" + std::to_string(k));
    outcome += "," + std::to_string(k) + ",0.5,0.5";
  }
  lines.push_back(outcome);
  const std::string noisy = folder.WriteBase("noisy.okb", lines);
  const std::string clean = folder.WriteBase("clean.okb", {"", "E", "", "H,0.5,0,0.9,0.1"});
  const std::string faulty = folder.WriteBase("faulty.okb", {"", "E", "", "H,0.5,3,0.9,0.1"});

  TRun run = RunOkb({"lint", noisy, clean, faulty});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(CountOf(run.out, "не меняет вероятность исхода"), 10u) << run.out;
  EXPECT_NE(run.out.find(noisy + ":" + std::to_string(lines.size()) + ":"), std::string::npos);
  // Both kinds, the inert rules and the evidences they alone name, are capped.
  EXPECT_EQ(CountOf(run.out, ": и ещё 15 таких замечаний, как выше, начиная с этого места (все покажет --all)\n"), 2u)
      << run.out;
  EXPECT_NE(run.out.find(noisy + ": Ошибки не обнаружены. Всего свидетельств: 25, возможных исходов: 1, замечаний: 50\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(clean + ": Ошибки не обнаружены. Всего свидетельств: 1, возможных исходов: 1, замечаний: 0\n"),
            std::string::npos);
  EXPECT_EQ(run.err, faulty + ":4:7: ошибка: В правиле вывода ссылка на несуществующее свидетельство: "
                              "свидетельства с номером «3» нет: номера от 0 до 0\n");

  run = RunOkb({"lint", "--all", noisy});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(CountOf(run.out, "не меняет вероятность исхода"), 25u);
  EXPECT_EQ(run.out.find("и ещё"), std::string::npos);
}

// The text comes back for the warnings however the file was read: from a
// protected container decoded for consultation, and from a plain file whose
// memory the loader gave back as it read.
TEST(LintCommandTest, WarningsOfProtectedAndGivenBackFiles) {
  test::TTempFolder folder;
  std::string text;
  for (const std::string& line : kFlawed) text += test::TTempFolder::ToCp1251(line) + "\r\n";
  TOstrelKNBFile target;
  target.SetMode(3);
  target.SetContent(text.data(), static_cast<std::uint32_t>(text.size()));
  target.SetEditPassword("edit");
  target.SetReadPassword("read");
  const std::string locked = (folder.Path() / "locked.okb").string();
  target.Save(locked.c_str());
  ASSERT_THAT(target.ErrorCode(), okb::test::IsResult(okb::kOk));
  const std::string password = folder.WriteBytes("read.txt", "read\n");
  const TRun run = RunOkb({"lint", locked, "--read-password-file", password});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(locked + ":7:1: Исход «Простуда»"), std::string::npos) << run.out;

  // Over a megabyte, so that the file is read as a large one.
  std::vector<std::string> large = kFlawed;
  for (int k = 0; k < 45000; ++k) large.push_back("Ангина " + std::to_string(k) + ",0.2,0,0.9,0.1");
  const std::string plain = folder.WriteBase("plain.okb", large);
  ASSERT_GT(std::filesystem::file_size(plain), std::uintmax_t{1} << 20);
  const TRun given = RunOkb({"lint", plain});
  EXPECT_NE(given.out.find(plain + ":7:1: Исход «Простуда»"), std::string::npos) << given.out;
}

TEST(LintCommandTest, Utf8TextIsNamedInsteadOfAGarbledFault) {
  test::TTempFolder folder;
  // A fault as well: the notice comes instead of it.
  const std::string file = folder.WriteBytes("utf8.okb", "Описание\r\n\r\nКашель?\r\n\r\nПростуда,0.3,4,0.9,0.1\r\n");
  for (const char* command : {"check", "lint"}) {
    SCOPED_TRACE(command);
    const TRun run = RunOkb({command, file});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("записан в кодировке UTF-8"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("несуществующее"), std::string::npos) << run.err;
  }
  // A fault that has no column (here: LF line ends) is reported after it.
  const std::string unix = folder.WriteBytes("unix.okb", "Описание\n\nКашель?\n\nПростуда,0.3,0,0.9,0.1\n");
  const TRun run = RunOkb({"check", unix});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("записан в кодировке UTF-8"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("(код 1,"), std::string::npos) << run.err;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Every command that reads a base names a UTF-8 text, and names it once:
// info and consult go on with the garbled base (status 0), check and lint
// refuse it; a fault of the loader after the notice does not name it again.
TEST(LintCommandTest, Utf8TextIsNamedOnceByEveryCommand) {
  test::TTempFolder folder;
  const std::string crlf = folder.WriteBytes("crlf.okb", "Описание\r\n\r\nКашель?\r\n\r\nПростуда,0.3,0,0.9,0.1\r\n");
  const std::string lf = folder.WriteBytes("lf.okb", "Описание\n\nКашель?\n\nПростуда,0.3,0,0.9,0.1\n");
  const std::string answers = folder.WriteBytes("answers.txt", "5\n");
  const std::string password = folder.WriteBytes("edit.txt", "edit\n");
  const std::string out = (folder.Path() / "out.okb").string();
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"check", crlf}, 1},
      {{"lint", crlf}, 1},
      {{"info", crlf}, 0},
      {{"consult", crlf, "--answers", answers}, 0},
      {{"check", lf}, 1},
      {{"lint", lf}, 1},
      {{"info", lf}, 1},
      {{"consult", lf, "--answers", answers}, 1},
      // protect writes what check passes: not a garbled text, unless forced.
      {{"protect", crlf, out, "--edit-password-file", password}, 1},
      {{"protect", lf, out, "--edit-password-file", password}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const TRun run = RunOkb(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(Count(run.err, "записан в кодировке UTF-8"), 1u) << run.err;
    if (c.args[1] == lf) {
      EXPECT_NE(run.err.find("(LF, как в Linux)"), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(out)) << "a garbled base was protected";
  }
  const TRun forced = RunOkb({"protect", crlf, out, "--edit-password-file", password, "--force"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(forced.err.find("написана в кодировке UTF-8; она записывается всё же (--force)"), std::string::npos) << forced.err;
  EXPECT_TRUE(std::filesystem::exists(out));
  // A base in Windows-1251 is not named.
  const std::string cp1251 = folder.WriteBase("cp1251.okb", kFlawed);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"info", cp1251}, {"consult", cp1251, "--answers", answers}}) {
    SCOPED_TRACE(args[0]);
    const TRun run = RunOkb(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("UTF-8"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace okb
