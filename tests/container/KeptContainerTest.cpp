// Protected files written once and kept, each beside its text: the reader is
// held to bytes it did not just write, so a constant changed alike in the
// reader and the writer no longer passes unnoticed. Only the loading and
// reading interface is used, as the programs use it.
#include "OstrelKNBFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "ResultCodes.h"

namespace {

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Kept {
  const char* container;
  const char* text;
  const char* edit;
  const char* read;
};

// The two small files in tests/container/data were written by `okb protect`
// from small.txt beside them, with these passwords (the second without a
// read password), and are never written again.
const Kept kKept[] = {
    {OKB_SOURCE_DIR "/tests/container/data/small-protected.okb", OKB_SOURCE_DIR "/tests/container/data/small.txt",
     "small-edit", "small-read"},
    {OKB_SOURCE_DIR "/tests/container/data/small-edit-only.okb", OKB_SOURCE_DIR "/tests/container/data/small.txt",
     "small-edit", nullptr},
    {OKB_SOURCE_DIR "/examples/car-protected.okb", OKB_SOURCE_DIR "/examples/car.okb", "ostrel-edit",
     "ostrel-read"},
};

TEST(KeptContainerTest, ConsultationReadsTheKeptTextWithTheReadPasswordOnly) {
  for (const Kept& k : kKept) {
    SCOPED_TRACE(k.container);
    const std::string text = FileText(k.text);
    ASSERT_FALSE(text.empty());
    for (const char* wrong : {"", "wrong", k.edit}) {
      if (k.read == nullptr) break;
      SCOPED_TRACE(wrong);
      TOstrelKNBFile file;
      file.SetMode(1);
      file.SetPurpose(1);
      file.Load(k.container);
      ASSERT_EQ(file.ErrorCode(), okb::kReadPasswordNeeded);
      file.SetReadPassword(wrong);
      file.Load(nullptr);
      EXPECT_NE(file.ErrorCode(), okb::kOk);
    }
    TOstrelKNBFile file;
    file.SetMode(1);
    file.SetPurpose(1);
    file.Load(k.container);
    if (k.read != nullptr) {
      ASSERT_EQ(file.ErrorCode(), okb::kReadPasswordNeeded);
      EXPECT_EQ(file.Format(), 1);
      file.SetReadPassword(k.read);
      file.Load(nullptr);
    } else {
      EXPECT_EQ(file.Format(), 2);  // opens for consultation at once
    }
    ASSERT_EQ(file.ErrorCode(), okb::kOk);
    ASSERT_EQ(file.Length(), text.size());
    std::string read;
    for (int c; (c = file.GetByte()) >= 0;) read.push_back(static_cast<char>(c));
    EXPECT_EQ(file.ErrorCode(), okb::kEndOfData);
    EXPECT_EQ(read, text);
    // A rewind decodes the same bytes again, the second time in blocks.
    file.Seek(0, 0);
    std::string again(text.size(), '\0');
    EXPECT_EQ(file.GetBytes(reinterpret_cast<std::uint8_t*>(again.data()), static_cast<std::uint32_t>(again.size())),
              text.size());
    EXPECT_EQ(again, text);
  }
}

TEST(KeptContainerTest, EditingHoldsTheKeptTextWithTheEditPassword) {
  for (const Kept& k : kKept) {
    SCOPED_TRACE(k.container);
    const std::string text = FileText(k.text);
    TOstrelKNBFile refused;
    refused.SetMode(3);
    refused.SetPurpose(2);
    refused.Load(k.container);
    ASSERT_EQ(refused.ErrorCode(), okb::kEditPasswordNeeded);
    refused.SetEditPassword(k.read != nullptr ? k.read : "wrong");
    refused.Load(nullptr);
    EXPECT_NE(refused.ErrorCode(), okb::kOk);

    TOstrelKNBFile file;
    file.SetMode(3);
    file.SetPurpose(2);
    file.Load(k.container);
    ASSERT_EQ(file.ErrorCode(), okb::kEditPasswordNeeded);
    file.SetEditPassword(k.edit);
    file.Load(nullptr);
    ASSERT_EQ(file.ErrorCode(), okb::kOk);
    ASSERT_EQ(file.Length(), text.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data()), file.Length()), text);
  }
}

}  // namespace
