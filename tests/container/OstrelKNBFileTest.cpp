/*
 * Tests the reader and writer of the Ostrel container, the coding primitives beneath them and the
 * password holder. Bases are written either by TOstrelKNBFile itself or by Build, which lays out
 * the bytes on its own so that a mistake shared by writer and reader cannot hide. Consult and Edit
 * then open them in the two-stage way the callers use: Load with a name reads the bytes and may
 * ask for a password, and Load(nullptr) tries again on the bytes already held. The damage tests
 * change, cut or extend a valid file, and FixChecksum repairs the sum where the damage has to get
 * past it. A final group compares the reader with a bit-by-bit decoder over random files and
 * checks what saving writes or leaves alone.
 */
#include "OstrelKNBFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "Cp1251.h"
#include "OstrelKNBCoding.h"
#include "ResultCodes.h"
#include "BitwiseReader.h"
#include "TestFiles.h"

namespace {

namespace knb = okb::knb;
using okbtest::Bytes;
using okbtest::ToBytes;

const char kEdit[] = "\xEA\xEB\xFE\xF7";  // "ключ" in Windows-1251
// The password tests also try this string without its last two characters and with one character
// added, so a comparison that stops at the shorter length would show.
const char kRead[] = "read-only 2";
// 44 bytes with CR LF line ends, an empty line and the byte 0xFF. As a signed char 0xFF equals -1,
// the value GetByte returns at the end, so a sign slip would cut the text short in its last line.
const char kText[] =
    "\xC1\xE0\xE7\xE0 \xE7\xED\xE0\xED\xE8\xE9\r\n"
    "evidence 1, 0.5\r\n"
    "\r\n"
    "outcome \xFF\x98\r\n";

// A record with the salt 00 01 .. 0f for kEdit, its digest computed apart.
const char kKnownRecord[] =
    "000102030405060708090a0b0c0d0e0f"
    "3605f49a8bb3e2fccf61c7299ed3ffaa4b0dd7b8e5b21845343250b27cad5378";

// Offset of the seed byte: after marker, header, filler count and fillers.
std::size_t SeedOffset(const Bytes& file) {
  // The count byte is not the number of fillers: it is taken modulo 9 plus 1, so there are 1 to 9
  // of them. A count byte of 13 gives 5 fillers and puts the seed 6 bytes behind the count byte.
  return knb::kFillerCountOffset + 1 + file[knb::kFillerCountOffset] % 9 + 1;
}

// Overwrites the last four bytes, so they must already exist and belong to the checksum; a file
// shorter than that would make the subtraction wrap. The sum covers everything before them, the
// marker included, and is stored high byte first: 0x00636261 becomes 00 63 62 61.
void FixChecksum(Bytes& file) {
  const std::size_t body = file.size() - knb::kChecksumSize;
  const std::uint32_t sum = knb::Checksum(file.data(), body);
  for (int i = 0; i < 4; ++i) file[body + i] = static_cast<std::uint8_t>(sum >> (24 - 8 * i));
}

// Builds a container from its parts, independently of TOstrelKNBFile's
// writer, so that the reader is tested against the layout itself.
struct TParts {
  // The defaults give a valid container with an edit record for kEdit, no read password and no
  // text, so a test sets only the part it is about.
  std::uint8_t marker = 7;
  std::uint8_t fillerCount = 13;  // 13 mod 9 + 1 = 5 fillers
  std::uint8_t seed = 0xB5;
  Bytes editField = ToBytes(kKnownRecord);
  Bytes readField;
  Bytes content;
  // When false, Build writes the true size of content. When true, it writes length as it stands,
  // which lets the stored length disagree with the bytes that follow.
  bool lengthGiven = false;
  std::uint32_t length = 0;
};

// Puts the parts in file order: marker, header, filler count, fillers and seed in clear, then the
// scrambled code byte and the packed bit stream, then the checksum. The two lambdas split the
// work: code turns a byte into bits, and put scrambles a finished byte into the file.
Bytes Build(const TParts& parts) {
  Bytes file;
  file.push_back(parts.marker);
  file.insert(file.end(), knb::kHeaderText, knb::kHeaderText + knb::kHeaderSize);
  file.push_back(parts.fillerCount);
  for (int i = 0; i < parts.fillerCount % 9 + 1; ++i) file.push_back(static_cast<std::uint8_t>(0x40 + i));
  file.push_back(parts.seed);
  // The scrambler state starts from the seed and advances with the plain byte, not the scrambled
  // one. Scrambling must therefore come before the state changes, and a reader has to recover each
  // byte before it can find the state for the next.
  int state = knb::StateFromSeed(parts.seed);
  auto put = [&](std::uint8_t plain) {
    file.push_back(knb::Scramble(state, plain));
    state = knb::NextState(state, plain);
  };
  // The code byte goes out scrambled but not bit-coded, because a reader needs it before it can
  // decode a single bit. It is chosen from the content alone; the password fields and the length
  // are then coded with it too.
  const std::uint8_t codeByte = knb::ChooseCodeByte(parts.content.data(), parts.content.size());
  put(codeByte);

  std::vector<int> bits;
  auto code = [&](std::uint8_t b) {
    std::uint32_t word = 0;
    int length = 0;
    knb::EncodeBits(codeByte, b, word, length);
    // Highest bit first, so that a reader taking bits from the top of each byte meets the start of
    // a code first.
    for (int i = length - 1; i >= 0; --i) bits.push_back((word >> i) & 1);
  };
  for (std::uint8_t b : parts.editField) code(b);
  // A byte of 1 ends each password field, so a field cannot contain that value. An empty read
  // field, with its end byte alone, means that no read password is set.
  code(1);
  for (std::uint8_t b : parts.readField) code(b);
  code(1);
  const std::uint32_t length =
      parts.lengthGiven ? parts.length : static_cast<std::uint32_t>(parts.content.size());
  // The length is four bytes, high byte first, and runs through the same bit coding as the text;
  // it therefore has no fixed width in the stream.
  for (int shift = 24; shift >= 0; shift -= 8) code(static_cast<std::uint8_t>(length >> shift));
  for (std::uint8_t b : parts.content) code(b);
  for (std::size_t i = 0; i < bits.size(); i += 8) {
    std::uint8_t packed = 0;
    for (std::size_t j = 0; j < 8; ++j) {
      // The last byte is filled up with zero bits. The stored length, not the end of the bits,
      // tells a reader where the content stops.
      packed = static_cast<std::uint8_t>(packed << 1 | (i + j < bits.size() ? bits[i + j] : 0));
    }
    put(packed);
  }
  // Room for the checksum has to be made first, since FixChecksum treats the last four bytes as
  // its own.
  file.resize(file.size() + knb::kChecksumSize);
  FixChecksum(file);
  return file;
}

// What one attempt to open a base left behind. The code starts at -1 and content stays empty when
// the opening failed.
struct TOpened {
  std::int32_t code = -1;
  Bytes content;
  std::uint8_t format = 0;
};

// The steps shared by the file tests: save a base, open it for consultation or for editing, and
// check that a damaged one is refused on both ways. The openers return values, and gtest's fatal
// assertions work only in void functions, so they use EXPECT and report failure through TOpened.
class OstrelKNBFileTest : public okbtest::TempDirTest {
 protected:
  // Null for a password means none. Without an edit password the result is plain text, even if a
  // read password is given.
  void SaveBase(const std::string& path, const Bytes& content, const char* edit, const char* read) {
    TOstrelKNBFile file;
    file.SetMode(3);
    file.SetContent(content.data(), static_cast<std::uint32_t>(content.size()));
    file.SetEditPassword(edit);
    file.SetReadPassword(read);
    file.Save(path.c_str());
    ASSERT_EQ(file.ErrorCode(), okb::kOk);
  }

  // Opens for consultation as the loader does; reads every byte through
  // GetByte and checks the end of the content.
  TOpened Consult(const std::string& path, const char* read) {
    TOpened result;
    TOstrelKNBFile file;
    file.SetMode(1);
    file.SetPurpose(1);
    file.Load(path.c_str());
    // The password is set only after the first Load, because loading by name clears a stored one.
    // With read null the code stays at kReadPasswordNeeded, which lets a test see the request
    // itself.
    if (file.ErrorCode() == okb::kReadPasswordNeeded && read) {
      file.SetReadPassword(read);
      file.Load(nullptr);
    }
    result.code = file.ErrorCode();
    result.format = file.Format();
    if (result.code != okb::kOk) return result;
    EXPECT_EQ(file.Mode(), 1);
    // The value must stay an int until the test for the end: 0xFF comes back as 255 and is
    // content, while only a negative result stops the loop.
    for (int c; (c = file.GetByte()) >= 0;) result.content.push_back(static_cast<std::uint8_t>(c));
    // A negative result may mean the end or an error in the stream, and the error code alone tells
    // them apart. After a normal end the code is kEndOfData, yet the result keeps kOk from the
    // opening.
    if (file.ErrorCode() != okb::kEndOfData) {
      result.code = file.ErrorCode();  // a damaged stream ended inside the content
      return result;
    }
    EXPECT_EQ(file.Position(), file.Length());
    EXPECT_EQ(result.content.size(), file.Length());
    return result;
  }

  // Opens for editing as the editor does.
  TOpened Edit(const std::string& path, const char* edit) {
    TOpened result;
    TOstrelKNBFile file;
    file.SetMode(3);
    file.SetPurpose(2);
    file.Load(path.c_str());
    if (file.ErrorCode() == okb::kEditPasswordNeeded && edit) {
      file.SetEditPassword(edit);
      file.Load(nullptr);
    }
    result.code = file.ErrorCode();
    result.format = file.Format();
    if (result.code != okb::kOk) return result;
    EXPECT_EQ(file.Mode(), 3);
    // Editing holds the decoded text whole, in a buffer of just its length, whereas consultation
    // hands it out byte by byte.
    EXPECT_EQ(file.Capacity(), file.Length());
    result.content.assign(file.Data(), file.Data() + file.Length());
    return result;
  }

  // Every way a damaged file can be read, none of which may succeed.
  void ExpectRejected(const Bytes& file, std::int32_t code) {
    const std::string path = PathOf("damaged.okb");
    WriteBytes(path, file);
    // Both openings get the passwords that fit the undamaged base, so a refusal comes from the
    // damage and not from a missing or wrong password.
    EXPECT_EQ(Consult(path, kRead).code, code);
    EXPECT_EQ(Edit(path, kEdit).code, code);
  }
};

// ---------------------------------------------------------------------------
// Building blocks

TEST(OstrelKNBCodingTest, HeaderTextIsTheWindows1251Text) {
  std::string expected;
  ASSERT_TRUE(okb::Utf8ToCp1251("\nБаза знаний для программы \"Ostrel\" версии 2.0\n", expected));
  // The size check must be fatal, as memcmp below reads kHeaderSize bytes from the converted
  // string. In Windows-1251 each character takes one byte, which makes the text 47 bytes long.
  ASSERT_EQ(expected.size(), knb::kHeaderSize);
  EXPECT_EQ(std::memcmp(expected.data(), knb::kHeaderText, knb::kHeaderSize), 0);
}

// The sum is the XOR of four-byte groups read low byte first, with a short last group filled up by
// zeros. Five bytes 1 to 5 give 0x04030201 and then 5 alone.
TEST(OstrelKNBCodingTest, ChecksumOfAbc) {
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(knb::Checksum(abc, 3), 0x00636261u);
  const std::uint8_t five[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(knb::Checksum(five, 5), 0x04030201u ^ 5u);
}

// A byte is coded as four two-bit pairs, and the code byte says which pair value sits in which
// slot, slot 0 in its lowest two bits. Sorted by rising count, with ties by value, the last goes
// to slot 1, the one before to slot 2, then slots 0 and 3. For 65, pairs 1 0 0 1, the order is 2,
// 3, 0, 1, so slots 0 to 3 hold 3, 1, 0, 2, which reads as 0x87.
TEST(OstrelKNBCodingTest, CodeByteFromContentFrequencies) {
  struct Case {
    const char* what;
    Bytes content;
    std::uint8_t codeByte;
  };
  const Case cases[] = {
      {"empty", {}, 0x2D},
      {"four equal counts", {0xE4}, 0x2D},  // pairs 0, 1, 2, 3
      {"the letter A", {65}, 0x87},
      // Order 1, 2, 3, 0: 0 in slot 1, 3 in slot 2, 2 in slot 0, 1 in slot 3.
      {"only zero pairs", {0, 0}, 0x72},
      // Counts 0, 8, 0, 4; order 0, 2, 3, 1.
      {"ones, then threes", {0x55, 0x55, 0xFF}, 0x36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(knb::ChooseCodeByte(c.content.data(), c.content.size()), c.codeByte);
  }
}

// Slot 1 has a one-bit code and slot 2 a two-bit code. With 0x87 they hold the values 1 and 0, so
// the pairs 1 0 0 1 of the letter become 1, 00, 00, 1. A byte thus takes between 4 and 12 bits.
TEST(OstrelKNBCodingTest, LetterATakesSixBits) {
  std::uint32_t bits = 0;
  int length = 0;
  knb::EncodeBits(0x87, 65, bits, length);
  EXPECT_EQ(length, 6);
  EXPECT_EQ(bits, 0b100001u);
  // The longest code: every pair in a three-bit slot.
  knb::EncodeBits(0x2D, 0x00, bits, length);  // 0 sits in slot 3: 010
  EXPECT_EQ(length, 12);
  EXPECT_EQ(bits, 0b010010010010u);
}

TEST(OstrelKNBCodingTest, ScramblerUndoesItselfAndNeverRepeatsAState) {
  std::set<int> rotations(std::begin(knb::kRotation), std::end(knb::kRotation));
  // The rotations must be 1 to 7 in some order. A turn by 0 or 8 would leave the byte as it was.
  EXPECT_EQ(rotations, (std::set<int>{1, 2, 3, 4, 5, 6, 7}));
  std::set<int> fixed(std::begin(knb::kFixedByte), std::end(knb::kFixedByte));
  EXPECT_EQ(fixed.size(), 7u);
  for (int state = 0; state < 16; ++state) {
    for (int b = 0; b < 256; ++b) {
      const auto plain = static_cast<std::uint8_t>(b);
      // Runs through the 16 states and the 256 byte values, because a single pair that did not
      // invert would garble that byte and, through the state, what follows it.
      ASSERT_EQ(knb::Descramble(state, knb::Scramble(state, plain)), plain) << state << " " << b;
      const int next = knb::NextState(state, plain);
      ASSERT_GE(next, 0);
      ASSERT_LE(next, 15);
      ASSERT_NE(next, state);
    }
  }
  EXPECT_EQ(knb::Scramble(7, 0x0F), 0xF0);
  // These two values together pin down state 8 as reversing the bit order. The first alone would
  // also fit a rotation by seven, but that would turn 0x0C into 0x06.
  EXPECT_EQ(knb::Scramble(8, 0x01), 0x80);
  EXPECT_EQ(knb::Scramble(8, 0x0C), 0x30);
  // 1000 0001 turned left by three: 0000 1100.
  EXPECT_EQ(knb::Scramble(0, 0x81), 0x0C);
  // The step is 1 to 15 and the sum wraps at 16, so a state cannot follow itself; here 15 plus 1
  // wraps to 0.
  EXPECT_EQ(knb::NextState(15, 0), 0);
  EXPECT_EQ(knb::NextState(3, 0xFF), 5);  // 3 + 31 mod 15 + 1
  EXPECT_EQ(knb::StateFromSeed(0xFF), 15);
  // 0x1E has only bits 1 to 4 set and gives 15, while 0x21 has only bits 0 and 5 set and gives 0.
  // The state thus comes from bits 1 to 4 of the seed.
  EXPECT_EQ(knb::StateFromSeed(0x1E), 15);
  EXPECT_EQ(knb::StateFromSeed(0x21), 0);
}

TEST(OstrelKNBCodingTest, PasswordRecords) {
  std::string record;
  ASSERT_TRUE(knb::MakePasswordRecord(kEdit, record));
  // 32 hex digits for a salt of 16 bytes and 64 for a digest of 32 bytes.
  ASSERT_EQ(record.size(), 96u);
  EXPECT_TRUE(std::all_of(record.begin(), record.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  }));
  auto matches = [](const std::string& field, const std::string& password) {
    return knb::PasswordMatches(reinterpret_cast<const std::uint8_t*>(field.data()), field.size(),
                                password);
  };
  EXPECT_TRUE(matches(record, kEdit));
  EXPECT_FALSE(matches(record, "\xEA\xEB\xFE"));
  std::string again;
  ASSERT_TRUE(knb::MakePasswordRecord(kEdit, again));
  // The salt is the first 32 digits. Being fresh each time, it makes two records of one password
  // differ, so a record can be checked only through PasswordMatches and not by comparing strings.
  EXPECT_NE(again.substr(0, 32), record.substr(0, 32));  // a fresh salt every time

  EXPECT_TRUE(matches(kKnownRecord, kEdit));
  EXPECT_FALSE(matches(kKnownRecord, ""));
  // A field must have the exact length, hold hex digits only and carry the right digest. The three
  // broken copies each violate one of these: one digit too few, a letter g inside the digest, and
  // the last digit changed from 8 to 9.
  std::string shortened(kKnownRecord, 95);
  EXPECT_FALSE(matches(shortened, kEdit));
  std::string notHex(kKnownRecord);
  notHex[40] = 'g';
  EXPECT_FALSE(matches(notHex, kEdit));
  std::string flipped(kKnownRecord);
  flipped[95] = flipped[95] == '8' ? '9' : '8';
  EXPECT_FALSE(matches(flipped, kEdit));
}

TEST(TPasswordTest, EmptyAndNullMeanNone) {
  TPassword password;
  EXPECT_TRUE(password.Empty());
  password.Assign("a longer first password");
  EXPECT_EQ(password.Value(), "a longer first password");
  // A shorter value after a longer one shows that no tail of the first password survives.
  password.Assign("short");
  EXPECT_EQ(password.Value(), "short");
  password.Assign("");
  EXPECT_TRUE(password.Empty());
  password.Assign("x");
  password.Assign(nullptr);
  EXPECT_TRUE(password.Empty());
}

// ---------------------------------------------------------------------------
// Round trips

TEST_F(OstrelKNBFileTest, RoundTripsForBothPurposes) {
  Bytes allBytes(256);
  for (int i = 0; i < 256; ++i) allBytes[i] = static_cast<std::uint8_t>(i);
  Bytes large;
  // Repeats a pattern of five bytes 4000 times. The index stays below 5, so the NUL that ends the
  // literal is not picked.
  for (int i = 0; i < 20000; ++i) large.push_back(static_cast<std::uint8_t>("ab\r\n\xE0"[i % 5]));
  struct Case {
    const char* what;
    const char* edit;
    const char* read;
    std::uint8_t format;
  };
  // The format tells the reader's view of the file: 0 is plain text, 1 a container that also
  // guards reading, 2 one that guards editing only. A refused file shows 3.
  const Case kinds[] = {
      {"plain", nullptr, nullptr, 0},
      {"edit password only", kEdit, nullptr, 2},
      {"both passwords", kEdit, kRead, 1},
  };
  const Bytes contents[] = {ToBytes(kText), {}, {65}, allBytes, large};
  for (const Case& kind : kinds) {
    for (const Bytes& content : contents) {
      // Plain text is told by its first byte: an empty text or one opening
      // with a control character cannot be stored plain.
      if (kind.format == 0 && (content.empty() || (content[0] < 32 && content[0] != 13))) continue;
      SCOPED_TRACE(testing::Message() << kind.what << ", " << content.size() << " bytes");
      const std::string path = PathOf("base.okb");
      SaveBase(path, content, kind.edit, kind.read);
      if (kind.format == 0) {
        // Plain text is stored byte for byte, with no header or checksum around it.
        EXPECT_EQ(ReadBytes(path), content);
      }
      const TOpened consulted = Consult(path, kind.read);
      ASSERT_EQ(consulted.code, okb::kOk);
      EXPECT_EQ(consulted.format, kind.format);
      EXPECT_EQ(consulted.content, content);
      const TOpened edited = Edit(path, kind.edit);
      ASSERT_EQ(edited.code, okb::kOk);
      EXPECT_EQ(edited.content, content);
    }
  }
}

// Checks the reader against Build, not against the class's own writer. With an empty read field
// the base opens at once as format 2; once that field holds a record, the same content asks for a
// password and shows format 1.
TEST_F(OstrelKNBFileTest, ReadsAContainerBuiltFromItsParts) {
  TParts parts;
  parts.content = ToBytes(kText);
  const std::string path = PathOf("built.okb");
  WriteBytes(path, Build(parts));
  TOpened consulted = Consult(path, nullptr);
  ASSERT_EQ(consulted.code, okb::kOk);
  EXPECT_EQ(consulted.format, 2);
  EXPECT_EQ(consulted.content, parts.content);
  TOpened edited = Edit(path, kEdit);
  ASSERT_EQ(edited.code, okb::kOk);
  EXPECT_EQ(edited.content, parts.content);

  parts.readField = ToBytes(kKnownRecord);  // the same password guards reading
  WriteBytes(path, Build(parts));
  EXPECT_EQ(Consult(path, nullptr).code, okb::kReadPasswordNeeded);
  consulted = Consult(path, kEdit);
  ASSERT_EQ(consulted.code, okb::kOk);
  EXPECT_EQ(consulted.format, 1);
  EXPECT_EQ(consulted.content, parts.content);
}

TEST_F(OstrelKNBFileTest, WrittenContainerHasTheDocumentedHead) {
  const std::string path = PathOf("a.okb");
  SaveBase(path, {}, kEdit, nullptr);
  const Bytes file = ReadBytes(path);
  // Keeps the indexing below inside the file. The filler count sits at offset 48 and at most 9
  // fillers follow, so the seed is at 58 and the code byte at 59 at the latest.
  ASSERT_GT(file.size(), 60u);
  EXPECT_LE(file[0], 9);
  EXPECT_EQ(std::memcmp(file.data() + 1, knb::kHeaderText, knb::kHeaderSize), 0);
  const std::size_t seed = SeedOffset(file);
  const int state = knb::StateFromSeed(file[seed]);
  EXPECT_EQ(knb::Descramble(state, file[seed + 1]), 0x2D);  // empty content
  // Computing the checksum again must change nothing, which proves that the stored one was right.
  Bytes fixed = file;
  FixChecksum(fixed);
  EXPECT_EQ(fixed, file);
  EXPECT_EQ(Consult(path, nullptr).content, Bytes{});

  SaveBase(path, {65}, kEdit, nullptr);
  const Bytes letter = ReadBytes(path);
  const std::size_t at = SeedOffset(letter);
  EXPECT_EQ(knb::Descramble(knb::StateFromSeed(letter[at]), letter[at + 1]), 0x87);
}

TEST_F(OstrelKNBFileTest, SavingTwiceGivesDifferentFilesWithTheSameText) {
  SaveBase(PathOf("one.okb"), ToBytes(kText), kEdit, kRead);
  SaveBase(PathOf("two.okb"), ToBytes(kText), kEdit, kRead);
  // The password records carry fresh salts, so equal files would mean that the salt was reused.
  EXPECT_NE(ReadBytes(PathOf("one.okb")), ReadBytes(PathOf("two.okb")));
  EXPECT_EQ(Consult(PathOf("one.okb"), kRead).content, ToBytes(kText));
  EXPECT_EQ(Consult(PathOf("two.okb"), kRead).content, ToBytes(kText));
}

TEST_F(OstrelKNBFileTest, NoEditPasswordWritesPlainTextEvenWithAReadPassword) {
  SaveBase(PathOf("plain.okb"), ToBytes(kText), nullptr, kRead);
  EXPECT_EQ(ReadBytes(PathOf("plain.okb")), ToBytes(kText));
  // An empty edit password counts as none, just like null, so the text is written plain here too.
  SaveBase(PathOf("empty.okb"), ToBytes(kText), "", kRead);
  EXPECT_EQ(ReadBytes(PathOf("empty.okb")), ToBytes(kText));
}

// ---------------------------------------------------------------------------
// Passwords

TEST_F(OstrelKNBFileTest, ConsultationAsksForTheReadPasswordAndRetriesWithoutTheFile) {
  const std::string path = PathOf("both.okb");
  SaveBase(path, ToBytes(kText), kEdit, kRead);
  TOstrelKNBFile file;
  file.SetMode(1);
  file.SetPurpose(1);
  file.SetReadPassword(kRead);  // cleared by Load with a name
  file.Load(path.c_str());
  EXPECT_EQ(file.ErrorCode(), okb::kReadPasswordNeeded);
  EXPECT_EQ(file.Mode(), 0);
  EXPECT_EQ(file.Format(), 1);
  EXPECT_TRUE(file.ReadPassword().Empty());
  std::filesystem::remove(path);  // the retries must work on the bytes held

  // The edit password does not open a base for consultation, and neither a shortened nor a
  // lengthened read password passes.
  for (const char* wrong : {kEdit, "read-only", "read-only 22"}) {
    SCOPED_TRACE(wrong);
    file.SetReadPassword(wrong);
    file.Load(nullptr);
    EXPECT_EQ(file.ErrorCode(), okb::kWrongPassword);
    EXPECT_EQ(file.Mode(), 0);
  }
  file.SetReadPassword(nullptr);
  file.Load(nullptr);
  // With no password stored the retry asks again instead of reporting a wrong one, so a caller can
  // tell the two cases apart.
  EXPECT_EQ(file.ErrorCode(), okb::kReadPasswordNeeded);
  file.SetReadPassword(kRead);
  file.Load(nullptr);
  ASSERT_EQ(file.ErrorCode(), okb::kOk);
  EXPECT_EQ(file.Mode(), 1);
  // GetLine drops the carriage return and keeps the line feed, unlike GetByte, which delivers
  // both.
  char line[64];
  ASSERT_NE(file.GetLine(line, sizeof line), nullptr);
  EXPECT_STREQ(line, "\xC1\xE0\xE7\xE0 \xE7\xED\xE0\xED\xE8\xE9\n");
}

// Load and Save give the code they leave in ErrorCode as their result, at
// every stage of a protected base's opening and for a failed save.
TEST_F(OstrelKNBFileTest, LoadAndSaveGiveTheirCodeAsTheResult) {
  const std::string path = PathOf("result.okb");
  SaveBase(path, ToBytes(kText), kEdit, kRead);
  const std::string foreign = PathOf("foreign.okb");
  WriteBytes(foreign, Bytes{0x1F, 0x00, 0x01});
  TOstrelKNBFile file;
  file.SetPurpose(1);
  struct Step {
    const char* name;
    const char* file;      // null: retry on the bytes held
    const char* password;  // the read password stored before the step
    okb::ResultCode code;
  };
  const std::string missing = PathOf("missing.okb");
  // The steps share one object and depend on their order: the two retries work on the bytes that
  // the third step loaded.
  const Step steps[] = {
      {"missing file", missing.c_str(), nullptr, okb::kOpenFailed},
      {"not a base", foreign.c_str(), nullptr, okb::kNotAKnowledgeBase},
      {"read password wanted", path.c_str(), nullptr, okb::kReadPasswordNeeded},
      {"wrong password", nullptr, kEdit, okb::kWrongPassword},
      {"right password", nullptr, kRead, okb::kOk},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // A failed Load leaves the mode at 0, so it is set again before loading by name. On a retry it
    // is passed through unchanged, and Load itself has to restore the mode that was wanted.
    file.SetMode(step.file != nullptr ? 1 : file.Mode());
    if (step.password != nullptr) file.SetReadPassword(step.password);
    const okb::TResult result = file.Load(step.file);
    EXPECT_EQ(result.code, file.ErrorCode());
    EXPECT_EQ(result.code, step.code);
  }
  TOstrelKNBFile out;
  out.SetMode(3);
  out.SetContent(kText, sizeof kText - 1);
  okb::TResult saved = out.Save(PathOf("no-such-folder/base.okb").c_str());
  EXPECT_EQ(saved.code, out.ErrorCode());
  EXPECT_NE(saved.code, okb::kOk);
  // The same object saves after the failure, so the old error code must not linger.
  saved = out.Save(PathOf("saved.okb").c_str());
  EXPECT_EQ(saved.code, okb::kOk);
  EXPECT_EQ(out.ErrorCode(), okb::kOk);
}

// Setting the mode by hand between the attempts must neither open the coded bytes to reading nor
// lose the pending password request.
TEST_F(OstrelKNBFileTest, RetryWorksWhenTheOwnerSetsTheModeAgain) {
  const std::string path = PathOf("both.okb");
  SaveBase(path, ToBytes(kText), kEdit, kRead);
  TOstrelKNBFile file;
  file.SetMode(1);
  file.SetPurpose(0);  // left unset: treated as consultation, never as "no check"
  file.Load(path.c_str());
  ASSERT_EQ(file.ErrorCode(), okb::kReadPasswordNeeded);
  file.SetMode(1);
  EXPECT_EQ(file.GetByte(), -1);  // the coded bytes are no text
  EXPECT_EQ(file.ErrorCode(), okb::kReadNotPermitted);
  file.Load(nullptr);
  EXPECT_EQ(file.ErrorCode(), okb::kReadPasswordNeeded);
  file.SetMode(1);
  file.SetReadPassword(kRead);
  file.Load(nullptr);
  ASSERT_EQ(file.ErrorCode(), okb::kOk);
  EXPECT_EQ(file.Mode(), 1);
  EXPECT_EQ(file.GetByte(), 0xC1);
}

TEST_F(OstrelKNBFileTest, EditingAlwaysAsksForTheEditPasswordFirst) {
  const std::string path = PathOf("both.okb");
  SaveBase(path, ToBytes(kText), kEdit, kRead);
  TOstrelKNBFile file;
  file.SetMode(3);
  file.SetPurpose(2);
  // A password stored before loading by name does not count, even the right one; the caller is
  // still asked.
  file.SetEditPassword(kEdit);
  file.Load(path.c_str());
  EXPECT_EQ(file.ErrorCode(), okb::kEditPasswordNeeded);
  std::filesystem::remove(path);

  // The read password does not open a base for editing. The other two are the first three letters
  // of the right password and the whole of it in capitals, so case matters.
  for (const char* wrong : {kRead, "\xEA\xEB\xFE", "\xCA\xCB\xDE\xD7"}) {
    SCOPED_TRACE(wrong);
    file.SetEditPassword(wrong);
    file.Load(nullptr);
    EXPECT_EQ(file.ErrorCode(), okb::kWrongPassword);
  }
  file.SetEditPassword(kEdit);
  file.Load(nullptr);
  ASSERT_EQ(file.ErrorCode(), okb::kOk);
  EXPECT_EQ(Bytes(file.Data(), file.Data() + file.Length()), ToBytes(kText));
  // Held whole: the editor may append the terminating NUL.
  file.Seek(1, 2);
  // With origin 2 an offset of 0 means the last byte, so an offset of 1 stands just behind the
  // text. Writing there must extend the buffer, which held exactly the text until now.
  file.PutByte(0);
  EXPECT_EQ(file.ErrorCode(), okb::kOk);
  EXPECT_STREQ(reinterpret_cast<const char*>(file.Data()), kText);
}

TEST_F(OstrelKNBFileTest, BaseWithoutReadPasswordOpensForConsultationAtOnce) {
  const std::string path = PathOf("edit-only.okb");
  SaveBase(path, ToBytes(kText), kEdit, nullptr);
  const TOpened opened = Consult(path, nullptr);
  EXPECT_EQ(opened.code, okb::kOk);
  EXPECT_EQ(opened.format, 2);
}

TEST_F(OstrelKNBFileTest, PlainTextNeedsNoPassword) {
  const std::string path = PathOf("plain.okb");
  WriteBytes(path, ToBytes(kText));
  TOpened edited = Edit(path, nullptr);
  EXPECT_EQ(edited.code, okb::kOk);
  EXPECT_EQ(edited.format, 0);
  EXPECT_EQ(edited.content, ToBytes(kText));
}

TEST_F(OstrelKNBFileTest, LoadWithoutNameAfterAFailureNeverSucceeds) {
  const std::string path = PathOf("bad.okb");
  // The first byte is a possible marker, but no header follows it. The retry must not take the
  // rejected bytes for text, and the fresh object below has nothing to retry at all.
  WriteBytes(path, {0, 'x'});
  TOstrelKNBFile file;
  file.SetMode(1);
  file.SetPurpose(1);
  file.Load(path.c_str());
  EXPECT_EQ(file.ErrorCode(), okb::kNotAKnowledgeBase);
  EXPECT_EQ(file.Format(), 3);
  file.Load(nullptr);
  EXPECT_NE(file.ErrorCode(), okb::kOk);
  EXPECT_EQ(file.GetByte(), -1);

  TOstrelKNBFile fresh;
  fresh.Load(nullptr);
  EXPECT_NE(fresh.ErrorCode(), okb::kOk);
}

TEST_F(OstrelKNBFileTest, FieldsThatAreNoRecordMatchNoPassword) {
  TParts parts;
  parts.content = ToBytes(kText);
  // The length of 96 is right but the characters are not hex digits. Only the field of the
  // requested purpose is checked, so the same base still opens for consultation.
  parts.editField = ToBytes(std::string(96, 'z'));
  WriteBytes(PathOf("a.okb"), Build(parts));
  EXPECT_EQ(Edit(PathOf("a.okb"), kEdit).code, okb::kWrongPassword);
  EXPECT_EQ(Consult(PathOf("a.okb"), nullptr).code, okb::kOk);  // not this purpose's field

  parts.editField = ToBytes(kKnownRecord);
  // A password stored in clear is not accepted even when the user types exactly that text: the
  // field must be a record.
  parts.readField = ToBytes("plain password");
  WriteBytes(PathOf("b.okb"), Build(parts));
  EXPECT_EQ(Consult(PathOf("b.okb"), "plain password").code, okb::kWrongPassword);
  EXPECT_EQ(Edit(PathOf("b.okb"), kEdit).code, okb::kOk);
}

// ---------------------------------------------------------------------------
// Reading a protected base for consultation

TEST_F(OstrelKNBFileTest, ConsultationDeliversTheLinesAndRestartsAfterSeek) {
  const std::string path = PathOf("base.okb");
  SaveBase(path, ToBytes(kText), kEdit, nullptr);
  TOstrelKNBFile file;
  file.SetMode(1);
  file.SetPurpose(1);
  file.Load(path.c_str());
  ASSERT_EQ(file.ErrorCode(), okb::kOk);
  ASSERT_EQ(file.Length(), std::strlen(kText));
  const char* expected[] = {"\xC1\xE0\xE7\xE0 \xE7\xED\xE0\xED\xE8\xE9\n", "evidence 1, 0.5\n", "\n",
                            "outcome \xFF\x98\n"};
  char line[64];
  for (const char* want : expected) {
    ASSERT_NE(file.GetLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, want);
  }
  EXPECT_EQ(file.GetLine(line, sizeof line), nullptr);
  EXPECT_EQ(file.ErrorCode(), okb::kEndOfData);
  EXPECT_EQ(file.Position(), file.Length());

  // The scrambler state depends on every plain byte before it, so going back cannot resume from
  // the offset alone. The seeks below go backward and forward, relative to the start, the current
  // position and the last byte.
  file.Seek(0, 0);
  EXPECT_EQ(file.ErrorCode(), okb::kOk);
  EXPECT_EQ(file.GetByte(), 0xC1);
  file.Seek(5, 0);
  EXPECT_EQ(file.GetByte(), static_cast<std::uint8_t>(kText[5]));
  file.Seek(2, 1);  // from 6 to 8
  EXPECT_EQ(file.Position(), 8u);
  EXPECT_EQ(file.GetByte(), static_cast<std::uint8_t>(kText[8]));
  file.Seek(0, 2);  // on the last byte
  EXPECT_EQ(file.GetByte(), '\n');
  // A target behind the 44 bytes is held at the end and reported as kEndOfData, not as a separate
  // error.
  file.Seek(100, 0);
  EXPECT_EQ(file.ErrorCode(), okb::kEndOfData);
  EXPECT_EQ(file.Position(), file.Length());
  file.Load(nullptr);  // nothing pending: a rewind
  EXPECT_EQ(file.ErrorCode(), okb::kOk);
  EXPECT_EQ(file.GetByte(), 0xC1);
}

TEST_F(OstrelKNBFileTest, ProtectedConsultationHoldsNoTextToWriteInto) {
  const std::string path = PathOf("base.okb");
  SaveBase(path, ToBytes(kText), kEdit, kRead);
  TOstrelKNBFile file;
  // Even mode 3 does not make the text writable when the purpose is consultation, as the PutByte
  // below shows.
  file.SetMode(3);
  file.SetPurpose(1);
  file.Load(path.c_str());
  file.SetReadPassword(kRead);
  file.Load(nullptr);
  ASSERT_EQ(file.ErrorCode(), okb::kOk);
  EXPECT_EQ(file.GetByte(), 0xC1);
  file.PutByte('x');
  EXPECT_EQ(file.ErrorCode(), okb::kWriteNotPermitted);
  // Saving writes the decoded text and leaves the reader where it stood.
  file.SetEditPassword(kEdit);
  file.Save(PathOf("copy.okb").c_str());
  EXPECT_EQ(file.ErrorCode(), okb::kOk);
  // One byte was read before the save, so the next must be the second byte of the text. Saving
  // decodes the whole stream and therefore has to restore the read position afterwards.
  EXPECT_EQ(file.GetByte(), 0xE0);
  EXPECT_EQ(Consult(PathOf("copy.okb"), kRead).content, ToBytes(kText));
  file.SetEditPassword(nullptr);
  file.Save(PathOf("plain.okb").c_str());
  EXPECT_EQ(ReadBytes(PathOf("plain.okb")), ToBytes(kText));
}

// ---------------------------------------------------------------------------
// Detection and damage

TEST_F(OstrelKNBFileTest, FirstByteDecidesTheForm) {
  Bytes markerAndPart = {3};
  markerAndPart.insert(markerAndPart.end(), knb::kHeaderText, knb::kHeaderText + 20);
  Bytes headerOnly = {3};
  headerOnly.insert(headerOnly.end(), knb::kHeaderText, knb::kHeaderText + knb::kHeaderSize);
  struct Case {
    const char* what;
    Bytes bytes;
    std::int32_t code;
  };
  // Values 0 to 9 can be a marker and need the full header behind them; 13 and anything from 32 up
  // means plain text; the rest is refused. The tab is 9, so it fails for want of a header. Once
  // the header is complete the file counts as a container, and what is missing after it is damage.
  const Case cases[] = {
      {"empty", {}, okb::kNotAKnowledgeBase},
      {"carriage return", {13, 0, 1, 2}, okb::kOk},
      {"space", ToBytes(" x"), okb::kOk},
      {"letter", ToBytes("A"), okb::kOk},
      {"byte 255", {255, 0}, okb::kOk},
      {"tab", ToBytes("\tx\r\n"), okb::kNotAKnowledgeBase},
      {"line feed", ToBytes("\nx\r\n"), okb::kNotAKnowledgeBase},
      {"byte 11", {11}, okb::kNotAKnowledgeBase},
      {"byte 12", {12}, okb::kNotAKnowledgeBase},
      {"byte 14", {14}, okb::kNotAKnowledgeBase},
      {"byte 31", {31}, okb::kNotAKnowledgeBase},
      {"marker only", {0}, okb::kNotAKnowledgeBase},
      {"marker and part of the header", markerAndPart, okb::kNotAKnowledgeBase},
      {"header without body", headerOnly, okb::kDamagedContainer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = PathOf("first.okb");
    WriteBytes(path, c.bytes);
    const TOpened consulted = Consult(path, nullptr);
    EXPECT_EQ(consulted.code, c.code);
    if (c.code == okb::kOk) {
      EXPECT_EQ(consulted.format, 0);
      EXPECT_EQ(consulted.content, c.bytes);
    } else {
      EXPECT_EQ(consulted.format, 3);
    }
  }
}

TEST_F(OstrelKNBFileTest, EverySingleByteChangeIsDetected) {
  const std::string path = PathOf("base.okb");
  SaveBase(path, ToBytes("a\r\nb\r\n"), kEdit, kRead);
  const Bytes original = ReadBytes(path);
  // The marker at offset 0 is left out because a change there can turn the file into valid plain
  // text: 3 with its top bit set is 131, which is above 31.
  for (std::size_t at = 1; at < original.size(); ++at) {
    for (std::uint8_t flip : {0x01, 0x80, 0xFF, 0x5A}) {
      SCOPED_TRACE(testing::Message() << "offset " << at << " xor " << int(flip));
      Bytes changed = original;
      changed[at] ^= flip;
      // A change inside the header means that the file is not recognised at all. From the filler
      // count on it is recognised, and the checksum catches the change, since one altered byte
      // always alters an XOR sum.
      ExpectRejected(changed, at < 1 + knb::kHeaderSize ? okb::kNotAKnowledgeBase : okb::kDamagedContainer);
    }
  }
}

TEST_F(OstrelKNBFileTest, TruncatedOrLengthenedContainersAreRejected) {
  const std::string path = PathOf("base.okb");
  SaveBase(path, ToBytes(kText), kEdit, kRead);
  const Bytes original = ReadBytes(path);
  for (std::size_t size = 1; size < original.size(); ++size) {
    SCOPED_TRACE(testing::Message() << "size " << size);
    const Bytes cut(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(size));
    // Up to 47 bytes hold at most the marker and part of the header. At 48 the header is complete
    // and the code changes to damage.
    ExpectRejected(cut, size < 1 + knb::kHeaderSize ? okb::kNotAKnowledgeBase : okb::kDamagedContainer);
  }
  Bytes longer = original;
  longer.push_back(0);
  ExpectRejected(longer, okb::kDamagedContainer);
}

// With the checksum repaired the damage reaches the decoder, which must fail
// cleanly or deliver something, never read outside the file.
TEST_F(OstrelKNBFileTest, DamageBehindARepairedChecksumNeverCrashes) {
  const std::string path = PathOf("base.okb");
  SaveBase(path, ToBytes(kText), kEdit, nullptr);
  const Bytes original = ReadBytes(path);
  // Runs from the seed to the last byte before the checksum, which FixChecksum would overwrite
  // anyway. The increment wraps from 255 to 0, so each position really changes.
  for (std::size_t at = SeedOffset(original); at + 4 < original.size(); ++at) {
    Bytes changed = original;
    ++changed[at];
    FixChecksum(changed);
    WriteBytes(path, changed);
    // The base has no read password, but damage can make the read field look filled, so the reader
    // may ask for one or find it wrong. That is why one is passed and both codes are accepted.
    const std::int32_t consulted = Consult(path, kRead).code;
    EXPECT_TRUE(consulted == okb::kOk || consulted == okb::kDamagedContainer ||
                consulted == okb::kWrongPassword || consulted == okb::kReadPasswordNeeded)
        << at << ": " << consulted;
    const std::int32_t edited = Edit(path, kEdit).code;
    EXPECT_TRUE(edited == okb::kOk || edited == okb::kDamagedContainer || edited == okb::kWrongPassword)
        << at << ": " << edited;
  }
}

TEST_F(OstrelKNBFileTest, MalformedPartsAreDamage) {
  struct Case {
    const char* what;
    TParts parts;
  };
  TParts noEditField;
  noEditField.editField.clear();
  TParts lengthTooLong;
  lengthTooLong.content = ToBytes("abc");
  // A content byte takes at least 4 bits, so 1000 bytes need at least 500 bytes of stream, far
  // more than this small container has. With 0xFFFFFFFF a size computed in 32 bits would wrap and
  // could seem to fit.
  lengthTooLong.lengthGiven = true;
  lengthTooLong.length = 1000;
  TParts hugeLength = lengthTooLong;
  hugeLength.length = 0xFFFFFFFF;
  const Case cases[] = {
      {"empty edit-password field", noEditField},
      {"length beyond the stream", lengthTooLong},
      {"length of 4 GB", hugeLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRejected(Build(c.parts), okb::kDamagedContainer);
  }

  // The whole file ends right after the code byte.
  Bytes cut = Build(TParts{});
  // Keeps everything up to and including the code byte and drops the bit stream. Four new bytes
  // then make room for a correct checksum, so the refusal comes from the missing password fields.
  cut.resize(SeedOffset(cut) + 2);
  cut.resize(cut.size() + 4);
  FixChecksum(cut);
  ExpectRejected(cut, okb::kDamagedContainer);
}

// A length that fits the stream only by running into the checksum bytes
// still gives bytes, and a stream that ends inside the content stops
// GetByte with 201.
TEST_F(OstrelKNBFileTest, ContentRunningIntoTheChecksumStaysInsideTheFile) {
  TParts parts;
  parts.content = ToBytes("abcdef");
  parts.lengthGiven = true;
  parts.length = 12;
  const std::string path = PathOf("long.okb");
  WriteBytes(path, Build(parts));
  TOstrelKNBFile file;
  file.SetMode(1);
  file.SetPurpose(1);
  file.Load(path.c_str());
  // Whether twelve bytes can still be decoded depends on how the checksum bits happen to read, so
  // either outcome is allowed. What counts is that no more than the stored length is delivered and
  // that the stop has one of the two known codes.
  if (file.ErrorCode() == okb::kOk) {
    int delivered = 0;
    while (file.GetByte() >= 0) ++delivered;
    EXPECT_TRUE(file.ErrorCode() == okb::kEndOfData || file.ErrorCode() == okb::kDamagedContainer);
    EXPECT_LE(delivered, 12);
  } else {
    EXPECT_EQ(file.ErrorCode(), okb::kDamagedContainer);
  }
}

using okbtest::ExpectSameReader;
using okbtest::TBitwiseKNBFile;

TEST_F(OstrelKNBFileTest, TableDecodingMatchesBitByBitDecoding) {
  // A fixed seed gives the same number sequence on each run, and SCOPED_TRACE names the round that
  // failed.
  std::mt19937 random(20261222);
  auto below = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::string path = PathOf("random.okb");
  for (int round = 0; round < 400; ++round) {
    TParts parts;
    parts.seed = static_cast<std::uint8_t>(random());
    parts.fillerCount = static_cast<std::uint8_t>(random());
    // Skewed bytes, as text is, so that every code byte and code length shows.
    const std::size_t size = below(4) == 0 ? below(4) : below(400);
    const unsigned spread = 1u + static_cast<unsigned>(below(256));
    for (std::size_t i = 0; i < size; ++i) {
      parts.content.push_back(static_cast<std::uint8_t>(random() % spread * (below(3) + 1)));
    }
    // A row of r's is no password record and matches nothing, so these rounds exercise the
    // refusal. A count of 0 leaves the field empty, which means no read password.
    if (below(4) == 0) parts.readField = ToBytes(std::string(below(12), 'r'));
    if (below(3) == 0) {
      parts.lengthGiven = true;
      // Up to 39 bytes more than the content has, so the stream may end within the claimed length
      // or run into the checksum.
      parts.length = static_cast<std::uint32_t>(size + below(40));
    }
    Bytes file = Build(parts);
    switch (below(3)) {
      case 0: break;
      case 1: {  // cut anywhere behind the seed, the checksum made right again
        const std::size_t start = SeedOffset(file);
        // The cut may fall on the seed itself and remove it, leaving nothing behind the fillers
        // but the new checksum.
        file.resize(start + below(file.size() - start));
        file.resize(file.size() + knb::kChecksumSize);
        FixChecksum(file);
        break;
      }
      default: {  // a few bytes changed behind the seed
        const std::size_t start = SeedOffset(file);
        for (std::size_t k = below(3) + 1; k > 0; --k) {
          file[start + below(file.size() - start)] ^= static_cast<std::uint8_t>(1u << below(8));
        }
        FixChecksum(file);
        break;
      }
    }
    WriteBytes(path, file);
    SCOPED_TRACE(round);

    for (const std::uint8_t purpose : {std::uint8_t{1}, std::uint8_t{2}}) {
      SCOPED_TRACE(static_cast<int>(purpose));
      TOstrelKNBFile fast;
      TBitwiseKNBFile slow;
      // Both readers get the same calls in the same order, so any difference afterwards comes from
      // the decoding. Load(nullptr) is also tried on refused files, where the two must agree as
      // well.
      for (TOstrelKNBFile* f : {&fast, static_cast<TOstrelKNBFile*>(&slow)}) {
        f->SetMode(purpose == 2 ? 3 : 1);
        f->SetPurpose(purpose);
        f->Load(path.c_str());
        if (f->ErrorCode() == okb::kEditPasswordNeeded) f->SetEditPassword(kEdit);
        if (f->ErrorCode() == okb::kReadPasswordNeeded) f->SetReadPassword(std::string(3, 'r').c_str());
        if (f->ErrorCode() != okb::kOk) f->Load(nullptr);
      }
      ExpectSameReader(fast, slow);
      if (purpose == 2) {
        // The editor's reading against the format's rules, bit by bit: a
        // text it takes is the whole text, one it cannot decode is refused.
        const okbtest::TReferenceText reference = okbtest::DecodeBitByBit(file.data(), file.size());
        if (fast.ErrorCode() == okb::kOk) {
          EXPECT_TRUE(reference.whole);
          EXPECT_EQ(Bytes(fast.Data(), fast.Data() + fast.Length()), reference.content);
        } else if (reference.whole) {
          // A text that decodes whole may still be refused, for instance when a changed bit has
          // spoiled the edit record.
          EXPECT_TRUE(fast.ErrorCode() == okb::kWrongPassword || fast.ErrorCode() == okb::kDamagedContainer)
              << fast.ErrorCode();
        }
        continue;
      }
      if (fast.ErrorCode() != okb::kOk || slow.ErrorCode() != okb::kOk) continue;
      // In batches, as the loader reads, to the end and once more.
      {
        TOstrelKNBFile batch;
        TBitwiseKNBFile single;
        for (TOstrelKNBFile* f : {&batch, static_cast<TOstrelKNBFile*>(&single)}) {
          f->SetMode(1);
          f->SetPurpose(1);
          f->Load(path.c_str());
        }
        std::uint8_t got[64];
        // Runs until two reads have come up short, so reading again after the end is covered. A
        // request for 0 bytes gives count equal to want and does not count as an end.
        for (int ends = 0; ends < 2;) {
          const auto want = static_cast<std::uint32_t>(below(sizeof got));
          const std::uint32_t count = batch.GetBytes(got, want);
          for (std::uint32_t i = 0; i < count; ++i) ASSERT_EQ(single.GetByte(), got[i]);
          if (count < want) {
            EXPECT_EQ(single.GetByte(), -1);
            ++ends;
          }
          ExpectSameReader(batch, single);
        }
      }
      // Past the end as well, then back to a random place and on again.
      for (int pass = 0; pass < 2; ++pass) {
        // Three calls go beyond the stored length, so the result after the end is compared too,
        // not only the content.
        for (std::uint32_t i = 0; i < fast.Length() + 3; ++i) {
          ASSERT_EQ(fast.GetByte(), slow.GetByte()) << i;
          ExpectSameReader(fast, slow);
        }
        // The target may be one past the length, which lets the seek also land behind the end.
        const auto target = static_cast<std::int32_t>(below(fast.Length() + 2));
        fast.Seek(target, 0);
        slow.Seek(target, 0);
        ExpectSameReader(fast, slow);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Saving

TEST_F(OstrelKNBFileTest, DestructorSavesInWriteMode) {
  {
    // The inner block ends the object's life before the file is checked. In mode 2 the destructor
    // writes the content under the stored name; the second block does the same in mode 3 and must
    // leave no file.
    TOstrelKNBFile file;
    file.SetMode(2);
    file.SetContent(kText, static_cast<std::uint32_t>(std::strlen(kText)));
    file.SetEditPassword(kEdit);
    file.SetFileName(PathOf("saved.okb").c_str());
  }
  EXPECT_EQ(Consult(PathOf("saved.okb"), nullptr).content, ToBytes(kText));
  {
    TOstrelKNBFile file;
    file.SetMode(3);
    file.SetContent(kText, 4);
    file.SetEditPassword(kEdit);
    file.SetFileName(PathOf("not-saved.okb").c_str());
  }
  EXPECT_FALSE(std::filesystem::exists(PathOf("not-saved.okb")));
}

TEST_F(OstrelKNBFileTest, SaveIgnoresTheMode) {
  TOstrelKNBFile file;
  file.SetMode(3);
  file.SetContent("abc", 3);
  // The content has to be set while the mode allows it. Dropping to reading afterwards must not
  // stop an explicit Save.
  file.SetMode(1);
  file.SetEditPassword(kEdit);
  file.Save(PathOf("a.okb").c_str());
  EXPECT_EQ(file.ErrorCode(), okb::kOk);
  EXPECT_EQ(Consult(PathOf("a.okb"), nullptr).content, ToBytes("abc"));
}

TEST_F(OstrelKNBFileTest, FailedSaveLeavesTheOldBase) {
  const std::string path = PathOf("base.okb");
  SaveBase(path, ToBytes(kText), kEdit, kRead);
  const Bytes before = ReadBytes(path);
  // A folder bearing the target's name cannot be replaced by a file, so the save has to fail at
  // that point.
  std::filesystem::create_directory(dir_ / "folder.okb");
  // Covers both the container and the plain text way of writing. The cast gives both list elements
  // the same type, which the loop needs.
  for (const char* edit : {kEdit, static_cast<const char*>(nullptr)}) {
    TOstrelKNBFile file;
    file.SetMode(3);
    file.SetContent("new", 3);
    file.SetEditPassword(edit);
    file.Save(PathOf("folder.okb").c_str());
    EXPECT_EQ(file.ErrorCode(), okb::kOpenFailed);
  }
  EXPECT_EQ(ReadBytes(path), before);
  // Only the old base and the folder may remain, so a failed save must not leave a partly written
  // file behind.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"base.okb", "folder.okb"}));
}

}  // namespace
