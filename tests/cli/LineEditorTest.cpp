// What the line editor at a terminal relies on: the runner hands it the
// prompt instead of printing it, and Tab knows the commands.
#include "LineEditor.h"

#include <gtest/gtest.h>

#include <sstream>

#include "ConsultRunner.h"
#include "TestBases.h"

namespace okb::cli {
namespace {

TEST(LineEditorTest, PromptGoesToTheEditorOnceNotIntoTheOutput) {
  test::TTempFolder folder;
  TConsultationSession session;
  ASSERT_TRUE(session.Open(folder.WriteBase("medical.okb", test::MedicalBase())).Ok());
  std::ostringstream out;
  std::ostringstream err;
  TConsultOptions options;
  options.interactive = true;
  options.promptByReader = true;
  TConsultRunner runner(session, out, err, options);
  runner.Start();
  EXPECT_EQ(out.str().find("Ответ ["), std::string::npos) << out.str();
  EXPECT_EQ(runner.TakePrompt(), "Ответ [0]: ");
  EXPECT_EQ(runner.TakePrompt(), "");
  // A refused answer asks the same again, with the prompt.
  runner.Take("x");
  EXPECT_EQ(err.str(), "Введено неверное значение\n");
  EXPECT_EQ(runner.TakePrompt(), "Ответ [0]: ");
  EXPECT_EQ(out.str().find("Ответ ["), std::string::npos);
}

TEST(LineEditorTest, TabCompletesTheCommands) {
  struct Case {
    const char* text;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {":u", {":undo"}},
      {":re", {":results", ":reset"}},
      {":o", {":off", ":on"}},
      {":wh", {":why", ":whatif"}},
      {":quit", {":quit"}},
      {":s", {":skip"}},
      {":x", {}},
      {"0,5", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CompleteConsultCommand(c.text), c.commands);
  }
  EXPECT_EQ(CompleteConsultCommand(":").size(), 13u);
}

}  // namespace
}  // namespace okb::cli
