// Every knowledge base in examples/ loads cleanly and gives a consultation
// that asks several questions and comes to its end.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <string>

#include "ConsultationSession.h"

namespace {

// Loads the example bases through the session alone, without a window, and answers questions until
// the consultation ends. The list leaves out names containing «protected», which the test does not
// open. For the rest the test checks line ends, sizes and a description, then feeds a fixed cycle
// of answers and counts them.
QStringList PlainExamples() {
  QStringList names = QDir(QStringLiteral(OKB_SOURCE_DIR "/examples")).entryList({QStringLiteral("*.okb")}, QDir::Files);
  names.removeIf([](const QString& name) { return name.contains(QStringLiteral("protected")); });
  return names;
}

TEST(ExamplesTest, EveryPlainExampleLoadsAndRunsToItsEnd) {
  const QStringList names = PlainExamples();
  // Without this an empty or missing folder would pass, the loop having nothing to do.
  ASSERT_GE(names.size(), 3);
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const QString path = QStringLiteral(OKB_SOURCE_DIR "/examples/") + name;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Windows line ends only, the last line ended too.
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));

    okb::TConsultationSession session;
    const okb::TLoadResult result = session.Open(QFile::encodeName(path).toStdString());
    ASSERT_EQ(result.code, 0) << result.line << ":" << result.column;
    EXPECT_GE(session.EvidenceCount(), 10);
    EXPECT_LE(session.EvidenceCount(), 40);
    EXPECT_GE(session.OutcomeCount(), 5);
    EXPECT_LE(session.OutcomeCount(), 15);
    EXPECT_FALSE(session.DescriptionLines().empty());

    session.Run();
    int asked = 0;
    const char* answers[] = {"5", "-5", "2.5", "0", "-2"};
    while (session.Idle() && session.AnswerPending()) {
      // The sixth question gets «5» again, as 5 % 5 is 0.
      ASSERT_EQ(session.AcceptAnswer(answers[asked % 5]), okb::TAnswerResult::Accepted);
      ++asked;
      // At most one question per evidence: this stops a session that keeps asking forever.
      ASSERT_LE(asked, session.EvidenceCount());
    }
    EXPECT_EQ(session.State(), okb::TConsultationState::Finished);
    EXPECT_GE(asked, 3);
  }
}

}  // namespace
