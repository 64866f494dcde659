// The bulk reading of a protected base: the run descrambler and the table
// decoder must give the bytes, result codes and reader fields of the
// byte-by-byte reader, whatever the caller does between its batches and
// wherever the stream is cut or damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "Ostrel.h"
#include "OstrelKNBCoding.h"
#include "OstrelKNBFile.h"
#include "ResultCodes.h"
#include "BitwiseReader.h"
#include "TestFiles.h"

namespace {

namespace knb = okb::knb;
using okbtest::Bytes;

const char kEdit[] = "\xEA\xEB\xFE\xF7";  // "ключ" in Windows-1251

using okbtest::ExpectSameReader;
using okbtest::TBitwiseKNBFile;

// Text-like content: lines of a few hundred words over a skewed alphabet,
// with stretches of other distributions so that every code length occurs.
Bytes MakeContent(std::mt19937& random, std::size_t size) {
  Bytes content;
  content.reserve(size);
  while (content.size() < size) {
    const unsigned kind = random() % 4;
    const std::size_t run = 1 + random() % 5000;
    for (std::size_t i = 0; i < run && content.size() < size; ++i) {
      std::uint8_t b;
      switch (kind) {
        case 0: b = static_cast<std::uint8_t>(0xE0 + random() % 32); break;   // Cyrillic lower case
        case 1: b = static_cast<std::uint8_t>(random()); break;              // anything
        case 2: b = static_cast<std::uint8_t>("0123456789.,\r\n"[random() % 14]); break;
        default: b = static_cast<std::uint8_t>(random() % 3 == 0 ? 0x55 : 0xFF); break;
      }
      content.push_back(b);
    }
  }
  return content;
}

// A reference decoder of the plain stream bytes: the byte whose code starts
// at bit, one table lookup on a window assembled bit by bit.
std::uint8_t ReferenceByte(const Bytes& plain, std::uint64_t& bit, const std::uint8_t (&values)[256]) {
  unsigned window = 0;
  for (int i = 0; i < 12; ++i) {
    const std::uint64_t at = bit + static_cast<std::uint64_t>(i);
    window = (window << 1) | ((plain[at >> 3] >> (7 - (at & 7))) & 1u);
  }
  const knb::TSymbolRun run = knb::kSymbolRuns[window];
  bit += run.length;
  return values[run.slots];
}

TEST(OstrelKNBCodingBulkTest, ChecksumIsTheExclusiveOrOfShiftedBytes) {
  std::mt19937 random(6);
  Bytes bytes(300);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  for (std::size_t from = 0; from < 5; ++from) {
    for (std::size_t count = 0; from + count <= bytes.size(); count += 1 + count / 8) {
      std::uint32_t sum = 0;
      for (std::size_t i = 0; i < count; ++i) sum ^= std::uint32_t{bytes[from + i]} << (8 * (i % 4));
      ASSERT_EQ(knb::Checksum(bytes.data() + from, count), sum) << from << " " << count;
    }
  }
}

TEST(OstrelKNBCodingBulkTest, DescrambleRunMatchesTheScramblerByteByByte) {
  std::mt19937 random(1);
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16},
                                  std::size_t{17}, std::size_t{100}, std::size_t{70000}}) {
    Bytes scrambled(count);
    for (auto& b : scrambled) b = static_cast<std::uint8_t>(random());
    for (int start = 0; start < 16; ++start) {
      SCOPED_TRACE(testing::Message() << count << " bytes from state " << start);
      Bytes plain(count), states(count);
      const int end = knb::DescrambleRun(scrambled.data(), count, start, plain.data(), states.data());
      int state = start;
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t p = knb::Descramble(state, scrambled[i]);
        state = knb::NextState(state, p);
        ASSERT_EQ(plain[i], p) << i;
        ASSERT_EQ(states[i], state) << i;
      }
      EXPECT_EQ(end, state);
    }
  }
}

TEST(OstrelKNBCodingBulkTest, DecodeRunInPiecesMatchesTheReferenceDecoder) {
  std::mt19937 random(2);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const Bytes plain = [&] {
      Bytes bytes = MakeContent(random, 4000 + random() % 4000);
      bytes.resize(bytes.size() + 32, 0);  // room for the 8-byte loads
      return bytes;
    }();
    const auto codeByte = static_cast<std::uint8_t>(random());
    std::uint8_t values[256];
    knb::SlotValues(codeByte, values);
    knb::TDecodeTable table;
    knb::MakeDecodeTable(codeByte, table);

    // The reference: one run from a byte start, where every byte starts and
    // the bit after it.
    const std::uint64_t startBit = random() % 12;
    const std::uint64_t endBit = (plain.size() - 32) * 8;
    Bytes expected;
    std::vector<std::uint64_t> starts, after;
    for (std::uint64_t bit = startBit; bit < endBit;) {
      starts.push_back(bit);
      expected.push_back(ReferenceByte(plain, bit, values));
      after.push_back(bit);
    }

    // DecodeRun over the same bytes, in pieces that end at a count or at a
    // bit position anywhere: each piece holds exactly the bytes that start
    // before its end.
    Bytes run(expected.size());
    std::uint64_t bit = startBit;
    for (std::size_t done = 0; done < run.size();) {
      const std::size_t want = 1 + random() % 50;
      const std::uint64_t end = random() % 2 == 0 ? endBit : std::min<std::uint64_t>(endBit, bit + random() % 400);
      const std::size_t got = knb::DecodeRun(plain.data(), bit, end, table, run.data() + done, want);
      const auto starting = static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), end) - starts.begin());
      ASSERT_EQ(got, std::min(want, starting - done)) << done;
      done += got;
      if (got > 0) {
        ASSERT_EQ(bit, after[done - 1]);
      }
    }
    EXPECT_EQ(run, expected);
  }
}

class OstrelKNBDecodeAheadTest : public okbtest::TempDirTest {
 protected:
  // A protected base of the content, then changed as kind says: 0 as
  // written, 1 cut inside the stream, 2 a few bits changed in the stream;
  // the checksum made right again, so the damage reaches the decoder.
  std::string Write(const Bytes& content, int kind, std::mt19937& random) {
    const std::string path = PathOf("base" + std::to_string(files_++) + ".okb");
    {
      TOstrelKNBFile writer;
      writer.SetMode(3);
      writer.SetContent(content.data(), static_cast<std::uint32_t>(content.size()));
      writer.SetEditPassword(kEdit);
      writer.Save(path.c_str());
      EXPECT_EQ(writer.ErrorCode(), okb::kOk);
    }
    Bytes file = ReadBytes(path);
    const std::size_t stream = knb::kFillerCountOffset + 1 + file[knb::kFillerCountOffset] % 9 + 1 + 2 + 400;
    if (kind == 1) {
      file.resize(stream + random() % (file.size() - stream - knb::kChecksumSize));
      file.resize(file.size() + knb::kChecksumSize);
    } else if (kind == 2) {
      for (int k = 0; k < 3; ++k) {
        file[stream + random() % (file.size() - stream - knb::kChecksumSize)] ^=
            static_cast<std::uint8_t>(1u << (random() % 8));
      }
    }
    if (kind != 0) {
      const std::size_t body = file.size() - knb::kChecksumSize;
      const std::uint32_t sum = knb::Checksum(file.data(), body);
      for (int i = 0; i < 4; ++i) file[body + i] = static_cast<std::uint8_t>(sum >> (24 - 8 * i));
      WriteBytes(path, file);
    }
    return path;
  }

  static void Open(TOstrelKNBFile& file, const std::string& path) {
    file.SetMode(1);
    file.SetPurpose(1);
    file.Load(path.c_str());
    if (file.ErrorCode() == okb::kEditPasswordNeeded || file.ErrorCode() == okb::kReadPasswordNeeded) {
      file.Load(nullptr);
    }
  }

  int files_ = 0;
};

// As the loader reads: batches of 4096, the bytes not taken of the last one
// given back through Mark and Return, then byte by byte to the end.
TEST_F(OstrelKNBDecodeAheadTest, BatchesAsTheLoaderReadsThemMatchByteByByteReading) {
  std::mt19937 random(3);
  for (int kind = 0; kind < 3; ++kind) {
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " round " << round);
      const Bytes content = MakeContent(random, 150000 + random() % 250000);
      const std::string path = Write(content, kind, random);
      TOstrelKNBFile batch;
      TBitwiseKNBFile single;
      Open(batch, path);
      Open(single, path);
      ExpectSameReader(batch, single);
      if (batch.ErrorCode() != okb::kOk) continue;
      std::uint8_t got[4096];
      TOstrelKNBFile::TReadMark mark;
      std::uint32_t count = 0;
      for (;;) {
        mark = batch.Mark();
        count = batch.GetBytes(got, sizeof got);
        for (std::uint32_t i = 0; i < count; ++i) {
          ASSERT_EQ(single.GetByte(), got[i]) << single.Position();
        }
        // A short batch stopped at a byte that fails; so does that byte.
        if (count < sizeof got) {
          EXPECT_EQ(single.GetByte(), -1);
        }
        ExpectSameReader(batch, single);
        if (count < sizeof got) break;
        if (kind == 0) {
          ASSERT_EQ(std::memcmp(got, content.data() + batch.Position() - count, count), 0);
        }
      }
      if (kind == 0) {
        EXPECT_EQ(batch.Position(), content.size());
      }
      // Give back all but a few of the last batch, take them again.
      TBitwiseKNBFile again;
      Open(again, path);
      const std::uint32_t taken = count / 3;
      for (std::uint32_t i = 0; i < mark.position + taken; ++i) again.GetByte();
      batch.Return(mark);
      EXPECT_EQ(batch.GetBytes(got, taken), taken);
      ExpectSameReader(batch, again);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(batch.GetByte(), again.GetByte());
        ExpectSameReader(batch, again);
      }
    }
  }
}

// Anything a caller may do between batches: batches of any size, Mark and
// Return, single bytes, Seek, reading refused for a while, the reader fields
// set by hand.
TEST_F(OstrelKNBDecodeAheadTest, AnySequenceOfCallsMatchesByteByByteReading) {
  std::mt19937 random(4);
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(testing::Message() << "kind " << kind);
    const Bytes content = MakeContent(random, 200000 + random() % 200000);
    const std::string path = Write(content, kind, random);
    TOstrelKNBFile fast;
    TBitwiseKNBFile slow;
    Open(fast, path);
    Open(slow, path);
    ExpectSameReader(fast, slow);
    if (fast.ErrorCode() != okb::kOk) continue;
    std::vector<std::uint8_t> got(100000);
    TOstrelKNBFile::TReadMark fastMark = fast.Mark(), slowMark = slow.Mark();
    for (int step = 0; step < 300 && !HasFatalFailure(); ++step) {
      SCOPED_TRACE(step);
      const unsigned what = random() % 22;
      if (what < 12 || what >= 20) {
        const auto want = static_cast<std::uint32_t>(what < 4 ? random() % 10 : random() % got.size());
        const std::uint32_t count = fast.GetBytes(got.data(), want);
        for (std::uint32_t i = 0; i < count; ++i) {
          ASSERT_EQ(slow.GetByte(), got[i]) << i;
        }
        if (count < want) {
          EXPECT_EQ(slow.GetByte(), -1);
          EXPECT_EQ(fast.GetByte(), -1);
        }
      } else if (what < 14) {
        fastMark = fast.Mark();
        slowMark = slow.Mark();
      } else if (what < 16) {
        fast.Return(fastMark);
        slow.Return(slowMark);
      } else if (what == 16) {
        EXPECT_EQ(fast.GetByte(), slow.GetByte());
      } else if (what == 17) {
        const auto target = static_cast<std::int32_t>(random() % (fast.Length() + 2));
        fast.Seek(target, 0);
        slow.Seek(target, 0);
      } else if (what == 18) {
        // Refused while the mode forbids reading, then on again.
        fast.SetMode(2);
        slow.SetMode(2);
        EXPECT_EQ(fast.GetBytes(got.data(), 10), 0u);
        EXPECT_EQ(slow.GetByte(), -1);
        fast.SetMode(1);
        slow.SetMode(1);
      } else {
        // The fields moved by hand to where another reader stands.
        TBitwiseKNBFile other;
        Open(other, path);
        const std::uint32_t skip = static_cast<std::uint32_t>(random() % (other.Length() / 2 + 1));
        for (std::uint32_t i = 0; i < skip && other.GetByte() >= 0; ++i) {
        }
        for (TOstrelKNBFile* f : {&fast, static_cast<TOstrelKNBFile*>(&slow)}) f->MoveReaderForTests(other.Mark());
      }
      ExpectSameReader(fast, slow);
    }
  }
}

// A base read again from the start, loaded anew, or let go midway: the next
// reading is right.
TEST_F(OstrelKNBDecodeAheadTest, ReloadAndDestructionWhileDecodingAhead) {
  std::mt19937 random(5);
  const Bytes content = MakeContent(random, 300000);
  const std::string path = Write(content, 0, random);
  std::uint8_t got[5000];
  for (int round = 0; round < 20; ++round) {
    TOstrelKNBFile file;
    Open(file, path);
    ASSERT_EQ(file.ErrorCode(), okb::kOk);
    ASSERT_EQ(file.GetBytes(got, sizeof got), sizeof got);
    ASSERT_EQ(std::memcmp(got, content.data(), sizeof got), 0);
    if (round % 2 == 0) {
      file.Load(nullptr);  // a rewind
      ASSERT_EQ(file.ErrorCode(), okb::kOk);
      ASSERT_EQ(file.GetBytes(got, sizeof got), sizeof got);
      ASSERT_EQ(std::memcmp(got, content.data(), sizeof got), 0);
      Open(file, path);
      ASSERT_EQ(file.GetBytes(got, 100), 100u);
      ASSERT_EQ(std::memcmp(got, content.data(), 100), 0);
    }
  }
}

// Once every content byte is read and the coded bytes have gone back, asking
// whether the rest decodes needs none of them again; midway it takes back
// those it decodes.
TEST_F(OstrelKNBDecodeAheadTest, TheRestDecodesWithoutTakingBackWhatIsNotRead) {
  std::mt19937 random(8);
  const Bytes content = MakeContent(random, 300000);
  const std::string path = Write(content, 0, random);
  TOstrelKNBFile file;
  file.SetLargeFileSizeForTests(1);
  Open(file, path);
  ASSERT_EQ(file.ErrorCode(), okb::kOk);
  Bytes got(content.size());
  ASSERT_EQ(file.GetBytes(got.data(), static_cast<std::uint32_t>(got.size())), content.size());
  file.GiveBackCoded();
  ASSERT_TRUE(file.GivenBack());
  EXPECT_TRUE(file.RestOfContentDecodes());
  EXPECT_TRUE(file.GivenBack());

  file.Seek(1000, 0);
  file.GiveBackCoded();
  ASSERT_TRUE(file.GivenBack());
  EXPECT_TRUE(file.RestOfContentDecodes());
  EXPECT_FALSE(file.GivenBack());
  EXPECT_EQ(file.Position(), 1000u);
}

// The loader over a large base, plain and protected: the same model, code,
// line and column, and the file's reader where the byte-by-byte reader would
// stand after as many bytes; also where a fault stops the loader midway,
// while the next batches are being decoded beside it (the text is over a
// megabyte, several of the loader's batches).
TEST_F(OstrelKNBDecodeAheadTest, LoaderReadsALargeProtectedBaseAsThePlainOne) {
  std::mt19937 random(7);
  std::string text = "\xCE\xEF\xE8\xF1\xE0\xED\xE8\xE5\r\n\r\n";
  const int evidences = 3000;
  for (int i = 0; i < evidences; ++i) text += "\xC2\xEE\xEF\xF0\xEE\xF1 \xED\xEE\xEC\xE5\xF0 " + std::to_string(i) + "?\r\n";
  text += "\r\n";
  for (int h = 0; h < 12000; ++h) {
    text += "\xC8\xF1\xF5\xEE\xE4 " + std::to_string(h) + ",0." + std::to_string(1 + random() % 98);
    for (int r = 0; r < 6; ++r) {
      text += "," + std::to_string(random() % evidences) + ",0." + std::to_string(random() % 1000) + ",0." +
              std::to_string(random() % 100);
    }
    text += "\r\n";
  }
  for (int variant = 0; variant < 4; ++variant) {
    SCOPED_TRACE(variant);
    std::string base = text;
    if (variant > 0) {
      // A fault somewhere in the outcomes.
      const std::size_t at = base.size() / 2 + random() % (base.size() / 2);
      base[at] = variant == 1 ? 'x' : variant == 2 ? '\x1B' : ',';
    }
    ASSERT_GT(base.size(), 1u << 20);
    const Bytes content(base.begin(), base.end());
    const std::string plainPath = PathOf("plain" + std::to_string(variant) + ".okb");
    WriteBytes(plainPath, content);
    const std::string codedPath = Write(content, 0, random);

    auto summary = [](TOstrel& engine, const okb::TResult& r) {
      std::string out = std::to_string(r.code) + " " + std::to_string(r.line) + ":" + std::to_string(r.column) +
                        " pos " + std::to_string(engine.File().Position()) + " err " +
                        std::to_string(engine.File().ErrorCode()) + " " + engine.Description() + "\n";
      if (engine.Questions() == nullptr) return out;
      for (auto* q = engine.Questions()->FirstItem(); q != nullptr; q = TQuestionsList::NextOf(q)) {
        out += q->Text + " " + std::to_string(q->Significance) + "\n";
      }
      for (auto* h = engine.Hypotheses()->FirstItem(); h != nullptr; h = THypothesesList::NextOf(h)) {
        out += h->Name + " " + std::to_string(h->Prior) + "\n";
        for (TEvidence& e : h->Rules) {
          out += " " + std::to_string(e.Question->Number) + " " + std::to_string(e.ProbIfTrue) + " " +
                 std::to_string(e.ProbIfFalse) + "\n";
        }
      }
      return out;
    };
    TOstrel plain;
    TOstrel coded;
    const std::string expected = summary(plain, plain.Load(plainPath.c_str(), nullptr));
    const okb::TResult loaded = coded.Load(codedPath.c_str(), nullptr);
    EXPECT_EQ(summary(coded, loaded), expected);
    if (variant == 0) {
      EXPECT_EQ(loaded.code, okb::kOk);
    }

    TBitwiseKNBFile reference;
    Open(reference, codedPath);
    for (std::uint32_t i = 0; i < coded.File().Position(); ++i) reference.GetByte();
    EXPECT_EQ(coded.File().Mark().streamIndex, reference.Mark().streamIndex);
    EXPECT_EQ(coded.File().Mark().bitCount, reference.Mark().bitCount);
    EXPECT_EQ(coded.File().Mark().scramblerState, reference.Mark().scramblerState);
    EXPECT_EQ(coded.File().Mark().currentByte, reference.Mark().currentByte);

    // Loaded again from the bytes held.
    const okb::TResult again = coded.Load(nullptr, nullptr);
    EXPECT_EQ(summary(coded, again), summary(plain, plain.Load(nullptr, nullptr)));
  }
}

}  // namespace
