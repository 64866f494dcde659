// TOstrelKNBFile::Save into every failing place: plain text and the protected
// container report a failure code, and the previous file and its folder stay
// exactly as they were.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "FaultScene.h"
#include "OstrelKNBFile.h"
#include "ResultMatchers.h"
#include "TemporaryFolder.h"

namespace {

using okb::test::TFault;
using okb::test::TFaultScene;

const std::string kText = "Base\r\n\r\nQ\r\n\r\nH,0.5,0,0.9,0.1\r\n";
const std::string kPrevious = "previous content, byte for byte\r\n";

class ContainerSaveFaultTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.Made()); }
  okb::test::TTemporaryFolder folder_;
  // Members are initialised in the order they are declared, so folder_ has to stay above root_,
  // which takes its path.
  const std::string root_ = folder_.Path().string();
};

TEST_F(ContainerSaveFaultTest, FailedSavesLoseNothingAndLeaveNothing) {
  struct Kind {
    const char* name;
    const char* edit;
    // A null pointer stands for no password; the row with two nulls must save the text byte for
    // byte.
    const char* read;
  } kinds[] = {{"plain", nullptr, nullptr}, {"edit password", "edit", nullptr}, {"both passwords", "edit", "read"}};
  int injected = 0;
  int skipped = 0;
  int scenes = 0;
  for (const Kind& kind : kinds) {
    for (TFault fault : okb::test::AllFaults()) {
      SCOPED_TRACE(std::string(kind.name) + ", " + okb::test::FaultName(fault));
      std::string expected;
      {
        // Built before the object that saves and armed only later, because the scene has to write
        // its own files first.
        TFaultScene scene(fault, root_ + "/" + std::to_string(scenes++), "base.okb", kPrevious);
        if (scene.Skipped()) {
          EXPECT_TRUE(okb::test::MaySkip(fault)) << scene.SkipReason();
          ++skipped;
          continue;
        }
        TOstrelKNBFile file;
        file.SetMode(3);
        file.SetContent(kText.data(), static_cast<std::uint32_t>(kText.size()));
        file.SetEditPassword(kind.edit);
        file.SetReadPassword(kind.read);
        scene.Arm();
        file.Save(scene.Target().c_str());
        scene.Disarm();
        ++injected;
        const bool ok = file.ErrorCode() == okb::kOk;
        if (!ok) {
          // Which of the two comes depends on whether the fault stops the opening or a later
          // write, so both are accepted.
          EXPECT_THAT(file.ErrorCode(), ::testing::AnyOf(okb::test::IsResult(okb::kOpenFailed), okb::test::IsResult(okb::kShortWrite)));
        }
        // Taken from the target itself, so Verify compares the rest of the scene and the checks
        // below judge the content.
        expected = ok ? okb::test::ReadBytes(scene.Target()) : std::string();
        EXPECT_EQ(scene.Verify(ok, expected), "");
        if (ok && kind.edit == nullptr) {
          EXPECT_EQ(expected, kText);
        }
        if (ok && kind.edit != nullptr) {
          TOstrelKNBFile back;
          back.SetMode(3);
          back.SetPurpose(2);
          // Opening for editing takes two steps: the first Load names the file, the password
          // follows, and Load with a null path goes on with the file already named. The edit
          // password must be enough even for the row that also has a read password.
          back.Load(scene.Target().c_str());
          back.SetEditPassword(kind.edit);
          back.Load(nullptr);
          ASSERT_THAT(back.ErrorCode(), okb::test::IsResult(okb::kOk));
          EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.Data()), back.Length()), kText);
        }
      }
    }
  }
  // Every scene staged or allowed to be skipped, none lost on the way.
  EXPECT_EQ(injected + skipped, 21);
}

}  // namespace
