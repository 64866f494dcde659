// Damaged protected containers: every single-byte change, a sample of
// multi-byte changes and every truncation of a few real containers must be
// refused as "not a knowledge base" (200) or "damaged" (201), never crash and
// never load a different text. A multi-byte change that keeps the checksum
// is beyond what the format can see; it must only do no harm.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "Ostrel.h"
#include "OstrelKNBCoding.h"
#include "OstrelKNBFile.h"
#include "ResultCodes.h"
#include "ResultMatchers.h"
#include "TemporaryFolder.h"

namespace {

struct TBase {
  const char* name;
  std::string text;
  const char* edit;
  const char* read;
};

const TBase kBases[] = {
    {"edit password only",
     "Base\r\n\r\nFirst\r\nSecond\r\n\r\nH1,0.5,0,0.9,0.1,1,0.8,0.3\r\nH2,0.4,1,0.2,0.7\r\n", "edit", nullptr},
    {"both passwords, Cyrillic",
     "\xC1\xE0\xE7\xE0\r\n\r\n\xC2\xEE\xEF\xF0\xEE\xF1?\r\n\r\n\xC8\xF1\xF5\xEE\xE4,0.3,0,0.9,0.2\r\n",
     "\xEA\xEB\xFE\xF7", "\xF7\xE8\xF2\xE0\xF2\xFC"},
    {"empty text", "", "e", nullptr},
};

// Whether the last four bytes are still the checksum of the rest.
bool ChecksumHolds(const std::string& bytes) {
  if (bytes.size() < 4) return false;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t body = bytes.size() - 4;
  const std::uint32_t stored = (std::uint32_t{data[body]} << 24) | (std::uint32_t{data[body + 1]} << 16) |
                               (std::uint32_t{data[body + 2]} << 8) | data[body + 3];
  return okb::knb::Checksum(data, body) == stored;
}

// Saving writes a fresh random head; the sweep works on one saved copy.
std::string Protect(const TBase& base, const std::string& path) {
  TOstrelKNBFile file;
  file.SetMode(3);
  file.SetContent(base.text.data(), static_cast<std::uint32_t>(base.text.size()));
  file.SetEditPassword(base.edit);
  file.SetReadPassword(base.read);
  file.Save(path.c_str());
  EXPECT_THAT(file.ErrorCode(), okb::test::IsResult(okb::kOk));
  std::FILE* in = std::fopen(path.c_str(), "rb");
  std::string bytes;
  if (in == nullptr) return bytes;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, got);
  std::fclose(in);
  return bytes;
}

class CorruptionSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temporary_.Made());
    folder_ = temporary_.Path().string();
    original_ = folder_ + "/original.okb";
    damaged_ = folder_ + "/damaged.okb";
  }
  // A memory file system when there is one: the sweep writes the file
  // some hundred thousand times.
  okb::test::TTemporaryFolder temporary_{okb::test::TTemporaryFolder::MemoryParent()};

  void Write(const std::string& bytes) {
    const int fd = ::open(damaged_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }

  // Loads the damaged copy for consultation (with the right read password
  // when one is asked) and for editing (with the right edit password).
  // Returns "" when both outcomes are acceptable, else what went wrong.
  std::string Judge(const TBase& base, const std::string& bytes) {
    std::string problems;
    const bool plainNow = !bytes.empty() && (bytes[0] == 13 || static_cast<unsigned char>(bytes[0]) >= 32);
    {
      TOstrelKNBFile file;
      file.SetMode(1);
      file.SetPurpose(1);
      file.Load(damaged_.c_str());
      if (file.ErrorCode() == okb::kReadPasswordNeeded) {
        file.SetReadPassword(base.read);
        file.Load(nullptr);
      }
      if (!plainNow && file.ErrorCode() != okb::kNotAKnowledgeBase && file.ErrorCode() != okb::kDamagedContainer) {
        problems += "consultation load gave " + std::to_string(file.ErrorCode()) + "; ";
      }
    }
    {
      TOstrelKNBFile file;
      file.SetMode(3);
      file.SetPurpose(2);
      file.Load(damaged_.c_str());
      if (file.ErrorCode() == okb::kEditPasswordNeeded) {
        file.SetEditPassword(base.edit);
        file.Load(nullptr);
      }
      if (plainNow) {
        // A first byte that starts a text makes the file plain text by its
        // form; it is read as such, and the engine must refuse that text.
        if (file.ErrorCode() != okb::kOk) problems += "plain-looking file refused by the container; ";
      } else if (file.ErrorCode() == okb::kOk) {
        const std::string text(reinterpret_cast<const char*>(file.Data()), file.Length());
        if (text != base.text) problems += "loaded a different text; ";
      } else if (file.ErrorCode() != okb::kNotAKnowledgeBase && file.ErrorCode() != okb::kDamagedContainer) {
        problems += "editing load gave " + std::to_string(file.ErrorCode()) + "; ";
      }
    }
    if (plainNow) {
      TOstrel engine;
      const std::int32_t code = engine.Load(damaged_.c_str(), nullptr).code;
      if (code != okb::kDescriptionUnreadable && code != okb::kUnknownEvidence && code != okb::kSyntaxFault) {
        problems += "the engine took the damaged file as a base (" + std::to_string(code) + "); ";
      }
    }
    return problems;
  }

  std::string folder_, original_, damaged_;
};

TEST_F(CorruptionSweepTest, EveryDamageIsRefused) {
  long tried = 0;
  long unseen = 0;
  std::mt19937 dice(20240611u);
  for (const TBase& base : kBases) {
    SCOPED_TRACE(base.name);
    const std::string good = Protect(base, original_);
    ASSERT_GT(good.size(), 48u);
    Write(good);
    {
      TOstrel engine;
      std::int32_t code = engine.Load(damaged_.c_str(), nullptr).code;
      if (code == okb::kReadPasswordNeeded) code = engine.Load(nullptr, base.read).code;
      ASSERT_EQ(code, base.text.empty() ? okb::kDescriptionUnreadable : okb::kOk) << "the undamaged copy";
    }

    int failures = 0;
    // Every single-byte change.
    for (std::size_t at = 0; at < good.size() && failures < 10; ++at) {
      for (int value = 0; value < 256; ++value) {
        if (static_cast<unsigned char>(good[at]) == value) continue;
        std::string bytes = good;
        bytes[at] = static_cast<char>(value);
        Write(bytes);
        ++tried;
        const std::string verdict = Judge(base, bytes);
        if (!verdict.empty()) {
          ADD_FAILURE() << "byte " << at << " set to " << value << ": " << verdict;
          if (++failures == 10) break;
        }
      }
    }
    // Multi-byte changes: 2 to 16 bytes anywhere, or a run of them.
    for (int sample = 0; sample < 4000 && failures < 10; ++sample) {
      std::string bytes = good;
      const int count = 2 + static_cast<int>(dice() % 15);
      const bool run = dice() % 2 == 0;
      std::size_t at = dice() % bytes.size();
      for (int k = 0; k < count; ++k) {
        const std::size_t where = run ? (at + static_cast<std::size_t>(k)) % bytes.size() : dice() % bytes.size();
        bytes[where] = static_cast<char>(dice() & 0xFF);
      }
      if (bytes == good) continue;
      Write(bytes);
      ++tried;
      if (ChecksumHolds(bytes)) {
        // The format's checksum is an exclusive-or of 32-bit words: two
        // changes with the same difference in the same byte lane cancel. Such
        // damage it cannot see; it must still load without harm.
        ++unseen;
        Judge(base, bytes);
        continue;
      }
      const std::string verdict = Judge(base, bytes);
      if (!verdict.empty()) {
        ADD_FAILURE() << "sample " << sample << ": " << verdict;
        ++failures;
      }
    }
    // Every truncation.
    for (std::size_t length = 0; length < good.size() && failures < 10; ++length) {
      const std::string bytes = good.substr(0, length);
      Write(bytes);
      ++tried;
      const std::string verdict = Judge(base, bytes);
      if (!verdict.empty()) {
        ADD_FAILURE() << "cut to " << length << " bytes: " << verdict;
        ++failures;
      }
    }
  }
  std::printf("corruptions tried: %ld (of them %ld multi-byte changes that keep the checksum)\n", tried, unseen);
}

}  // namespace
