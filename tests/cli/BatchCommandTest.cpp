// okb batch and okb consult --case, run in this process with their output
// caught.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "CaseCommands.h"
#include "InProcessOkb.h"
#include "Okb.h"
#include "TestBases.h"

namespace okb {
namespace {

using test::TRun;

TRun Okb(std::vector<std::string> args) { return test::RunOkbInProcess(std::move(args)); }

std::string Read(const std::string& path) { return test::ReadWhole(path); }

class BatchCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // After the title come the evidences, a blank line and the outcomes. An outcome line holds the
    // prior, the number of an evidence and the probabilities of a yes to it with and without the
    // outcome. H1 thus depends only on E0 and H2 only on E1.
    base_ = folder_.WriteBase("m.okb", {"Метрики", "", "E0", "E1", "", "H1,0.5,0,0.9,0.2", "H2,0.3,1,0.8,0.3"});
    cases_ = folder_.WriteBytes("c.csv", "case;№0;№1;outcome\nверный;5;-5;H1\nнеполный;4,5;;H2\n");
  }
  std::string Path(const std::string& name) const { return (folder_.Path() / name).string(); }

  test::TTempFolder folder_;
  std::string base_;
  std::string cases_;
};

TEST_F(BatchCommandTest, PrintsEveryCaseAndTheFiguresAndWritesReports) {
  TRun run = Okb({"batch", base_, cases_, "--report", Path("r.html")});
  EXPECT_EQ(run.status, 0) << run.err;
  // A full yes to E0 gives H1 0.5*0.9 / (0.5*0.9 + 0.5*0.2) = 0.45 / 0.55 = 0.81818.
  EXPECT_NE(run.out.find("1. верный (строка 2)\n   лучший исход: H1 0.81818 — верно; ответов: 2\n"), std::string::npos) << run.out;
  // The second case expects H2, but its only answer, 4.5 to E0, raises H1 and leaves H2 at its
  // prior of 0.3. One case of two is therefore right, and the mean number of answers is (2 + 1) /
  // 2 = 1.5.
  EXPECT_NE(run.out.find("Истинный исход первым: 1 из 2 (50.0 %)"), std::string::npos);
  EXPECT_NE(run.out.find("Ответов в среднем: 1.50"), std::string::npos);
  const std::string html = Read(Path("r.html"));
  // A search backwards from position 0 can match only at the start, so this tests a prefix without
  // scanning the page.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(html.find("<td>верный</td>"), std::string::npos);

  // The option is accepted with an equals sign as well as with a separate argument, and the ending
  // of the name selects the report's form.
  run = Okb({"batch", base_, cases_, "--report=" + Path("r.csv"), "--reliable", "0.8"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The report gives more digits than the screen. They part from 9/11 = 0.818181818 at the seventh
  // decimal, so this text also pins the rounding of the calculation.
  EXPECT_NE(Read(Path("r.csv")).find("верный,2,0,H1,0.818181753,1,H1,0.818181753,1,2,1,\r\n"), std::string::npos)
      << Read(Path("r.csv"));
}

TEST_F(BatchCommandTest, RulesAndTheComparisonOfEveryCombination) {
  // A decided stop names the rules and adds its own line; the seed's lines stay.
  TRun run = Okb({"batch", base_, cases_, "--stop", "decided", "--strategy", "information", "--no-settle"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Порядок вопросов: по ожидаемой информации; завершать консультацию: когда лидер определён; "
                         "фиксировать исходы у 0 и 1: нет\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Истинный исход первым: "), std::string::npos);
  EXPECT_NE(run.out.find("Ответов в среднем: "), std::string::npos);
  EXPECT_NE(run.out.find("Остановлено правилом: "), std::string::npos);
  // By default neither line appears.
  run = Okb({"batch", base_, cases_});
  EXPECT_EQ(run.out.find("Порядок вопросов"), std::string::npos);
  EXPECT_EQ(run.out.find("Остановлено правилом"), std::string::npos);

  run = Okb({"batch", base_, cases_, "--compare", "--report", Path("cmp.html")});
  EXPECT_EQ(run.status, 0) << run.err;
  // One line per order and stop, each once.
  std::vector<std::string> lines;
  // Cuts the output at each line feed. The condition stores the position found in end, and the
  // step moves just past it; text after the last line feed would be left out.
  for (std::size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(run.out.substr(at, end - at));
  }
  std::size_t rows = 0;
  for (const char* order : {"по значимости ", "по ожидаемой информации "}) {
    for (const char* stop : {" когда вопросы кончатся ", " когда лидер определён ", " когда исход достоверен "}) {
      // A row must begin with the order and contain the stop, so a heading that merely mentions
      // one of them is not counted. Two orders by three stops give the six rows expected below.
      rows += static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.rfind(order, 0) == 0 && line.find(stop) != std::string::npos;
      }));
    }
  }
  EXPECT_EQ(rows, 6u) << run.out;
  const std::string html = Read(Path("cmp.html"));
  EXPECT_NE(html.find("<svg"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("<polyline"), std::string::npos);
  run = Okb({"batch", base_, cases_, "--compare", "--report", Path("cmp.csv")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Read(Path("cmp.csv")).rfind("order,stop,cases,", 0), 0u);
}

TEST_F(BatchCommandTest, MissingUnknownUnderProbabilitiesSaysWhatItDoes) {
  // The same option has two outcomes. With --method p a missing evidence is answered 0.5, which
  // that method does not treat as "don't know", and the output has to say so. Without --method the
  // answer really is "don't know".
  TRun run = Okb({"batch", base_, cases_, "--missing", "unknown", "--method", "p"});
  EXPECT_NE(run.out.find("ответ 0.5, по методу вероятностей — не «не знаю»"), std::string::npos) << run.out;
  run = Okb({"batch", base_, cases_, "--missing", "unknown"});
  EXPECT_NE(run.out.find("Свидетельства, которых нет в случае: ответ «не знаю»;"), std::string::npos) << run.out;
}

TEST_F(BatchCommandTest, ExitStatusNamesRefusedCasesAndUsageFaults) {
  const std::string bad = folder_.WriteBytes("bad.csv", "case,0,outcome\nхороший,5,H1\nчужой,5,H9\n");
  TRun run = Okb({"batch", base_, bad});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("okb: случай «чужой» (строка 3) отвергнут: строка 3, столбец 3: исхода «H9» нет в базе знаний"),
            std::string::npos)
      << run.err;

  // A report is never written over a node or a password file: either would be lost.
  const std::string pipe = Path("pipe");
  // The pipe ends in .csv, and the password file below in .html, so that the check of the report's
  // ending lets them through and the later check of the target is the one that answers. Opening a
  // pipe for writing with no reader would also block the test.
  ASSERT_EQ(mkfifo((pipe + ".csv").c_str(), 0600), 0);
  const std::string password = folder_.WriteBytes("pw.html", "secret\n");
  const std::string folder = Path("folder");
  ASSERT_EQ(mkdir((folder + ".html").c_str(), 0700), 0);
  const std::string caseLink = Path("same-case.txt");
  // A hard link is the same file under an unrelated name, so comparing paths would not reveal it.
  // The --protocol row that uses it must still be refused as the --case file.
  ASSERT_EQ(link(cases_.c_str(), caseLink.c_str()), 0);
  const std::string casesBefore = Read(cases_);
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  // Status 2 marks a command that cannot be right as given, including a target that cannot be
  // written. Status 1 marks an input file that is missing. The message is only a part of the
  // expected error text, so the wording around it may change.
  const Case cases[] = {
      {{"batch", base_}, 2, "нужны имена файлов БАЗА и СЛУЧАИ"},
      {{"batch", base_, cases_, "--method", "x"}, 2, "--method принимает cf или p"},
      {{"batch", base_, cases_, "--missing", "all"}, 2, "--missing принимает skip или unknown"},
      {{"batch", base_, cases_, "--reliable", "1.5"}, 2, "--reliable ждёт вероятность"},
      {{"batch", base_, cases_, "--stop", "soon"}, 2, "--stop принимает end, decided или reliable"},
      {{"batch", base_, cases_, "--strategy", "x"}, 2, "--strategy принимает significance или information"},
      {{"batch", base_, cases_, "--compare", "--stop", "end"}, 2, "--stop и --strategy с ним не нужны"},
      {{"consult", base_, "--stop", "x"}, 2, "--stop принимает end, decided или reliable"},
      {{"batch", base_, cases_, "--report", Path("r.txt")}, 2, "--report пишет файл .csv или .html"},
      {{"batch", base_, cases_, "--report", cases_}, 2, "это файл базы или случаев"},
      {{"batch", base_, cases_, "--report", pipe + ".csv"}, 2, "это именованный канал, а не обычный файл"},
      {{"batch", base_, cases_, "--report", password, "--read-password-file", password}, 2, "это файл пароля"},
      {{"batch", base_, Path("none.csv")}, 1, "файл случаев"},
      {{"batch", Path("none.okb"), cases_}, 1, "none.okb"},
      {{"consult", base_, "--case", cases_}, 2, "2 случаев; выберите один параметром --row N"},
      {{"consult", base_, "--case", cases_, "--row", "9"}, 2, "нет случая в строке «9»"},
      {{"consult", base_, "--row", "2"}, 2, "--row выбирает случай для --case"},
      // Targets no save could use are named before the run, as usage faults.
      {{"batch", base_, cases_, "--report", folder + ".html"}, 2, "под этим именем находится папка"},
      {{"batch", base_, cases_, "--report", Path("none/r.csv")}, 2, "none» не найдена; отчёт записать некуда"},
      {{"consult", base_, "--protocol", folder + ".html"}, 2, "под этим именем находится папка"},
      {{"consult", base_, "--protocol", Path("none/p.txt")}, 2, "none» не найдена; файл записать некуда"},
      {{"protect", base_, folder + ".html", "--edit-password-file", password}, 2, "под этим именем находится папка"},
      {{"unprotect", base_, Path("none/b.okb")}, 2, "none» не найдена; файл записать некуда"},
      // The case file, also under another name, is an input as the answers are.
      {{"consult", base_, "--case", cases_, "--row", "2", "--protocol", caseLink}, 2, "тот же файл, что --case"},
      // Ends one as floats: the case file written back would not read.
      {{"batch", base_, cases_, "--scale=-1e-310,0"}, 2, "концы шкалы --scale должны различаться"},
      {{"batch", base_, cases_, "--scale=-5,1e39"}, 2, "--scale ждёт два числа"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    run = Okb(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  struct stat info {};
  // A save that put a new file in place of the pipe would leave a regular file under this name.
  // The type is therefore checked after all the commands have run, and so are the contents of the
  // password file and the case file.
  ASSERT_EQ(stat((pipe + ".csv").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  std::ifstream kept(password, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "secret\n");
  EXPECT_EQ(Read(cases_), casesBefore);
}

// As root, a link another user planted in a sticky shared folder would make
// every save replace the file it names: each command refuses it at once.
TEST_F(BatchCommandTest, LinksPlantedInASharedFolderAreRefusedBeforeTheRun) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser can make a link owned by another user";
  const std::string shared = Path("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  // The mode given to mkdir is reduced by the umask, so the write bits for everyone and the sticky
  // bit are set separately.
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string victim = folder_.WriteBytes("victim.txt", "root's own\n");
  const std::string edit = folder_.WriteBytes("edit.txt", "правка\n");
  for (const char* name : {"r.csv", "p.txt", "b.okb"}) {
    const std::string link = shared + "/" + name;
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    // lchown changes the owner of the link itself; chown would follow it and change the victim
    // file instead.
    ASSERT_EQ(lchown(link.c_str(), 4242, 4242), 0);
  }
  // One command for each kind of output: a report, a protocol and a protected base. The case file
  // merely fills the place of --answers, since the refusal comes before the consultation.
  const std::vector<std::vector<std::string>> commands = {
      {"batch", base_, cases_, "--report", shared + "/r.csv"},
      {"consult", base_, "--answers", cases_, "--protocol", shared + "/p.txt"},
      {"protect", base_, shared + "/b.okb", "--edit-password-file", edit},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0]);
    const TRun run = Okb(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("принадлежит другому пользователю, и okb, как и ядро, её не проходит"), std::string::npos)
        << run.err;
  }
  // The refusals alone do not show that nothing was written, so the file behind the links is read
  // back too.
  EXPECT_EQ(Read(victim), "root's own\n");
}

TEST_F(BatchCommandTest, ProgressOnlyWhenAskedOutsideATerminal) {
  // The tests' standard error is no terminal.
  TRun run = Okb({"batch", base_, cases_});
  EXPECT_EQ(run.err, "");
  run = Okb({"batch", base_, cases_, "--progress"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "Случаев проведено: 2 из 2\n");
  // Progress goes to standard error only. Standard output must be the same with and without the
  // option, so that it can be piped or compared.
  EXPECT_EQ(run.out, Okb({"batch", base_, cases_}).out);
}

TEST_F(BatchCommandTest, ExplicitThreadsKeepTheMemoryBudget) {
  // A model is some four times its file; a gibibyte holds 256 of a 1 MiB base.
  EXPECT_EQ(cli::ThreadsWithinMemory(1000, 1 << 20), 256u);
  EXPECT_EQ(cli::ThreadsWithinMemory(8, 1 << 20), 8u);
  // Even one model of this size exceeds the budget, but the result does not drop below one thread,
  // or no case could run. A request of 0 keeps the same lower limit.
  EXPECT_EQ(cli::ThreadsWithinMemory(4, 1ull << 40), 1u);
  EXPECT_GE(cli::ThreadsWithinMemory(0, 1000), 1u);
  EXPECT_LE(cli::ThreadsWithinMemory(0, 1ull << 30), 1u);
  // Said when it cuts what was asked for.
  std::vector<std::string> lines = {"", ""};
  // Builds a base large enough for the budget to allow fewer than 1000 copies. The two leading
  // entries become the empty title and the evidence E0, and the blank line that ends the evidences
  // is inserted after them. The outcomes then start at index 3, where the last loop completes each
  // of them with its rule for evidence 0.
  for (int k = 0; k < 20000; ++k) lines.push_back("Исход " + std::to_string(k) + " с длинным именем,0.5");
  lines[1] = "E0";
  lines.insert(lines.begin() + 2, "");
  for (std::size_t k = 3; k < lines.size(); ++k) lines[k] += ",0,0.9,0.2";
  const std::string big = folder_.WriteBase("big.okb", lines);
  const std::string cases = folder_.WriteBytes("one.csv", "case,0\nx,5\n");
  const TRun run = Okb({"batch", big, cases, "--threads", "1000"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The number of threads actually used depends on the size of the file, so only the text after
  // that number is matched.
  EXPECT_NE(run.err.find(" вместо 1000: у каждого своя копия базы знаний"), std::string::npos) << run.err;
}

TEST_F(BatchCommandTest, ConsultReplaysTheChosenCaseThenGoesOn) {
  // Row 3 is the line in the case file, the header included, so it selects the second case. That
  // case answers only E0, and the question about E1 is left for the answers file.
  const TRun run = Okb({"consult", base_, "--case", cases_, "--row", "3", "--answers", folder_.WriteBytes("a.txt", "-5\n")});
  EXPECT_EQ(run.status, 0) << run.err;
  // The case's answer, then the next question answered from the file.
  EXPECT_NE(run.out.find("(1) Свидетельство:\nE0\nОтвет: 4.5\nСлучай «неполный» воспроизведён: ответов 1\n(2) Свидетельство:\nE1\n"),
            std::string::npos)
      << run.out;
  // The replayed answer and the one from the file must both be listed, in the order in which they
  // were given.
  EXPECT_NE(run.out.find("   1) КУ (4.5) E0"), std::string::npos);
  EXPECT_NE(run.out.find("   2) КУ (-5) E1"), std::string::npos);
}

}  // namespace
}  // namespace okb
