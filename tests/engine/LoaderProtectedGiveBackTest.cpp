// After a successful load of a large protected base its coded bytes go back
// to the system; that may not change what a load decides, what a rewind, a
// password retry or a save after it does, or the file object a load leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "KnowledgeBaseFiles.h"
#include "Ostrel.h"
#include "OstrelKNBFile.h"
#include "RAMFile.h"
#include "ResultCodes.h"
#include "ResultMatchers.h"

namespace {

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A base of about the given size, its numbers from a seed of its own.
std::string LargeText(std::size_t bytes) {
  return okbtest::LargeText(bytes, "Generated protected base", 1500, 11);
}

// The file object's reading state, as a load leaves it.
std::string FileFields(const TOstrelKNBFile& f) {
  return "len " + std::to_string(f.Length()) + " cap " + std::to_string(f.Capacity()) + " pos " +
         std::to_string(f.Position()) + " err " + std::to_string(f.ErrorCode()) + " mode " + std::to_string(f.Mode()) +
         " format " + std::to_string(f.Format()) + " index " + std::to_string(f.Mark().streamIndex) + " bits " +
         std::to_string(f.Mark().bitCount) + " state " + std::to_string(f.Mark().scramblerState) + " byte " +
         std::to_string(f.Mark().currentByte) + " last " + std::to_string(f.StreamLastForTests()) + " code " +
         std::to_string(f.CodeByteForTests()) + " text " + std::to_string(f.HoldsText()) + "\n";
}

class LoaderProtectedGiveBackTest : public testing::Test {
 protected:
  // Writes text as a protected container, as the editor saves it.
  std::string Protect(const std::string& text, const char* readPassword) {
    return okbtest::WriteProtected(folder, text, readPassword);
  }

  // Loads the file after a base already loaded (asking for the read
  // password first when it has one), rewinds and loads it again, then saves
  // it; with its buffer kept whole or able to give bytes back.
  std::string Loads(const std::string& file, const std::string& text, const char* password, bool giveBack) {
    TOstrel engine;
    engine.File().SetLargeFileSizeForTests(giveBack ? 1 : UINT32_MAX);
    const std::string earlier = folder.Write("earlier.okb", okbtest::Join(okbtest::SampleLines()));
    EXPECT_THAT(engine.Load(earlier.c_str(), nullptr).code, okb::test::IsResult(okb::kOk));
    std::string result;
    okb::TResult loaded = engine.Load(file.c_str(), nullptr);
    std::int32_t code = loaded.code;
    if (password != nullptr) {
      // Nothing is read before the password stage is passed, and a wrong
      // one leaves the bytes for another try.
      EXPECT_EQ(code, okb::kReadPasswordNeeded);
      EXPECT_FALSE(engine.File().GivenBack());
      EXPECT_EQ(engine.Load(nullptr, "wrong").code, okb::kWrongPassword);
      EXPECT_FALSE(engine.File().GivenBack());
      result += FileFields(engine.File());
      loaded = engine.Load(nullptr, password);
      code = loaded.code;
    }
    result += okbtest::LoadOutcome(engine, loaded) + FileFields(engine.File());
    CheckFileLeft(engine, file, code, giveBack);
    loaded = engine.Load(nullptr, password);
    code = loaded.code;
    result += "again\n" + okbtest::LoadOutcome(engine, loaded) + FileFields(engine.File());
    CheckFileLeft(engine, file, code, giveBack);

    // A save decodes the text from the bytes given back, and leaves the
    // reader where it was.
    const std::string fields = FileFields(engine.File());
    const std::int32_t left = engine.File().ErrorCode();
    const std::string copy = folder.Path("copy.okb");
    engine.File().Save(copy.c_str());
    EXPECT_THAT(engine.File().ErrorCode(), okb::test::IsResult(okb::kOk));
    EXPECT_TRUE(ReadAll(copy) == text);
    engine.File().SetErrorCode(left);
    EXPECT_EQ(FileFields(engine.File()), fields);
    return result;
  }

  // A success leaves every coded byte given back when they can be; a fault
  // leaves the buffer holding the file as read.
  void CheckFileLeft(TOstrel& engine, const std::string& file, std::int32_t code, bool giveBack) {
    if (code == okb::kOk) {
      EXPECT_EQ(engine.File().GivenBack(), giveBack);
      return;
    }
    EXPECT_FALSE(engine.File().GivenBack());
    const std::string bytes = ReadAll(file);
    ASSERT_NE(engine.File().Data(), nullptr);
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(engine.File().Data()), bytes.size()) == bytes);
  }

  void ExpectAlike(const std::string& text, const char* password = nullptr) {
    const std::string file = Protect(text, password);
    const std::string whole = Loads(file, text, password, false);
    const std::string givenBack = Loads(file, text, password, true);
    std::size_t at = 0;
    while (at < whole.size() && at < givenBack.size() && whole[at] == givenBack[at]) ++at;
    EXPECT_TRUE(whole == givenBack) << "from byte " << at << ":\n"
                                    << whole.substr(at, 200) << "\nagainst\n" << givenBack.substr(at, 200);
  }

  okbtest::TempFolder folder;
};

TEST_F(LoaderProtectedGiveBackTest, SmallBasesLoadAlike) {
  const std::string head = "Base\r\n\r\nE0\r\nE1\r\n\r\n";
  const std::string cases[] = {
      okbtest::Join(okbtest::SampleLines()),
      head + "H,0.5,0,0.7,0.2",          // the last line without its line end
      head + "H,0.5,0,0.7,0.2\r\n\r\n",  // an empty line after the outcomes
      head + "H,0.5,2,0.7,0.2\r\n",      // no evidence 2
      "Base\r\n\r\nE0\r\n",              // ends in the evidences
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    ExpectAlike(text);
    ExpectAlike(text, "read");
  }
}

TEST_F(LoaderProtectedGiveBackTest, LargeBasesLoadAlike) {
  // Several megabytes of coded bytes go back after the load.
  const std::string text = LargeText(5u << 20);
  {
    const std::string file = Protect(text, nullptr);
    TOstrel engine;
    engine.File().SetLargeFileSizeForTests(1);
    ASSERT_THAT(engine.Load(file.c_str(), nullptr).code, okb::test::IsResult(okb::kOk));
    EXPECT_TRUE(engine.File().GivenBack());
  }
  ExpectAlike(text);
  ExpectAlike(text, "read");
  // A fault on the last line, after most bytes have gone back.
  ExpectAlike(text + "Last,0.5,0,0.5,9.5\r\n");
  ExpectAlike(text + "Last,0.5,99999,0.5,0.5\r\n", "read");
  // A fault in the middle of the text.
  std::string broken = text;
  broken[broken.size() / 2] = '\t';
  ExpectAlike(broken);
}

TEST_F(LoaderProtectedGiveBackTest, AFileCutShortAfterALoadFailsTheRewind) {
  const std::string text = LargeText(3u << 20);
  const std::string file = Protect(text, nullptr);
  TOstrel engine;
  engine.File().SetLargeFileSizeForTests(1);
  ASSERT_THAT(engine.Load(file.c_str(), nullptr).code, okb::test::IsResult(okb::kOk));
  ASSERT_TRUE(engine.File().GivenBack());
  ASSERT_EQ(::truncate(file.c_str(), 100), 0);
  EXPECT_EQ(engine.Load(nullptr, nullptr).code, okb::kShortRead);
  EXPECT_EQ(engine.File().Data(), nullptr);
  EXPECT_EQ(engine.File().Length(), 0u);
  EXPECT_FALSE(engine.File().GivenBack());
  EXPECT_EQ(engine.File().GetByte(), -1);
  // Still a usable object: another base loads.
  const std::string other = folder.Write("other.okb", okbtest::Join(okbtest::SampleLines()));
  EXPECT_THAT(engine.Load(other.c_str(), nullptr).code, okb::test::IsResult(okb::kOk));
}

}  // namespace
