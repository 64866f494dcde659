// Every truncation of a protected container several decoding blocks long,
// its checksum made right again so that the cut reaches the decoder: the
// consultation's bulk reading must end as the editor's byte-by-byte reading
// does. Where that reading finds the stream short (201), so must the
// consultation; where it gives a text, the consultation loads exactly what a
// plain file of that text loads. Each case runs under a time limit: a reader
// waiting for bytes that never come fails the sweep instead of hanging it.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <stop_token>
#include <string>
#include <thread>

#include "Ostrel.h"
#include "OstrelKNBCoding.h"
#include "OstrelKNBFile.h"
#include "ResultCodes.h"
#include "TemporaryFolder.h"

namespace {

namespace knb = okb::knb;

const char kEdit[] = "edit";
const char kRead[] = "\xF7\xE8\xF2\xE0\xF2\xFC";  // "читать"

// Aborts the process, naming the case, when a case outlives its limit.
class TCaseLimit {
 public:
  explicit TCaseLimit(std::chrono::seconds limit)
      : limit_(limit), watcher_([this](std::stop_token stop) { Watch(stop); }) {}

  void Begin(std::string what) {
    std::lock_guard<std::mutex> lock(mutex_);
    what_ = std::move(what);
    deadline_ = std::chrono::steady_clock::now() + limit_;
    armed_ = true;
    changed_.notify_all();
  }
  void End() {
    std::lock_guard<std::mutex> lock(mutex_);
    armed_ = false;
    changed_.notify_all();
  }

 private:
  void Watch(std::stop_token stop) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop.stop_requested()) {
      if (!armed_) {
        changed_.wait(lock, stop, [this] { return armed_; });
        continue;
      }
      const auto deadline = deadline_;
      if (changed_.wait_until(lock, stop, deadline, [this, deadline] { return !armed_ || deadline_ != deadline; })) {
        continue;
      }
      if (stop.stop_requested()) return;
      std::fprintf(stderr, "case still running after %lld s: %s\n", static_cast<long long>(limit_.count()),
                   what_.c_str());
      std::abort();
    }
  }

  const std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::string what_;
  std::chrono::steady_clock::time_point deadline_;
  bool armed_ = false;
  std::jthread watcher_;  // last: started once the rest is in place
};

// About 35 KB of text: more than two of the block decoder's blocks.
std::string LargeText() {
  std::mt19937 dice(17);
  std::string text = "\xC1\xEE\xEB\xFC\xF8\xE0\xFF \xE1\xE0\xE7\xE0\r\n\r\n";
  const int evidences = 300;
  for (int i = 0; i < evidences; ++i) {
    text += "\xC5\xF1\xF2\xFC \xEB\xE8 \xEF\xF0\xE8\xE7\xED\xE0\xEA " + std::to_string(i) + "?\r\n";
  }
  text += "\r\n";
  for (int h = 0; h < 330; ++h) {
    text += "\xC8\xF1\xF5\xEE\xE4 " + std::to_string(h) + ",0." + std::to_string(1 + dice() % 98);
    for (int r = 0; r < 5; ++r) {
      text += "," + std::to_string(dice() % evidences) + ",0." + std::to_string(dice() % 1000) + ",0." +
              std::to_string(dice() % 100);
    }
    text += "\r\n";
  }
  return text;
}

struct TVerdict {
  std::int32_t code = 0;
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::int32_t evidences = 0;
  std::int32_t outcomes = 0;
  bool operator==(const TVerdict&) const = default;
};

std::string Describe(const TVerdict& v) {
  return "code " + std::to_string(v.code) + " at " + std::to_string(v.line) + ":" + std::to_string(v.column) +
         ", " + std::to_string(v.evidences) + " evidences, " + std::to_string(v.outcomes) + " outcomes";
}

TVerdict LoadWithEngine(const std::string& path, const char* password) {
  TOstrel engine;
  TVerdict v;
  okb::TResult loaded = engine.Load(path.c_str(), nullptr);
  // As the programs do: the password once the container asks for it.
  if (loaded.code == okb::kReadPasswordNeeded) loaded = engine.Load(nullptr, password);
  v.code = loaded.code;
  v.line = loaded.line;
  v.column = loaded.column;
  if (v.code != okb::kSyntaxFault && v.code != okb::kUnknownEvidence) v.line = v.column = 0;
  if (v.code == okb::kOk) {
    v.evidences = engine.Questions()->Count();
    v.outcomes = engine.Hypotheses()->Count();
  }
  return v;
}

// The cuts are swept in ranges, each a test of its own, so that they run side
// by side. A container's size varies by a few bytes with its random filler,
// and each range's container is its own: every range reaches kOverlap cuts
// into the next, so that together they still take every cut.
constexpr int kRanges = 8;
constexpr std::size_t kOverlap = 16;

class TruncationSweepTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temporary_.Made());
    folder_ = temporary_.Path().string();
    cut_ = folder_ + "/cut.okb";
    plain_ = folder_ + "/plain.okb";
  }
  okb::test::TTemporaryFolder temporary_{okb::test::TTemporaryFolder::MemoryParent()};

  void Write(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }

  std::string Protect(const std::string& text) {
    const std::string path = folder_ + "/whole.okb";
    {
      TOstrelKNBFile file;
      file.SetMode(3);
      file.SetContent(text.data(), static_cast<std::uint32_t>(text.size()));
      file.SetEditPassword(kEdit);
      file.SetReadPassword(kRead);
      file.Save(path.c_str());
      EXPECT_EQ(file.ErrorCode(), okb::kOk);
    }
    std::string bytes;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return bytes;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.append(buffer, got);
    std::fclose(in);
    return bytes;
  }

  // The bytes written to a file of their own; its name.
  std::string plainOf(const std::string& bytes) {
    const std::string path = folder_ + "/copy.okb";
    Write(path, bytes);
    return path;
  }

  std::string folder_, cut_, plain_;
};

TEST_P(TruncationSweepTest, BulkReadingEndsAsTheByteByByteReading) {
  const std::string text = LargeText();
  ASSERT_GT(text.size(), 2 * 16 * 1024u);
  const std::string whole = Protect(text);
  ASSERT_GT(whole.size(), knb::kFillerCountOffset + knb::kChecksumSize);
  Write(plain_, text);
  ASSERT_EQ(LoadWithEngine(plain_, nullptr).code, okb::kOk);

  // Where the content's length field begins: a cut before it damages the
  // password records, and the reading that checks the damaged record finds a
  // wrong password (204) where the other, checking its own whole record,
  // finds the stream short (201). Which record a cut reaches depends on the
  // container's random filler, so either reading may be the one.
  std::size_t recordsEnd = 0;
  {
    TOstrelKNBFile reading;
    reading.SetMode(1);
    reading.SetPurpose(1);
    reading.Load(plainOf(whole).c_str());
    reading.SetReadPassword(kRead);
    reading.Load(nullptr);
    ASSERT_EQ(reading.ErrorCode(), okb::kOk);
    recordsEnd = reading.StreamOffsetForTests() +
                 static_cast<std::size_t>(reading.Mark().streamIndex);
  }

  const std::size_t first = knb::kFillerCountOffset;
  const std::size_t cuts = whole.size() - knb::kChecksumSize - first;
  const auto range = static_cast<std::size_t>(GetParam());
  // A cut costs about as much as the bytes it keeps: ranges of equal work
  // end at the square roots of equal shares.
  const auto at = [cuts](std::size_t k) {
    return static_cast<std::size_t>(static_cast<double>(cuts) * std::sqrt(static_cast<double>(k) / kRanges));
  };
  const std::size_t begin = first + at(range);
  const std::size_t end = std::min(first + at(range + 1) + kOverlap, first + cuts);
  TCaseLimit limit(std::chrono::seconds(30));
  int failures = 0;
  long shortStreams = 0;
  for (std::size_t keep = begin; keep < end && failures < 10; ++keep) {
    std::string bytes = whole.substr(0, keep);
    const std::uint32_t sum = knb::Checksum(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(sum >> shift));
    Write(cut_, bytes);
    limit.Begin("cut after " + std::to_string(keep) + " of " + std::to_string(whole.size()) + " bytes");

    // The editor's reading: the whole text decoded at once.
    TOstrelKNBFile editing;
    editing.SetMode(3);
    editing.SetPurpose(2);
    editing.Load(cut_.c_str());
    if (editing.ErrorCode() == okb::kEditPasswordNeeded) {
      editing.SetEditPassword(kEdit);
      editing.Load(nullptr);
    }
    TVerdict expected;
    expected.code = editing.ErrorCode();
    if (editing.ErrorCode() == okb::kOk && editing.Length() == 0) {
      // A cut can leave a length field that reads as no text at all: a
      // container holding an empty text loads with its description
      // unreadable, where an empty plain file is no knowledge base.
      expected.code = okb::kDescriptionUnreadable;
    } else if (editing.ErrorCode() == okb::kOk) {
      Write(plain_, std::string(reinterpret_cast<const char*>(editing.Data()), editing.Length()));
      expected = LoadWithEngine(plain_, nullptr);
    } else {
      ++shortStreams;
    }

    const TVerdict got = LoadWithEngine(cut_, kRead);
    limit.End();
    const auto damagedOrWrong = [](int code) {
      return code == okb::kWrongPassword || code == okb::kDamagedContainer;
    };
    const bool recordRefused = keep < recordsEnd && damagedOrWrong(got.code) && damagedOrWrong(expected.code);
    if (!(got == expected) && !recordRefused) {
      ADD_FAILURE() << "cut after " << keep << " bytes: consultation " << Describe(got) << ", editing "
                    << Describe(expected);
      ++failures;
    }
    if (got.code == okb::kOk && got.outcomes != 330) {
      ADD_FAILURE() << "cut after " << keep << " bytes loads a shorter base: " << Describe(got);
      ++failures;
    }
  }
  // Nearly every cut takes bytes the stream needs.
  EXPECT_GT(shortStreams, static_cast<long>(end - begin) * 9 / 10);
  // Each container is made with fresh random filler and salts: one that
  // fails is kept in the working folder, so that the failure can be run
  // again.
  if (HasFailure()) {
    const std::string kept = "truncation-failure-" + std::to_string(range) + ".okb";
    Write(kept, whole);
    ADD_FAILURE() << "the container is kept as " << kept << " (edit password " << kEdit << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Ranges, TruncationSweepTest, ::testing::Range(0, kRanges));

}  // namespace
