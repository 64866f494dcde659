// okb protect, unprotect and consult --protocol writing into every failing
// place: exit status 1 with a message (2, before any work, where no file can
// go), the previous file and its folder as they were.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "FaultScene.h"
#include "OstrelKNBFile.h"
#include "ProtectedBase.h"
#include "ProgramRun.h"
#include "ResultMatchers.h"
#include "TemporaryFolder.h"

namespace {

using okb::test::TFault;
using okb::test::TFaultScene;

// The text has CRLF line ends, and unprotect must give back exactly these bytes, so the comparison
// covers the line ends too.
const std::string kBase =
    "Base\r\n\r\nFirst\r\nSecond\r\n\r\nH1,0.5,0,0.9,0.1,1,0.8,0.3\r\nH2,0.4,1,0.2,0.7\r\n";
const std::string kPrevious = "previous content, byte for byte\r\n";

class CliSaveFaultTest : public ::testing::Test {
 protected:
  // Makes the inputs in root_/inputs, beside the numbered scene folders and not inside one, so
  // that no scene's snapshot sees them. protected.okb is made through TOstrelKNBFile itself, so
  // the unprotect rows do not depend on the protect command having worked.
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    root_ = folder_.Path().string();
    inputs_ = root_ + "/inputs";
    ASSERT_TRUE(std::filesystem::create_directories(inputs_));
    plain_ = inputs_ + "/plain.okb";
    protected_ = inputs_ + "/protected.okb";
    edit_ = inputs_ + "/edit.txt";
    read_ = inputs_ + "/read.txt";
    answers_ = inputs_ + "/answers.txt";
    ASSERT_TRUE(okb::test::WriteBytes(plain_, kBase));
    ASSERT_TRUE(okb::test::WriteBytes(edit_, "edit-secret\n"));
    ASSERT_TRUE(okb::test::WriteBytes(read_, "read-secret\n"));
    ASSERT_TRUE(okb::test::WriteBytes(answers_, "5\n-5\n"));
    TOstrelKNBFile file;
    file.SetMode(3);
    file.SetContent(kBase.data(), static_cast<std::uint32_t>(kBase.size()));
    // Must be the same word as in edit.txt, which adds a line end; unprotect is expected to open
    // the file with that line end left out.
    file.SetEditPassword("edit-secret");
    file.Save(protected_.c_str());
    ASSERT_THAT(file.ErrorCode(), okb::test::IsResult(okb::kOk));
  }
  okb::test::TTemporaryFolder folder_;

  std::string root_, inputs_, plain_, protected_, edit_, read_, answers_;
};

using okb::test::OpenForEditing;

TEST_F(CliSaveFaultTest, FailedWritesExitWithAMessageAndLoseNothing) {
  // One row for each command: args builds the command line around the scene's target, and written
  // says whether a reported success really left the right content there.
  struct Command {
    const char* name;
    const char* fileName;
    std::function<std::vector<std::string>(const std::string& target)> args;
    // The content a successful write must have left (target given).
    std::function<bool(const std::string& target)> written;
  } commands[] = {
      {"protect", "out.okb",
       [&](const std::string& t) {
         return std::vector<std::string>{"protect", plain_, t, "--edit-password-file", edit_,
                                         "--read-password-file", read_};
       },
       [&](const std::string& t) { return OpenForEditing(t, "edit-secret") == kBase; }},
      {"unprotect", "out.okb",
       [&](const std::string& t) {
         return std::vector<std::string>{"unprotect", protected_, t, "--edit-password-file", edit_};
       },
       [&](const std::string& t) { return okb::test::ReadBytes(t) == kBase; }},
      {"consult --protocol", "out.log",
       [&](const std::string& t) {
         // The target here is the protocol, not a base; plain_ and answers_ stay outside the
         // scene.
         return std::vector<std::string>{"consult", plain_, "--answers", answers_, "--protocol", t};
       },
       [&](const std::string& t) { return okb::test::ReadBytes(t).find("H1") != std::string::npos; }},
  };
  // Three commands by seven faults give the 21 scenes counted at the end. The running number also
  // names each scene's folder, 0 to 20, so no scene meets the leftovers of an earlier one.
  int scenes = 0;
  int injected = 0;
  int skipped = 0;
  for (const Command& command : commands) {
    for (TFault fault : okb::test::AllFaults()) {
      SCOPED_TRACE(std::string(command.name) + ", " + okb::test::FaultName(fault));
      TFaultScene scene(fault, root_ + "/" + std::to_string(scenes++), command.fileName, kPrevious);
      if (scene.Skipped()) {
        EXPECT_TRUE(okb::test::MaySkip(fault)) << scene.SkipReason();
        ++skipped;
        continue;
      }
      // Armed only around the run: a child started by fork and exec inherits both the file size
      // limit and the ignored signal, and the test process gets its own limit back before it
      // checks anything.
      scene.Arm();
      const okb::test::TProgramRun run = okb::test::RunProgram(OKB_PROGRAM, command.args(scene.Target()), "", scene.ChildEnvironment());
      scene.Disarm();
      ++injected;
      const bool ok = run.status == 0;
      if (!ok) {
        // A place no file can go is a usage fault, named before any work.
        const bool place = fault == TFault::TargetIsFolder || fault == TFault::MissingParents;
        EXPECT_EQ(run.status, place ? 2 : 1) << run.err;
        EXPECT_NE(run.err.find("okb: "), std::string::npos) << run.err;
        // The reason in the user's terms, not only the code.
        const char* reason = fault == TFault::TargetIsFolder   ? "под этим именем находится папка"
                             : fault == TFault::MissingParents ? "не найдена"
                             : fault == TFault::FullDisk || fault == TFault::FullDiskShim ? "на диске нет места"
                             : fault == TFault::FileSizeLimit  ? "файл слишком велик"
                                                               : "";
        EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
      } else {
        EXPECT_TRUE(command.written(scene.Target()));
      }
      // After a success the target is compared with its own bytes, since written has judged its
      // content; Verify then looks for changes to everything else in the scene.
      EXPECT_EQ(scene.Verify(ok, ok ? okb::test::ReadBytes(scene.Target()) : std::string()), "") << run.err;
    }
  }
  // Every scene staged or allowed to be skipped, none lost on the way.
  EXPECT_EQ(injected + skipped, 21);
}

}  // namespace
