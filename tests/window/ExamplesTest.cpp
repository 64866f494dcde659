// Every knowledge base in examples/ loads cleanly and gives a consultation
// that asks several questions and comes to its end.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <string>

#include "CaseFile.h"
#include "CaseReplay.h"
#include "ConsultationSession.h"
#include "ResultMatchers.h"

namespace {

// Checks the bundled examples by running them through the consultation core without a window.
// Plain bases are loaded, answered from a fixed cycle of replies and followed to the finished
// state; names containing "protected" are left out. Case files are paired with their bases by
// name, and each case is replayed on two answer scales whose resulting probabilities must be
// equal. Both tests first require at least three files, since an empty folder would otherwise pass
// without checking anything.
QStringList PlainExamples() {
  QStringList names = QDir(QStringLiteral(OKB_SOURCE_DIR "/examples")).entryList({QStringLiteral("*.okb")}, QDir::Files);
  names.removeIf([](const QString& name) { return name.contains(QStringLiteral("protected")); });
  return names;
}

TEST(ExamplesTest, EveryPlainExampleLoadsAndRunsToItsEnd) {
  const QStringList names = PlainExamples();
  ASSERT_GE(names.size(), 3);
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const QString path = QStringLiteral(OKB_SOURCE_DIR "/examples/") + name;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A line feed without a carriage return raises the first count but not the second, so a single
    // Unix line end fails the comparison.
    const QByteArray bytes = file.readAll();
    // Windows line ends only, the last line ended too.
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));

    okb::TConsultationSession session;
    const okb::TLoadResult result = session.Open(QFile::encodeName(path).toStdString());
    ASSERT_THAT(result.code, okb::test::IsResult(okb::kOk)) << result.line << ":" << result.column;
    EXPECT_GE(session.EvidenceCount(), 10);
    EXPECT_LE(session.EvidenceCount(), 40);
    EXPECT_GE(session.OutcomeCount(), 5);
    EXPECT_LE(session.OutcomeCount(), 15);
    EXPECT_FALSE(session.DescriptionLines().empty());

    session.Run();
    int asked = 0;
    const char* answers[] = {"5", "-5", "2.5", "0", "-2"};
    while (session.Idle() && session.AnswerPending()) {
      // The replies repeat after five, so the sixth question gets "5" again.
      ASSERT_EQ(session.AcceptAnswer(answers[asked % 5]), okb::TAnswerResult::Accepted);
      ++asked;
      // Bounds the loop: with 10 pieces of evidence, an eleventh accepted answer stops the test
      // instead of letting it run on.
      ASSERT_LE(asked, session.EvidenceCount());
    }
    EXPECT_EQ(session.State(), okb::TConsultationState::Finished);
    EXPECT_GE(asked, 3);
  }
}

// The probabilities a case leaves, to the bit, replayed on a scale of
// coefficients; the file's "# scale:" line carries it to that scale.
std::vector<float> Replayed(const std::string& base, const std::string& cases, std::size_t row, float no, float yes) {
  okb::TConsultationSession session;
  EXPECT_THAT(session.Open(base).code, okb::test::IsResult(okb::kOk));
  TPreferences p = session.Preferences();
  p.responseNo = no;
  p.responseYes = yes;
  // The unknown answer stays at the midpoint, which is 0 for both -5 to 5 and -10 to 10.
  p.responseUnknown = (no + yes) / 2;
  // The scale must be set before the file is adapted, because AdaptCaseFileScale reads it from the
  // session's preferences.
  session.SetPreferences(p);
  okb::TCaseFile file;
  okb::TCaseFileResult fault = okb::ReadCaseFile(cases, file);
  EXPECT_TRUE(fault.Ok()) << fault.Text();
  EXPECT_TRUE(okb::AdaptCaseFileScale(file, session.Preferences(), fault)) << fault.Text();
  std::vector<float> probabilities;
  // A row out of range gives an empty result, which the caller rejects for the first scale.
  if (row >= file.cases.size()) return probabilities;
  EXPECT_TRUE(okb::ReplayCase(session, file.cases[row], fault)) << fault.Text();
  session.Idle();
  for (const THypotheses* h : session.ResultList().items) probabilities.push_back(h->Probability);
  return probabilities;
}

TEST(ExamplesTest, EveryBundledCaseFileTellsTheSameStoriesOnAnotherScale) {
  const QStringList names =
      QDir(QStringLiteral(OKB_SOURCE_DIR "/examples")).entryList({QStringLiteral("*-cases.csv")}, QDir::Files);
  ASSERT_GE(names.size(), 3);
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const std::string cases = QFile::encodeName(QStringLiteral(OKB_SOURCE_DIR "/examples/") + name).toStdString();
    QString baseName = name;
    // Turns "name-cases.csv" into "name.okb", so a case file needs a base with the same stem.
    baseName.replace(QStringLiteral("-cases.csv"), QStringLiteral(".okb"));
    const std::string base = QFile::encodeName(QStringLiteral(OKB_SOURCE_DIR "/examples/") + baseName).toStdString();
    okb::TCaseFile file;
    okb::TCaseFileResult fault = okb::ReadCaseFile(cases, file);
    ASSERT_TRUE(fault.Ok()) << fault.Text();
    EXPECT_TRUE(file.hasScale);
    for (std::size_t row = 0; row < file.cases.size(); ++row) {
      SCOPED_TRACE(file.cases[row].name);
      const std::vector<float> own = Replayed(base, cases, row, -5, 5);
      ASSERT_FALSE(own.empty());
      // The vectors are compared without a tolerance and in result list order. Replayed reads the
      // file afresh on each call, so adapting it for one scale cannot affect the other.
      EXPECT_EQ(Replayed(base, cases, row, -10, 10), own);
    }
  }
}

}  // namespace
