// A large file's bytes stay in the file until asked for, and a buffer that
// holds them can give its memory back to the system; whatever then wants
// them gets them again from the file it was read from, and nothing else of
// the object changes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "AtomicFile.h"
#include "RAMFile.h"
#include "ResultCodes.h"
#include "TestFiles.h"

namespace {

using okbtest::Bytes;

class RAMFileGiveBackTest : public okbtest::TempDirTest {
 protected:
  void SetUp() override {
    okbtest::TempDirTest::SetUp();
    // Several huge pages' worth, so that bytes go back before the end too.
    bytes_.resize(5u << 20);
    std::uint32_t state = 1;
    for (auto& b : bytes_) {
      state = state * 1664525u + 1013904223u;
      b = static_cast<std::uint8_t>(state >> 24);
    }
    path_ = PathOf("large.bin");
    WriteBytes(path_, bytes_);
  }
  // As a large file, whose memory can go back.
  void LoadInto(TRAMFile& file, std::uint8_t mode = 1) {
    file.SetLargeFileSizeForTests(1);
    file.SetMode(mode);
    file.Load(path_.c_str());
    ASSERT_EQ(file.ErrorCode(), okb::kOk);
    ASSERT_EQ(file.Length(), bytes_.size());
  }

  // What the buffer holds, taken back first.
  Bytes Held(TRAMFile& file) const {
    EXPECT_TRUE(file.TakeBack());
    return Bytes(file.Data(), file.Data() + file.Length());
  }

  Bytes bytes_;
  std::string path_;
};

TEST_F(RAMFileGiveBackTest, BytesGivenBackComeBackForEveryReader) {
  TRAMFile file;
  LoadInto(file);
  file.SetPosition(3u << 20);
  EXPECT_TRUE(file.GivenBack());
  // A reader that goes through them once reads them from the file and
  // needs nothing back.
  std::uint8_t window[64];
  ASSERT_EQ(file.ReadGivenBack(file.Position(), window, sizeof window), sizeof window);
  EXPECT_EQ(Bytes(window, window + sizeof window), Bytes(bytes_.begin() + (3u << 20), bytes_.begin() + (3u << 20) + 64));
  EXPECT_EQ(file.ReadGivenBack(file.Length(), window, sizeof window), 0u);
  EXPECT_TRUE(file.GivenBack());
  EXPECT_EQ(file.Data(), nullptr);
  EXPECT_EQ(file.GetByte(), bytes_[3u << 20]);
  EXPECT_FALSE(file.GivenBack());
  EXPECT_EQ(file.Position(), (3u << 20) + 1);
  EXPECT_EQ(file.Length(), bytes_.size());
  EXPECT_EQ(file.Capacity(), bytes_.size());

  // A rewind and GetByte, GetLine or a direct reader after TakeBack.
  file.Load(nullptr);
  EXPECT_EQ(file.ErrorCode(), okb::kOk);
  EXPECT_EQ(file.GetByte(), bytes_[0]);
  EXPECT_FALSE(file.GivenBack());
  EXPECT_EQ(Held(file), bytes_);

  file.GiveBackBefore(file.Length());
  EXPECT_TRUE(file.GivenBack());
  EXPECT_TRUE(file.TakeBack());
  EXPECT_FALSE(file.GivenBack());
  EXPECT_EQ(Held(file), bytes_);
}

TEST_F(RAMFileGiveBackTest, WritingAndSavingTakeTheBytesBackFirst) {
  TRAMFile file;
  LoadInto(file, 3);
  file.GiveBackBefore(file.Length());
  file.SetPosition(7);
  file.PutByte('x');
  EXPECT_EQ(file.ErrorCode(), okb::kOk);
  Bytes expected = bytes_;
  expected[7] = 'x';
  EXPECT_EQ(Held(file), expected);

  file.GiveBackBefore(file.Length());
  const std::string copy = PathOf("copy.bin");
  file.Save(copy.c_str());
  EXPECT_EQ(file.ErrorCode(), okb::kOk);
  EXPECT_EQ(ReadBytes(copy), expected);
}

TEST_F(RAMFileGiveBackTest, AFileReplacedOnDiskStillGivesTheBytesRead) {
  TRAMFile file;
  LoadInto(file);
  file.GiveBackBefore(file.Length());
  ASSERT_EQ(okb::WriteFileAtomically(path_, reinterpret_cast<const std::uint8_t*>("new"), 3), okb::kOk);
  EXPECT_TRUE(file.TakeBack());
  EXPECT_EQ(Held(file), bytes_);
}

TEST_F(RAMFileGiveBackTest, AFileCutShortEmptiesTheBuffer) {
  TRAMFile file;
  LoadInto(file);
  file.GiveBackBefore(file.Length());
  ASSERT_EQ(::truncate(path_.c_str(), 100), 0);
  file.Load(nullptr);
  EXPECT_EQ(file.GetByte(), -1);
  EXPECT_EQ(file.ErrorCode(), okb::kShortRead);
  EXPECT_EQ(file.Data(), nullptr);
  EXPECT_EQ(file.Length(), 0u);
  EXPECT_FALSE(file.GivenBack());
  // Still a usable object: a load of the file as it now is.
  file.Load(path_.c_str());
  EXPECT_EQ(file.ErrorCode(), okb::kOk);
  EXPECT_EQ(Held(file), Bytes(bytes_.begin(), bytes_.begin() + 100));
}

TEST_F(RAMFileGiveBackTest, SmallFilesAndOtherBuffersKeepTheirBytes) {
  const std::string small = PathOf("small.bin");
  WriteBytes(small, Bytes(bytes_.begin(), bytes_.begin() + 1000));
  TRAMFile file;
  file.SetMode(3);
  file.Load(small.c_str());
  file.GiveBackBefore(file.Length());
  EXPECT_FALSE(file.GivenBack());
  EXPECT_EQ(Held(file), Bytes(bytes_.begin(), bytes_.begin() + 1000));

  file.SetContent(bytes_.data(), static_cast<std::uint32_t>(bytes_.size()));
  file.GiveBackBefore(file.Length());
  EXPECT_FALSE(file.GivenBack());
  EXPECT_EQ(Held(file), bytes_);
}

TEST_F(RAMFileGiveBackTest, AVeryLargeFileIsReadWhole) {
  // Large, and of a size that is no multiple of a page.
  Bytes large;
  for (int copy = 0; copy < 5; ++copy) large.insert(large.end(), bytes_.begin(), bytes_.end());
  large.resize(large.size() - 12345);
  for (std::size_t i = 0; i < large.size(); i += 4096) large[i] = static_cast<std::uint8_t>(i >> 12);
  const std::string path = PathOf("very-large.bin");
  WriteBytes(path, large);
  TRAMFile file;
  file.SetMode(1);
  file.Load(path.c_str());
  ASSERT_EQ(file.ErrorCode(), okb::kOk);
  ASSERT_EQ(file.Length(), large.size());
  EXPECT_TRUE(Held(file) == large);
}

}  // namespace
