/*
 * Checks how case files are read, written and digested: text tables whose header names evidence
 * numbers and whose rows become TCase records. Bytes go through ParseCaseFile, or from a path
 * through ReadCaseFile; both fill a TCaseFile and return a TCaseFileResult with code, line, column
 * and reason. Several refusal tests fill the output object first and expect its old contents back
 * after the failure. The last tests close the circle: text from AnswerCellText and WriteCaseFile
 * must read back to the same answers.
 */
#include "CaseFile.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Cp1251.h"
#include "NumberParsers.h"
#include "TestBases.h"

namespace okb {
namespace {

// The fault is checked with EXPECT because gtest's ASSERT macros need a function that returns
// void. After a failure the test goes on with whatever file holds, so callers assert sizes before
// they index.
TCaseFile Parse(const std::string& bytes) {
  TCaseFile file;
  TCaseFileResult fault = ParseCaseFile(bytes, file);
  EXPECT_TRUE(fault.Ok()) << fault.Text();
  return file;
}

TEST(CaseFileTest, ReadsWhatASpreadsheetSaves) {
  // The inputs must all yield the same case. The byte order mark is a literal of its own because a
  // hex escape takes in the hex digits that follow it, and the c and a of "case" are such digits.
  // The line of bare separators in the last input must not count as a second case.
  struct Case {
    const char* what;
    std::string bytes;
  };
  // One case in every form a spreadsheet or an editor writes it.
  const Case cases[] = {
      {"commas, LF", "case,№2,0,outcome\nКашель,5,-2.5,Грипп\n"},
      {"semicolons, decimal comma, CR LF", "case;№2;0;outcome\r\nКашель;5;-2,5;Грипп\r\n"},
      {"tabs, BOM", "\xEF\xBB\xBF" "case\t№2\t0\toutcome\r\nКашель\t5\t-2.5\tГрипп\r\n"},
      {"Windows-1251", test::TTempFolder::ToCp1251("case;№2;0;outcome\r\nКашель;5;-2,5;Грипп\r\n")},
      {"quoted cells, no final line end", "\"case\",\"№2\",\"0\",\"outcome\"\n\"Кашель\",\" 5 \",\"-2,5\",\"Грипп\""},
      {"comments and empty lines", "# заметка\n\ncase,№2,0,outcome\n\n# ещё\nКашель,5,-2.5,Грипп\n,,,\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TCaseFile file = Parse(c.bytes);
    ASSERT_EQ(file.cases.size(), 1u);
    const TCase& one = file.cases[0];
    EXPECT_EQ(one.name, "Кашель");
    EXPECT_EQ(one.outcome, "Грипп");
    ASSERT_EQ(one.answers.size(), 2u);
    // Answers stand in column order, not by evidence number, and the header may give the number
    // with or without the № sign: №2 comes first here, plain 0 second.
    EXPECT_EQ(one.answers[0].evidence, 2);
    EXPECT_EQ(one.answers[0].text, "5");
    EXPECT_EQ(one.answers[0].column, 2);
    EXPECT_EQ(one.answers[1].evidence, 0);
    // The text is normalized, not kept as typed: inputs with -2,5 also give -2.5, as the quoted "
    // 5 " above loses its spaces.
    EXPECT_EQ(one.answers[1].text, "-2.5");
    EXPECT_EQ(one.answers[1].method, TCaseMethod::Unset);
  }
}

// Many cases are refused at the memory bound with a message that names the
// row, and each case holds no more room for its answers than it has.
TEST(CaseFileTest, CasesAreCompactAndBoundedInMemory) {
  std::string bytes = "case,№0,№1,№2,№3,№4,outcome\n";
  for (int k = 0; k < 1000; ++k) bytes += "Случай номер " + std::to_string(k) + ",5,-5,,2.5,1,Грипп\n";
  TCaseFile file;
  TCaseFileResult fault = ParseCaseFile(bytes, file);
  ASSERT_TRUE(fault.Ok()) << fault.Text();
  ASSERT_EQ(file.cases.size(), 1000u);
  std::size_t memory = 0;
  for (const TCase& c : file.cases) {
    // One of the five answer cells in a row is empty, so four answers are kept; room for a fifth
    // would mean sizing by columns.
    EXPECT_EQ(c.answers.capacity(), 4u);
    memory += CaseMemory(c);
  }
  EXPECT_LT(memory, 1000 * (sizeof(TCase) + 4 * sizeof(TCaseAnswer) + 200));

  // Half the room the cases take: refused on the way, the file untouched.
  TCaseFile before;
  fault = ParseCaseFile("case,1\nx,1\n", before);
  ASSERT_TRUE(fault.Ok());
  fault = ParseCaseFile(bytes, before, {}, memory / 2);
  EXPECT_EQ(fault.code, TCaseCode::kTooLarge) << fault.Text();
  EXPECT_GT(fault.line, 400);
  EXPECT_LT(fault.line, 600);
  EXPECT_NE(fault.reason.find("случаев больше, чем программа держит в памяти"), std::string::npos) << fault.Text();
  ASSERT_EQ(before.cases.size(), 1u);
  EXPECT_EQ(before.cases[0].name, "x");
}

// Memory that runs out before the bound is a message, not an abort: a
// child process with little address space reads a file of many cases.
TEST(CaseFileTest, RunningOutOfMemoryIsAMessage) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#else
  // Rows of three bytes make about 2.8 million cases out of 8 MB, so the cases need far more room
  // than their text. The string is built before the limit is set and is already part of the size
  // the child measures.
  std::string bytes = "case,1\n";
  while (bytes.size() < (8u << 20)) bytes += ",5\n";
  // Exit status 3 or 4 means that the limit could not be set up, 1 that the parser gave another
  // result, 0 that it reported kNoMemory in the expected words. The first number in statm is the
  // whole size of the process in pages, hence the product with the page size. _Exit leaves at
  // once, without destructors or exit handlers that would run under the lowered limit.
  EXPECT_EXIT(
      {
        struct rlimit limit {};
        getrlimit(RLIMIT_AS, &limit);
        // What the process holds now and a little more: far less than the
        // cases need, far more than the reader's own start.
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) std::_Exit(3);
        std::fclose(statm);
        limit.rlim_cur = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (96u << 20);
        if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(4);
        TCaseFile file;
        const TCaseFileResult fault = ParseCaseFile(bytes, file);
        const bool told = fault.reason.find("не хватает памяти") != std::string::npos;
        std::_Exit(fault.code == TCaseCode::kNoMemory && told ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
#endif
}

// The reading tells how far it has come, and stops when told to.
TEST(CaseFileTest, ReadingReportsProgressAndCanBeCancelled) {
  test::TTempFolder folder;
  std::string bytes = "case,1,2\n";
  while (bytes.size() < (3u << 20)) bytes += ",5,-5\n";
  const std::string path = folder.WriteBytes("many.csv", bytes);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  TCaseFile file;
  TCaseFileResult fault = ReadCaseFile(path, file, [&](std::uint64_t done, std::uint64_t total) {
    calls.emplace_back(done, total);
    return true;
  });
  ASSERT_TRUE(fault.Ok()) << fault.Text();
  ASSERT_GT(calls.size(), 10u);
  for (std::size_t k = 0; k < calls.size(); ++k) {
    // The total counts the bytes twice, once for reading and once for parsing, and stays the same
    // from call to call. A done value above the file size can therefore come from the parsing
    // alone.
    EXPECT_EQ(calls[k].second, 2 * bytes.size());
    EXPECT_LE(calls[k].first, calls[k].second);
    if (k > 0) {
      EXPECT_GE(calls[k].first, calls[k - 1].first);
    }
  }
  EXPECT_GT(calls.back().first, bytes.size());  // parsing reported too

  // Cancels at the first call and at the last: with n calls recorded above, stopAt = n - 1 lets n
  // - 1 calls return true and refuses the next. This counts on the second reading making as many
  // calls as the first.
  for (const std::size_t stopAt : {std::size_t{0}, calls.size() - 1}) {
    SCOPED_TRACE(stopAt);
    TCaseFile kept;
    fault = ParseCaseFile("case,1\nx,1\n", kept);
    ASSERT_TRUE(fault.Ok());
    std::size_t seen = 0;
    fault = ReadCaseFile(path, kept, [&](std::uint64_t, std::uint64_t) { return seen++ < stopAt; });
    EXPECT_EQ(fault.code, TCaseCode::kCancelled) << fault.Text();
    EXPECT_EQ(kept.cases.size(), 1u);
  }
}

TEST(CaseFileTest, QuotedCellsKeepSeparatorsQuotesAndLineBreaks) {
  const TCaseFile file = Parse(
      "case,1,outcome\r\n"
      "\"Первый, \"\"трудный\"\"\r\nслучай\",1,A\r\n"
      ",0.5,\"B; C\"\r\n");
  ASSERT_EQ(file.cases.size(), 2u);
  EXPECT_EQ(file.cases[0].name, "Первый, \"трудный\"\r\nслучай");
  EXPECT_EQ(file.cases[0].row, 2);
  // The quoted line break counts as a line: the next row begins on line 4.
  EXPECT_EQ(file.cases[1].row, 4);
  // An empty name is replaced by one made from the position of the case in the file, 2, not from
  // its line, 4.
  EXPECT_EQ(file.cases[1].name, "Случай 2");
  EXPECT_EQ(file.cases[1].outcome, "B; C");
}

TEST(CaseFileTest, MethodOffAndBaseColumns) {
  const TCaseFile file = Parse(
      "# base: my base.okb sha256:" + std::string(64, 'A') + "\n"
      "case,№4,№1,№0,off,method\n"
      "a,1,,0.5,2 3,p\n"
      "b,5,0.25,-5,,cf p CF\n");
  EXPECT_EQ(file.baseName, "my base.okb");
  EXPECT_EQ(file.baseDigest, std::string(64, 'a'));
  EXPECT_EQ(file.baseRow, 1);
  ASSERT_EQ(file.cases.size(), 2u);
  EXPECT_EQ(file.cases[0].off, (std::vector<std::int32_t>{2, 3}));
  // Row a leaves the №1 cell empty, and an empty cell makes no answer. The second answer thus
  // comes from the third evidence column, №0, and the single p in the method cell reaches it too.
  ASSERT_EQ(file.cases[0].answers.size(), 2u);
  EXPECT_EQ(file.cases[0].answers[1].evidence, 0);
  EXPECT_EQ(file.cases[0].answers[1].method, TCaseMethod::Probability);
  ASSERT_EQ(file.cases[1].answers.size(), 3u);
  // Several method words are dealt out in column order, here to №4, №1 and №0, in either letter
  // case. Their number must fit the answers: "p cf p" for two answers is a fault.
  EXPECT_EQ(file.cases[1].answers[0].method, TCaseMethod::Certainty);
  EXPECT_EQ(file.cases[1].answers[1].method, TCaseMethod::Probability);
  EXPECT_EQ(file.cases[1].answers[2].method, TCaseMethod::Certainty);
}

TEST(CaseFileTest, FaultsNameRowAndColumn) {
  // Row and column count from 1, and 0 means that the fault has no such place: an empty file gives
  // 0 and 0, a faulty comment line its row and column 0. A part of the message is compared, so the
  // wording around it may change.
  struct Case {
    std::string bytes;
    std::int32_t row;
    std::int32_t column;
    const char* message;  // a part of it
    TCaseCode code = TCaseCode::kMalformed;
  };
  const std::string longLine = "case,1\n" + std::string(kCaseLineLimit + 1, 'x') + "\n";
  // The scale rows near the end turn on float rounding: 1.00000001 is 1e-8 above 1, while floats
  // just above 1 lie about 1.2e-7 apart, so both ends become the same float and the scale has no
  // length.
  const Case cases[] = {
      {"", 0, 0, "файл пуст", TCaseCode::kEmpty},
      {"\r\n\r\n", 0, 0, "файл пуст", TCaseCode::kEmpty},
      {"# only a comment\n", 0, 0, "нет заголовка", TCaseCode::kEmpty},
      {"case,1\n", 0, 0, "нет ни одного случая", TCaseCode::kEmpty},
      {"name,1\nx,1\n", 1, 1, "«case»"},
      {"case,1,№1\nx,1,1\n", 1, 3, "«№1» повторяется (он уже есть в столбце 2)"},
      {"case,outcome,1,OUTCOME\nx,1,1\n", 1, 4, "«outcome» повторяется"},
      {"case,1,answer\nx,1,1\n", 1, 3, "неизвестный столбец «answer»"},
      {"case,-1\nx,1\n", 1, 2, "неизвестный столбец «-1»"},
      {"case,1\nx,\"5\n", 2, 2, "кавычка не закрыта"},
      {"case,1\nx,\"5\"z\n", 2, 2, "после закрывающей кавычки"},
      {"case,1\nx,1\ny,1,2\n", 3, 3, "лишняя ячейка"},
      {"case,1,2\nx,abc,1\n", 2, 2, "«abc» — не число"},
      {"case,1,2\nx,1,5x\n", 2, 3, "«5x» — не число"},
      {"case,1,2\nx,1,nan\n", 2, 3, "не число"},
      {"case,1,method\nx,1,q\n", 2, 3, "способ ответа «q»"},
      {"case,1,2,method\nx,1,1,p cf p\n", 2, 4, "ответов: 2"},
      {"case,1,off\nx,1,2 a\n", 2, 3, "«a» — не номер"},
      {"case,1,off\nx,1,1\n", 2, 3, "№1 и отключено, и имеет ответ"},
      {"# base: b.okb\ncase,1\nx,1\n", 1, 0, "нет контрольной суммы"},
      {"# base: b.okb sha256:abc\ncase,1\nx,1\n", 1, 0, "64 шестнадцатеричных"},
      {"\n# scale: 5\ncase,1\nx,1\n", 2, 0, "два разных конца шкалы"},
      {"# scale: 5,5\ncase,1\nx,1\n", 1, 0, "два разных конца шкалы"},
      {"# scale: -5,abc\ncase,1\nx,1\n", 1, 0, "два разных конца шкалы"},
      // Apart as doubles, one end as floats: written back, the file would not read.
      {"# scale: -1e-310,0\ncase,1\nx,1\n", 1, 0, "два разных конца шкалы"},
      {"# scale: 1.00000001,1\ncase,1\nx,1\n", 1, 0, "два разных конца шкалы"},
      {longLine, 2, 0, "длиннее 10 МБ", TCaseCode::kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 60));
    TCaseFile file;
    file.baseName = "untouched";
    TCaseFileResult fault = ParseCaseFile(c.bytes, file);
    EXPECT_EQ(fault.code, c.code) << CaseCodeName(fault.code);
    EXPECT_EQ(fault.line, c.row);
    EXPECT_EQ(fault.column, c.column);
    EXPECT_NE(fault.reason.find(c.message), std::string::npos) << fault.reason;
    // Rows read before the fault must not leak out either: with the extra cell in row 3, row 2 was
    // already good.
    EXPECT_EQ(file.baseName, "untouched");
    EXPECT_TRUE(file.cases.empty());
  }
}

TEST(CaseFileTest, ReadingIsBoundedAndReportsTheReason) {
  test::TTempFolder folder;
  struct Case {
    std::string path;
    const char* message;
    std::int32_t row;
    TCaseCode code;
  };
  const Case cases[] = {
      {(folder.Path() / "missing.csv").string(), "файл не найден", 0, TCaseCode::kUnreadable},
      {folder.Path().string(), "это папка", 0, TCaseCode::kUnreadable},
      // No line end at all: refused as soon as the line passes the bound.
      {"/dev/zero", "длиннее 10 МБ", 1, TCaseCode::kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TCaseFile file;
    TCaseFileResult fault = ReadCaseFile(c.path, file);
    EXPECT_EQ(fault.code, c.code) << CaseCodeName(fault.code);
    EXPECT_NE(fault.reason.find(c.message), std::string::npos) << fault.reason;
    EXPECT_EQ(fault.line, c.row);
  }
  TCaseFile file;
  TCaseFileResult fault = ReadCaseFile(folder.WriteBytes("ok.csv", "case,1\nx,1\n"), file);
  EXPECT_TRUE(fault.Ok()) << fault.Text();
  EXPECT_EQ(file.cases.size(), 1u);

  // A named pipe nobody writes to reads as an empty file, at once.
  const std::string pipe = (folder.Path() / "pipe.csv").string();
  // Opening a pipe for reading normally blocks until a writer opens the other end, so a reader
  // that waits would hang the test here instead of failing it.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  fault = ReadCaseFile(pipe, file);
  EXPECT_FALSE(fault.Ok());
  EXPECT_FALSE(fault.reason.empty());
  // The digest reads it as empty too, rather than waiting for a writer.
  EXPECT_EQ(FileDigest(pipe), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// A line of exactly the limit is read, from memory and from a file alike; one
// byte more is refused (FaultsNameRowAndColumn).
TEST(CaseFileTest, ALineOfTheLimitIsRead) {
  // The name cell is two bytes short of the limit and ",1" fills them, so the line has exactly
  // kCaseLineLimit bytes, its line end not counted.
  const std::string bytes = "case,1\n" + std::string(kCaseLineLimit - 2, 'x') + ",1\n";
  TCaseFile parsed;
  TCaseFileResult fault = ParseCaseFile(bytes, parsed);
  EXPECT_TRUE(fault.Ok()) << fault.Text();
  EXPECT_EQ(parsed.cases.size(), 1u);
  test::TTempFolder folder;
  TCaseFile read;
  fault = ReadCaseFile(folder.WriteBytes("long.csv", bytes), read);
  EXPECT_TRUE(fault.Ok()) << fault.Text();
  EXPECT_EQ(read.cases.size(), 1u);
}

TEST(CaseFileTest, DigestIsTheSha256OfTheFileBytes) {
  test::TTempFolder folder;
  EXPECT_EQ(FileDigest(folder.WriteBytes("abc", "abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  int error = 0;
  // A file that cannot be read gives an empty string, which no digest equals, and the reason comes
  // back as an errno value through the optional second argument.
  EXPECT_EQ(FileDigest((folder.Path() / "none").string(), &error), "");
  EXPECT_EQ(error, ENOENT);
}

TEST(CaseFileTest, AnswerTextsReadBackToTheSameAnswer) {
  TPreferences scales[3];
  SetDefaultPreferences(scales[0]);
  scales[1] = scales[0];
  scales[1].responseNo = -1.7f;
  scales[1].responseYes = 3.3f;
  scales[2] = scales[0];
  scales[2].responseNo = 10.0f;  // a scale running the other way
  scales[2].responseYes = -10.0f;
  // The middle is computed after the ends are set, since it depends on them: -1.7 and 3.3 give
  // 0.8.
  for (TPreferences& p : scales) p.responseUnknown = (p.responseYes + p.responseNo) * 0.5f;
  const float values[] = {0.0f, 1.0f, 0.5f, 0.75f, 0.1f, 0.3333333f, 0.99999f, 1e-7f, 0.123456789f};
  for (const TPreferences& p : scales) {
    for (const float typed : values) {
      // An answer as a typed probability, and as a typed coefficient.
      const float low = std::fmin(p.responseNo, p.responseYes);
      // Spreads the typed share over the width of the scale: on the default scale 0.75 becomes -5
      // + 0.75 * 10 = 2.5, which CertaintyAnswer turns into 0.75 again. Starting from the lower
      // end keeps this in range on the reversed scale too.
      const float coefficient = low + typed * std::fabs(p.responseYes - p.responseNo);
      const float answers[2] = {typed, CertaintyAnswer(coefficient, p)};
      for (int asCertainty = 0; asCertainty < 2; ++asCertainty) {
        const float answer = answers[asCertainty];
        const std::string text = AnswerCellText(answer, asCertainty == 1, p);
        SCOPED_TRACE(text);
        int code = 0;
        float back = 0;
        // The comparison is made after conversion, not between coefficients: the text may name a
        // neighbouring coefficient as long as it leads to the same answer.
        if (asCertainty == 1) {
          back = CertaintyAnswer(
              ParseFloatInRange(text.c_str(), low, std::fmax(p.responseNo, p.responseYes), code), p);
        } else {
          back = ParseFloatInRange(text.c_str(), 0.0f, 1.0f, code);
        }
        EXPECT_EQ(code, kParseOk);
        // Comparing bits allows no tolerance and also tells -0 from 0, which == on floats treats
        // as equal.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(answer));
      }
    }
  }
  // Plain answers stay plain.
  EXPECT_EQ(AnswerCellText(1.0f, true, scales[0]), "5");
  EXPECT_EQ(AnswerCellText(0.75f, true, scales[0]), "2.5");
  EXPECT_EQ(AnswerCellText(0.9f, false, scales[0]), "0.9");
  // 4 and 3.7 give answers that 3.9999998 and 3.7000003 give too.
  EXPECT_EQ(AnswerCellText(CertaintyAnswer(4.0f, scales[0]), true, scales[0]), "4");
  EXPECT_EQ(AnswerCellText(CertaintyAnswer(3.7f, scales[0]), true, scales[0]), "3.7");
  EXPECT_EQ(AnswerCellText(CertaintyAnswer(-0.3f, scales[1]), true, scales[1]), "-0.3");
}

TEST(CaseFileTest, WrittenFilesReadBack) {
  TCase a;
  a.name = "Сложный, \"с кавычками\"";
  a.answers = {{3, "5", TCaseMethod::Certainty, 0}, {0, "0.25", TCaseMethod::Probability, 0}};
  a.off = {1, 7};
  a.outcome = "Грипп";
  TCase b;
  b.name = "#2";
  // b names №5 before №3, against the order that a sets: the columns become 3, 0, 5, so b comes
  // back with №3 first. The loop below therefore compares the number of answers, not their order.
  // The name "#2" would start a comment line if it were written bare.
  b.answers = {{5, "-1", TCaseMethod::Certainty, 0}, {3, "0", TCaseMethod::Certainty, 0}};
  TPreferences scale;
  SetDefaultPreferences(scale);
  scale.responseNo = -2.5f;
  scale.responseYes = 7.25f;
  const std::string bytes = WriteCaseFile({a, b}, "база.okb", std::string(64, 'f'), &scale);
  EXPECT_EQ(bytes.substr(0, bytes.find('\n') + 1), "# base: база.okb sha256:" + std::string(64, 'f') + "\r\n");
  const TCaseFile file = Parse(bytes);
  EXPECT_EQ(file.baseName, "база.okb");
  EXPECT_TRUE(file.hasScale);
  EXPECT_EQ(file.scaleNo, -2.5f);
  EXPECT_EQ(file.scaleYes, 7.25f);
  EXPECT_EQ(file.scaleRow, 2);
  ASSERT_EQ(file.cases.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    const TCase& want = k == 0 ? a : b;
    const TCase& got = file.cases[static_cast<std::size_t>(k)];
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.off, want.off);
    EXPECT_EQ(got.outcome, want.outcome);
    ASSERT_EQ(got.answers.size(), want.answers.size());
  }
  // Columns stand in the first case's order of answers.
  EXPECT_EQ(file.cases[0].answers[0].evidence, 3);
  EXPECT_EQ(file.cases[0].answers[1].method, TCaseMethod::Probability);
  EXPECT_EQ(file.cases[1].answers[0].evidence, 3);
  EXPECT_EQ(file.cases[1].answers[1].text, "-1");
}

}  // namespace
}  // namespace okb
