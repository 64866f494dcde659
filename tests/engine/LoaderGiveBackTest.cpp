// A large plain base is read from the file a window at a time, its bytes
// never held whole; that may not change what a load decides, what a load of
// the bytes again decides, or the file object a failed load leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "KnowledgeBaseFiles.h"
#include "Ostrel.h"
#include "RAMFile.h"
#include "ResultCodes.h"
#include "ResultMatchers.h"

namespace {

// A base of about the given size, its numbers from a seed of its own.
std::string LargeText(std::size_t bytes) {
  return okbtest::LargeText(bytes, "Generated base", 2000, 5);
}

class LoaderGiveBackTest : public testing::Test {
 protected:
  // Loads the file twice, after a base already loaded and then from the
  // bytes held, with its buffer kept whole or able to give bytes back.
  std::string Loads(const std::string& file, bool giveBack) {
    largeFiles_ = giveBack;
    TOstrel engine;
    engine.File().SetLargeFileSizeForTests(giveBack ? 1 : UINT32_MAX);
    const std::string earlier = folder.Write("earlier.okb", okbtest::Join(okbtest::SampleLines()));
    EXPECT_THAT(engine.Load(earlier.c_str(), nullptr).code, okb::test::IsResult(okb::kOk));
    okb::TResult loaded = engine.Load(file.c_str(), nullptr);
    std::int32_t code = loaded.code;
    std::string result = okbtest::LoadOutcome(engine, loaded);
    CheckFileLeft(engine, file, code);
    loaded = engine.Load(nullptr, nullptr);
    code = loaded.code;
    result += "again\n" + okbtest::LoadOutcome(engine, loaded);
    CheckFileLeft(engine, file, code);
    return result;
  }

  // A success leaves the bytes given back when they can be; a fault leaves
  // the buffer holding the file as read.
  void CheckFileLeft(TOstrel& engine, const std::string& file, std::int32_t code) {
    if (code == okb::kOk) {
      EXPECT_EQ(engine.File().GivenBack(), engine.File().Length() > 0 && largeFiles_);
      return;
    }
    EXPECT_FALSE(engine.File().GivenBack());
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(engine.File().Data()), engine.File().Length()) == bytes);
  }

  void ExpectAlike(const std::string& text) {
    const std::string file = folder.Write("base.okb", text);
    const std::string whole = Loads(file, false);
    const std::string givenBack = Loads(file, true);
    // The texts of a large base are long: only where they part is shown.
    std::size_t at = 0;
    while (at < whole.size() && at < givenBack.size() && whole[at] == givenBack[at]) ++at;
    EXPECT_TRUE(whole == givenBack) << "from byte " << at << ":\n"
                                    << whole.substr(at, 200) << "\nagainst\n" << givenBack.substr(at, 200);
  }

  okbtest::TempFolder folder;
  bool largeFiles_ = false;
};

TEST_F(LoaderGiveBackTest, SmallBasesLoadAlike) {
  const std::string head = "Base\r\n\r\nE0\r\nE1\r\n\r\n";
  const std::string cases[] = {
      okbtest::Join(okbtest::SampleLines()),
      head + "H,0.5,0,0.7,0.2",          // the last line without its line end
      head + "H,0.5,0,0.7,0.2\r\n\r\n",  // an empty line after the outcomes
      head + "H,0.5,2,0.7,0.2\r\n",      // no evidence 2
      head + "H,1.5,0,0.7,0.2\r\n",      // prior above 1
      "Base\r\n",                        // ends in the description
      "Base\r\n\r\nE0\r\n",              // ends in the evidences
      "\r\n\r\n\r\nH,0,0,0,0\r\n",       // no evidence for the entry
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    ExpectAlike(text);
  }
}

TEST_F(LoaderGiveBackTest, LargeBasesLoadAlike) {
  // Big enough that bytes go back while the outcomes are read.
  const std::string text = LargeText(9u << 20);
  const std::string loads = Loads(folder.Write("base.okb", text), true);
  ASSERT_EQ(loads.substr(0, 2), "0 ");
  ExpectAlike(text);
  // A fault on the last line, after most bytes have gone back.
  ExpectAlike(text + "Last,0.5,0,0.5,9.5\r\n");
  ExpectAlike(text + "Last,0.5,99999,0.5,0.5\r\n");
  // A fault in the middle of the text.
  std::string broken = text;
  broken[broken.size() / 2] = '\t';
  ExpectAlike(broken);
}

// A large plain text is read from the file as the load goes: a file cut
// short since it was opened is a short read, never a smaller base.
TEST_F(LoaderGiveBackTest, AFileCutShortAfterALoadFailsTheNextLoad) {
  const std::string text = LargeText(3u << 20);
  const std::string file = folder.Write("base.okb", text);
  TOstrel engine;
  engine.File().SetLargeFileSizeForTests(1);
  ASSERT_THAT(engine.Load(file.c_str(), nullptr).code, okb::test::IsResult(okb::kOk));
  const std::int32_t outcomes = engine.Hypotheses()->Count();
  ASSERT_TRUE(engine.File().GivenBack());
  ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(text.size() / 2)), 0);
  EXPECT_EQ(engine.Load(nullptr, nullptr).code, okb::kShortRead);
  // The base loaded before stays in force.
  EXPECT_EQ(engine.Hypotheses()->Count(), outcomes);
}

}  // namespace
