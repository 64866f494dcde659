// What a failed load's message adds: why a description cannot be read.
#include <gtest/gtest.h>

#include <string>

#include "LoadFaults.h"
#include "MemoryLoad.h"
#include "Ostrel.h"

TEST(LoadFaultsTest, DescriptionFaultSaysWhatIsWrong) {
  struct Case {
    const char* name;
    std::string text;
    const char* reason;  // a part of it; empty: the description reads
  } cases[] = {
      {"closed", "Base\r\n\r\nQ\r\n", ""},
      {"empty description", "\r\nQ\r\n", ""},
      {"not closed yet", "Base\r\nmore", "не закончено"},
      {"only one line", "Base", "не закончено"},
      {"a tab on line 2", "Base\r\nmo\tre\r\n\r\n", "строка 2"},
      {"LF line ends", "Base\nmore\n\n", "строка 1"},
      {"room exactly", std::string(10237, 'd') + "\r\n\r\n", ""},
      {"one byte over", std::string(10238, 'd') + "\r\n\r\n", "длиннее 10 238"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string reason = okb::DescriptionFaultReason(c.text);
    // The reason is given exactly when the loader refuses the description.
    TOstrel engine;
    EXPECT_EQ(okb::LoadKnowledgeBaseText(engine, c.text).code == okb::kDescriptionUnreadable, !reason.empty());
    if (*c.reason == '\0') {
      EXPECT_EQ(reason, "");
    } else {
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
  }
}
