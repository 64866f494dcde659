// The explanation commands of okb consult: the tables the window shows, as
// text, on the session as it stands, which they leave as it was.
#include "ConsultExplain.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "ConsultRunner.h"
#include "TestBases.h"

namespace okb::cli {
namespace {

class ConsultExplainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session_.Open(folder_.WriteBase("medical.okb", test::MedicalBase())).Ok());
    runner_.Start();
  }
  // The output of one line given to the runner.
  std::string Take(const std::string& line) {
    out_.str("");
    runner_.Take(line);
    return out_.str();
  }

  test::TTempFolder folder_;
  TConsultationSession session_;
  std::ostringstream out_;
  std::ostringstream err_;
  TConsultRunner runner_{session_, out_, err_, TConsultOptions{}};
};

TEST_F(ConsultExplainTest, WhyHowAndWhatIfShowTheFiguresOfTheAskedEvidence) {
  // "Болит ли горло?" is asked first. Ангина (0.1; b 0.95, d 0.1): yes gives
  // .095 / (.095 + .09) = 0.51351, no .005 / (.005 + .81) = 0.00613.
  // Простуда (0.3; b 0.6, d 0.2): .18 / .32 = 0.5625, .12 / .68 = 0.17647.
  // Their shares of the significance 0.96704: |X - d c / (d c + (1 - c)(1 - d))|,
  // 0.51351 - .01 / .82 = 0.50132 and 0.5625 - .06 / .62 = 0.46573.
  const std::string why = Take(":why");
  const std::size_t angina = why.find("0.10000  0.51351    0.10000         0.00613     0.50738  0.50132  Ангина\n");
  const std::size_t cold = why.find("0.30000  0.56250    0.30000         0.17647     0.38603  0.46573  Простуда\n");
  EXPECT_NE(why.find("значимость: 0.96704."), std::string::npos) << why;
  EXPECT_NE(angina, std::string::npos) << why;
  EXPECT_NE(cold, std::string::npos) << why;
  EXPECT_LT(angina, cold);  // the larger swing first
  EXPECT_NE(why.find("Исходов, которые этот ответ не изменит: 1 "), std::string::npos);

  const std::vector<std::string> rowsBefore = session_.ResultRows();
  Take("5");
  // Results by name: Ангина, Грипп, Простуда.
  const std::string how = Take(":how 1");
  const std::size_t step = how.find("\n1    КУ (5)  0.10000  0.51351  ");
  EXPECT_NE(step, std::string::npos) << how;
  EXPECT_EQ(how.find(" Болит ли горло?\n", step), how.find('\n', step + 1) - std::string(" Болит ли горло?").size());
  EXPECT_NE(how.find("Итог: 0.51351 "), std::string::npos);
  const std::string whatIf = Take(":whatif 2");
  EXPECT_NE(whatIf.find("Исход: Грипп\n"), std::string::npos) << whatIf;
  EXPECT_NE(whatIf.find("Есть ли жар?\n"), std::string::npos);
  EXPECT_EQ(err_.str(), "");
  EXPECT_NE(session_.ResultRows(), rowsBefore);  // the answer, not the commands, moved them
  EXPECT_EQ(session_.ProcessedRows().size(), 1u);
}

TEST_F(ConsultExplainTest, AWrongRowIsRefusedAndChangesNothing) {
  for (const char* line : {":how", ":how 0", ":how 4", ":whatif x", ":whatif 1 2"}) {
    SCOPED_TRACE(line);
    err_.str("");
    Take(line);
    EXPECT_EQ(err_.str(), "Команде " + std::string(line).substr(0, std::string(line).find(' ')) +
                              " нужен номер строки результата (от 1 до 3, как в :results)\n");
  }
  EXPECT_EQ(session_.State(), TConsultationState::Waiting);
  EXPECT_TRUE(session_.ProcessedRows().empty());
}

TEST_F(ConsultExplainTest, LedgersOfEveryOutcomeInTheResultListsOrder) {
  Take("5");
  std::ostringstream out;
  PrintLedgers(session_, out);
  const std::string text = out.str();
  const std::size_t angina = text.find("Исход: Ангина\n");
  const std::size_t flu = text.find("Исход: Грипп\n");
  const std::size_t cold = text.find("Исход: Простуда\n");
  ASSERT_NE(cold, std::string::npos) << text;
  EXPECT_LT(angina, flu);
  EXPECT_LT(flu, cold);
  EXPECT_NE(text.find("нет правила с этим свидетельством  Болит ли горло?\n", flu), std::string::npos);
}


// The help's worked example quotes figures of the bundled houseplant base: each
// of them must be what the explanations give on it, so that a change to the
// example cannot leave the help telling of other numbers.
TEST(HelpWorkedExampleTest, FiguresAreThoseOfTheBundledBase) {
  std::ifstream help(OKB_SOURCE_DIR "/help/Ostrel.hlp");
  ASSERT_TRUE(help.good());
  const std::string page((std::istreambuf_iterator<char>(help)), std::istreambuf_iterator<char>());
  const std::size_t from = page.find("<h3>Пример: комнатное растение</h3>");
  ASSERT_NE(from, std::string::npos);
  const std::string example = page.substr(from, page.find("<h2", from) - from);

  TConsultationSession session;
  ASSERT_TRUE(session.Open(OKB_SOURCE_DIR "/examples/houseplant.okb").Ok());
  std::ostringstream out;
  std::ostringstream err;
  TConsultRunner runner(session, out, err, TConsultOptions{});
  runner.Start();
  runner.Take(":why");
  runner.Take("5");
  runner.Take("-5");
  // Every outcome's ledger, so the order of the result list does not matter.
  for (std::size_t row = 1; row <= session.ResultRows().size(); ++row) runner.Take(":how " + std::to_string(row));
  const std::string shown = out.str();

  const std::regex figure(R"(\b0\.\d{5}\b)");
  int checked = 0;
  for (auto it = std::sregex_iterator(example.begin(), example.end(), figure); it != std::sregex_iterator(); ++it) {
    EXPECT_NE(shown.find(it->str()), std::string::npos) << it->str() << " is in the help, not in:\n" << shown;
    ++checked;
  }
  EXPECT_GE(checked, 10);
  EXPECT_NE(example.find("«На листьях тонкая паутинка и мелкие светлые точки»"), std::string::npos);
  EXPECT_NE(shown.find("Вопрос: На листьях тонкая паутинка и мелкие светлые точки"), std::string::npos);
}

}  // namespace
}  // namespace okb::cli
