/*
 * Exercises TRAMFile, a byte buffer with a position, a mode and an error code, by loading,
 * reading, writing, seeking and saving small contents. The mode decides what is allowed: 1 reads,
 * 2 writes, 3 does both and 0 does neither, so a mode is set before content goes in. Calls report
 * through ErrorCode rather than by throwing, and the tests read it right after the call it belongs
 * to, since a later call can replace it. Files are made in the temporary directory of the fixture,
 * whose entries also show whether a save left anything extra behind.
 */
#include "RAMFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "ResultCodes.h"
#include "TestFiles.h"

namespace {

using okbtest::Bytes;
using okbtest::ToBytes;

class RAMFileTest : public okbtest::TempDirTest {
 protected:
  // A file in mode 1 loaded from bytes.
  std::unique_ptr<TRAMFile> Loaded(const Bytes& bytes) {
    const std::string path = PathOf("in.txt");
    WriteBytes(path, bytes);
    auto file = std::make_unique<TRAMFile>();
    // A new object is in mode 0, which refuses to load, so the mode has to come before Load.
    file->SetMode(1);
    file->Load(path.c_str());
    // ASSERT_EQ returns without a value and would not compile in a function that returns a
    // pointer, so a failed load is recorded here and the test goes on.
    EXPECT_EQ(file->ErrorCode(), okb::kOk);
    return file;
  }
};

TEST_F(RAMFileTest, NewObjectIsEmptyAndClosed) {
  TRAMFile file;
  EXPECT_EQ(file.Data(), nullptr);
  EXPECT_EQ(file.Length(), 0u);
  EXPECT_EQ(file.Capacity(), 0u);
  EXPECT_EQ(file.Mode(), 0);
  EXPECT_FALSE(file.HasFileName());
  // The result -1 alone does not say why nothing was read; the error code tells a refusal from the
  // end of the data.
  EXPECT_EQ(file.GetByte(), -1);
  EXPECT_EQ(file.ErrorCode(), okb::kReadNotPermitted);
  file.PutByte(1);
  EXPECT_EQ(file.ErrorCode(), okb::kWriteNotPermitted);
  // A null name only asks for a rewind, yet it too needs a mode that reads.
  file.Load(nullptr);
  EXPECT_EQ(file.ErrorCode(), okb::kReadNotPermitted);
}

TEST_F(RAMFileTest, LoadHoldsTheWholeFileAndNullNameRewinds) {
  // The zero byte must not end the content, and 0xFF must come back from GetByte as 255, distinct
  // from the -1 that marks the end.
  const Bytes bytes = {'a', 0, 0xFF, '\r', '\n', 0x98};
  auto file = Loaded(bytes);
  EXPECT_EQ(Bytes(file->Data(), file->Data() + file->Length()), bytes);
  EXPECT_EQ(file->Capacity(), bytes.size());
  EXPECT_EQ(file->FileName(), PathOf("in.txt"));
  EXPECT_EQ(file->Mode(), 1);
  for (std::uint8_t b : bytes) EXPECT_EQ(file->GetByte(), b);
  EXPECT_EQ(file->GetByte(), -1);
  EXPECT_EQ(file->ErrorCode(), okb::kEndOfData);
  EXPECT_EQ(file->Position(), bytes.size());  // unchanged at the end
  file->Load(nullptr);
  EXPECT_EQ(file->ErrorCode(), okb::kOk);
  EXPECT_EQ(file->Position(), 0u);
  EXPECT_EQ(file->GetByte(), 'a');
}

TEST_F(RAMFileTest, EmptyFileLoads) {
  auto file = Loaded({});
  EXPECT_EQ(file->Length(), 0u);
  EXPECT_EQ(file->GetByte(), -1);
  EXPECT_EQ(file->ErrorCode(), okb::kEndOfData);
}

TEST_F(RAMFileTest, FailedLoadLeavesModeClosed) {
  struct Case {
    const char* what;
    std::string path;
  };
  std::filesystem::create_directory(dir_ / "folder");
  const Case cases[] = {
      {"missing file", PathOf("missing.okb")},
      {"a folder", PathOf("folder")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRAMFile file;
    file.SetMode(3);
    // Content is put in first, so the length of 0 below shows that a failed load also drops what
    // the buffer held.
    file.SetContent("xyz", 3);
    file.Load(c.path.c_str());
    EXPECT_EQ(file.ErrorCode(), okb::kOpenFailed);
    // The failed load closes the object, which is why the read below reports kReadNotPermitted and
    // not kEndOfData.
    EXPECT_EQ(file.Mode(), 0);
    EXPECT_EQ(file.Length(), 0u);
    EXPECT_EQ(file.GetByte(), -1);
    EXPECT_EQ(file.ErrorCode(), okb::kReadNotPermitted);
  }
}

TEST_F(RAMFileTest, LoadNeedsAReadingMode) {
  WriteBytes(PathOf("a.txt"), ToBytes("abc"));
  for (std::uint8_t mode : {0, 2}) {
    TRAMFile file;
    file.SetMode(mode);
    file.Load(PathOf("a.txt").c_str());
    EXPECT_EQ(file.ErrorCode(), okb::kReadNotPermitted);
    // Unlike a file that cannot be opened, a refusal by mode leaves the mode as it was.
    EXPECT_EQ(file.Mode(), mode);
    EXPECT_EQ(file.Data(), nullptr);
  }
}

TEST_F(RAMFileTest, GetLineCases) {
  struct Case {
    const char* what;
    std::string bytes;
    int size;
    const char* line;  // null: no line expected
    std::int32_t code;
  };
  // A CR ends a line and takes the following byte with it, whatever that is; the caller gets a
  // single line feed instead. With no byte after the CR, the result is kEndOfData. A tab, a bare
  // line feed or a line too long gives null with kOk, so null alone does not mean the end. The
  // size counts the line feed and the NUL: 8 characters + 2 = 10 fit in ten, 9 + 2 = 11 do not.
  const Case cases[] = {
      {"CR LF", "abc\r\n", 100, "abc\n", okb::kOk},
      {"CR and any byte", "abc\rX", 100, "abc\n", okb::kOk},
      {"end of data", "abc", 100, nullptr, okb::kEndOfData},
      {"CR at the end of data", "abc\r", 100, nullptr, okb::kEndOfData},
      {"tab", "a\tb\r\n", 100, nullptr, okb::kOk},
      {"bare line feed", "ab\ncd\r\n", 100, nullptr, okb::kOk},
      {"eight characters fit in ten", "12345678\r\n", 10, "12345678\n", okb::kOk},
      {"nine characters do not", "123456789\r\n", 10, nullptr, okb::kOk},
      {"empty line", "\r\n", 2, "\n", okb::kOk},
      {"Windows-1251 letters", "\xC0\xE1\xFF\x98\r\n", 100, "\xC0\xE1\xFF\x98\n", okb::kOk},
      {"nothing fits", "a\r\n", 1, nullptr, okb::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto file = Loaded(ToBytes(c.bytes));
    char buffer[100];
    // The filler keeps stray zeros in the buffer from passing for the terminator GetLine has to
    // write.
    std::memset(buffer, '#', sizeof buffer);
    char* result = file->GetLine(buffer, c.size);
    EXPECT_EQ(file->ErrorCode(), c.code);
    if (c.line) {
      ASSERT_EQ(result, buffer);
      EXPECT_STREQ(buffer, c.line);
    } else {
      EXPECT_EQ(result, nullptr);
    }
  }
}

TEST_F(RAMFileTest, GetLineReadsLineAfterLine) {
  auto file = Loaded(ToBytes("first\r\nsecond\r\n\r\nlast"));
  char buffer[32];
  ASSERT_NE(file->GetLine(buffer, sizeof buffer), nullptr);
  EXPECT_STREQ(buffer, "first\n");
  ASSERT_NE(file->GetLine(buffer, sizeof buffer), nullptr);
  EXPECT_STREQ(buffer, "second\n");
  ASSERT_NE(file->GetLine(buffer, sizeof buffer), nullptr);
  EXPECT_STREQ(buffer, "\n");
  // The last text has no CR after it, so it is not handed out as a line.
  EXPECT_EQ(file->GetLine(buffer, sizeof buffer), nullptr);
  EXPECT_EQ(file->ErrorCode(), okb::kEndOfData);
}

// GetLine must read through the virtual GetByte, which a derived class
// replaces to decode its data.
TEST_F(RAMFileTest, GetLineReadsThroughTheVirtualGetByte) {
  struct TShouting : TRAMFile {
    int GetByte() override {
      int c = TRAMFile::GetByte();
      // The end marker -1 lies outside the letter range and passes through unchanged.
      return (c >= 'a' && c <= 'z') ? c - 32 : c;
    }
  } file;
  file.SetMode(3);
  file.SetContent("abc\r\n", 5);
  char buffer[16];
  ASSERT_NE(file.GetLine(buffer, sizeof buffer), nullptr);
  EXPECT_STREQ(buffer, "ABC\n");
}

TEST_F(RAMFileTest, PutByteGrowsByDoublingPlus512) {
  TRAMFile file;
  file.SetMode(2);
  file.PutByte('x');
  EXPECT_EQ(file.ErrorCode(), okb::kOk);
  EXPECT_EQ(file.Capacity(), 512u);
  // Each step is twice the old capacity plus 512: 512 gives 1536, 1536 gives 3584 and 3584 gives
  // 7680.
  std::uint32_t expected[] = {1536, 3584, 7680};
  for (std::uint32_t capacity : expected) {
    while (file.Length() < file.Capacity()) file.PutByte(static_cast<std::uint8_t>(file.Length()));
    // The buffer is exactly full here, so this one byte forces the next growth.
    file.PutByte(0);
    EXPECT_EQ(file.Capacity(), capacity);
  }
  // Growth must carry the old bytes over. Index 0 holds 'x', and the others hold their index cut
  // to eight bits, so index 256 holds 0.
  for (std::uint32_t i = 1; i < 512; ++i) ASSERT_EQ(file.Data()[i], static_cast<std::uint8_t>(i));

  TRAMFile content;
  content.SetMode(3);
  content.SetContent("abcd", 4);
  // SetContent allocates just the size given, so the next appended byte has to grow the buffer.
  EXPECT_EQ(content.Capacity(), 4u);
  content.Seek(1, 2);
  content.PutByte('e');
  EXPECT_EQ(content.Capacity(), 2 * 4 + 512u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(content.Data()), content.Length()), "abcde");
}

TEST_F(RAMFileTest, PutByteOverwritesInsideAndAppendsAtTheEnd) {
  TRAMFile file;
  file.SetMode(3);
  file.SetContent("abc", 3);
  file.Seek(1, 0);
  file.PutByte('X');
  EXPECT_EQ(file.Length(), 3u);
  EXPECT_EQ(file.Position(), 2u);
  // Seek(1, 2) then PutByte(0) appends a terminating NUL, as the editor does.
  file.Seek(1, 2);
  EXPECT_EQ(file.Position(), 3u);
  file.PutByte(0);
  EXPECT_EQ(file.Length(), 4u);
  EXPECT_STREQ(reinterpret_cast<const char*>(file.Data()), "aXc");
}

TEST_F(RAMFileTest, PutBytePastTheEndFillsTheGapWithZeros) {
  TRAMFile file;
  file.SetMode(3);
  file.SetContent("ab", 2);
  // Position 5 lies past the length of 2; the write zeroes indexes 2 to 4, and the length becomes
  // 6.
  file.Seek(5, 0);
  file.PutByte('z');
  EXPECT_EQ(file.ErrorCode(), okb::kOk);
  ASSERT_EQ(file.Length(), 6u);
  EXPECT_EQ(Bytes(file.Data(), file.Data() + 6), (Bytes{'a', 'b', 0, 0, 0, 'z'}));
}

TEST_F(RAMFileTest, SeekOrigins) {
  struct Case {
    std::int32_t offset;
    int origin;
    std::uint32_t position;
  };
  // The start is position 1 of 10 bytes. Origin 0 counts from the beginning and origin 1 from the
  // current position, so 2 gives 3. Origin 2 counts from the last byte, not from the length: 0
  // gives 9, and 1 gives 10, where appending starts. Positions past the end are accepted, and an
  // unknown origin such as 5 leaves the position alone.
  const Case cases[] = {
      {3, 0, 3}, {2, 1, 3}, {-1, 1, 0}, {0, 2, 9}, {1, 2, 10}, {-9, 2, 0}, {40, 0, 40}, {7, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << ", " << c.origin);
    TRAMFile file;
    file.SetMode(3);
    file.SetContent("0123456789", 10);
    file.SetPosition(1);
    // A code set beforehand shows that Seek itself resets it to kOk.
    file.SetErrorCode(99);
    file.Seek(c.offset, c.origin);
    EXPECT_EQ(file.ErrorCode(), okb::kOk);
    EXPECT_EQ(file.Position(), c.position);
  }
  TRAMFile file;
  file.SetMode(3);
  file.SetContent("01", 2);
  file.Seek(10, 0);
  EXPECT_EQ(file.GetByte(), -1);
  EXPECT_EQ(file.ErrorCode(), okb::kEndOfData);
}

TEST_F(RAMFileTest, ModesRefuseWhatTheyDoNotPermit) {
  auto file = Loaded(ToBytes("abc"));
  file->PutByte('x');
  EXPECT_EQ(file->ErrorCode(), okb::kWriteNotPermitted);
  file->SetContent("zz", 2);
  EXPECT_EQ(file->ErrorCode(), okb::kWriteNotPermitted);
  // The refused calls must leave the loaded bytes untouched.
  EXPECT_EQ(Bytes(file->Data(), file->Data() + file->Length()), ToBytes("abc"));

  TRAMFile writer;
  writer.SetMode(2);
  writer.SetContent("abc", 3);
  EXPECT_EQ(writer.GetByte(), -1);
  EXPECT_EQ(writer.ErrorCode(), okb::kReadNotPermitted);
  writer.SetMode(3);  // nothing to save when destroyed
}

TEST_F(RAMFileTest, SaveInAModeWithoutWritingWritesNothing) {
  for (std::uint8_t mode : {0, 1}) {
    TRAMFile file;
    file.SetMode(3);
    file.SetContent("abc", 3);
    // SetContent needs a mode that writes, so the mode under test is set only afterwards.
    file.SetMode(mode);
    file.Save(PathOf("out.txt").c_str());
    // A save skipped because of the mode still reports kOk, so that code does not prove a file was
    // written.
    EXPECT_EQ(file.ErrorCode(), okb::kOk);
    EXPECT_FALSE(std::filesystem::exists(PathOf("out.txt")));
  }
}

TEST_F(RAMFileTest, SaveWritesTheBufferAndRemembersTheName) {
  TRAMFile file;
  file.SetMode(3);
  file.SetContent("abc\r\n", 5);
  file.Save(nullptr);  // no name yet: nothing to do
  EXPECT_EQ(file.ErrorCode(), okb::kOk);
  EXPECT_TRUE(Entries().empty());
  file.Save(PathOf("out.txt").c_str());
  EXPECT_EQ(file.ErrorCode(), okb::kOk);
  EXPECT_EQ(ReadBytes(PathOf("out.txt")), ToBytes("abc\r\n"));
  file.SetContent("x", 1);
  // The name given to the earlier Save is used again, and the shorter content replaces the whole
  // file.
  file.Save(nullptr);
  EXPECT_EQ(ReadBytes(PathOf("out.txt")), ToBytes("x"));
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.txt"});
}

// The inner blocks end each object's life before the disk is checked. Mode 2 writes the content
// under the set name on destruction; mode 3 discards it unless Save was called.
TEST_F(RAMFileTest, DestructorSavesOnlyInWriteMode) {
  {
    TRAMFile file;
    file.SetMode(2);
    file.SetContent("kept", 4);
    file.SetFileName(PathOf("mode2.txt").c_str());
  }
  EXPECT_EQ(ReadBytes(PathOf("mode2.txt")), ToBytes("kept"));
  {
    TRAMFile file;
    file.SetMode(3);
    file.SetContent("lost", 4);
    file.SetFileName(PathOf("mode3.txt").c_str());
  }
  EXPECT_FALSE(std::filesystem::exists(PathOf("mode3.txt")));
}

TEST_F(RAMFileTest, FailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  // A folder already under the target name makes the save fail.
  std::filesystem::create_directory(dir_ / "target.txt");
  TRAMFile file;
  file.SetMode(3);
  file.SetContent("new", 3);
  file.Save(PathOf("target.txt").c_str());
  EXPECT_EQ(file.ErrorCode(), okb::kOpenFailed);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "target.txt"));
  // The folder is the sole entry, so the failed save left no temporary file beside it.
  EXPECT_EQ(Entries(), std::vector<std::string>{"target.txt"});

  file.Save(PathOf("no-such-folder/x.txt").c_str());
  EXPECT_EQ(file.ErrorCode(), okb::kOpenFailed);
}

}  // namespace
