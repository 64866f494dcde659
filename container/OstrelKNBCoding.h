// The building blocks of the protected knowledge-base container: its format
// constants, the byte scrambler, the prefix code, the checksum and the
// password records. Internal to TOstrelKNBFile; exposed here so that tests
// and the fuzz target can take a container apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace okb::knb {

// Layout of the plain head: marker (1 byte, 0..9), header text, filler count,
// 1..9 fillers, seed byte; then the scrambled code byte and coded stream, then
// the 4-byte checksum.
constexpr std::size_t kHeaderOffset = 1;
constexpr std::size_t kHeaderSize = 47;
constexpr std::size_t kFillerCountOffset = kHeaderOffset + kHeaderSize;  // 48
constexpr std::size_t kChecksumSize = 4;
constexpr std::uint8_t kMaxMarker = 9;
constexpr std::uint8_t kFieldEnd = 1;  // ends each password field

// "\nБаза знаний для программы \"Ostrel\" версии 2.0\n" in Windows-1251.
extern const std::uint8_t kHeaderText[kHeaderSize];

// The scrambler's constants, fixed for every program that reads or writes
// the format: the left rotation of states 0..6 (each a different amount in
// 1..7) and the exclusive-or byte of states 9..15 (distinct, neither 0x00 nor
// 0xFF, which would repeat the identity or state 7's complement). State 7
// complements, state 8 reverses the bit order.
constexpr std::uint8_t kRotation[7] = {3, 5, 1, 6, 2, 7, 4};
constexpr std::uint8_t kFixedByte[7] = {0xA7, 0x3D, 0x5E, 0xC1, 0x6B, 0x92, 0x4F};

// Password records: 16 salt bytes and a SHA-256 digest, as lowercase hex.
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kDigestSize = 32;
constexpr std::size_t kRecordSize = 2 * (kSaltSize + kDigestSize);  // 96

// The state a seed byte starts the scrambler in: bits 1 to 4 of it.
inline int StateFromSeed(std::uint8_t seed) { return (seed >> 1) & 15; }
// The state after a byte whose plain value is plain: 1 to 15 steps on, so no
// two consecutive bytes share a state.
int NextState(int state, std::uint8_t plain);
std::uint8_t Scramble(int state, std::uint8_t plain);
std::uint8_t Descramble(int state, std::uint8_t scrambled);

// The exclusive-or of the bytes, byte i shifted left by 8 * (i mod 4).
std::uint32_t Checksum(const std::uint8_t* bytes, std::size_t count);

// The code byte for a content: the most frequent 2-bit value in slot 1, then
// slots 2, 0, 3; 0x2D for an empty content or four equal counts.
std::uint8_t ChooseCodeByte(const std::uint8_t* content, std::size_t count);
// All code words of one byte, least significant pair first, concatenated the
// same way; length is 4..12.
void EncodeBits(std::uint8_t codeByte, std::uint8_t byte, std::uint32_t& bits, int& length);

// Table-driven decoding. SymbolRun maps the next 12 code bits (first bit
// most significant) to the slots of the four code words that start them,
// packed as SlotValues expects, and the bits those words take (4..12); the
// code is complete, so every 12-bit window starts exactly one byte's words.
struct TSymbolRun {
  std::uint8_t slots;   // slot of pair i in bits 2i..2i+1
  std::uint8_t length;  // 4..12
};
extern const std::array<TSymbolRun, 4096> kSymbolRuns;
// The plain byte behind the packed slots of one TSymbolRun under codeByte.
void SlotValues(std::uint8_t codeByte, std::uint8_t (&values)[256]);

// Bulk reading, for a reader that descrambles a run of stream bytes first
// and decodes from the plain bytes afterwards.
//
// Descrambles count stream bytes, the first in state: plain[i] is the plain
// byte and statesAfter[i] the state after it. Returns the state after the
// last (state itself for none). The same values as Descramble and NextState
// byte by byte.
int DescrambleRun(const std::uint8_t* scrambled, std::size_t count, int state, std::uint8_t* plain,
                  std::uint8_t* statesAfter);

// One byte of the prefix code by its next 12 code bits under one code byte:
// the bits its words take (4..12) in the low byte, the plain byte in the high
// one, so that a shift by the entry, masked to six bits, is a shift by the
// length.
using TDecodeTable = std::array<std::uint16_t, 4096>;
void MakeDecodeTable(std::uint8_t codeByte, TDecodeTable& table);
// Decodes the bytes whose code starts before bit position end, at most
// count, from the plain stream bytes; bit positions count from the most
// significant bit of plain[0], and bit, a byte's start, ends as the bit
// after the last byte decoded. Returns how many. Reads plain up to 16 bytes
// past the byte that holds end + 11, which the caller must provide.
// ahead, if given, descrambles as DescrambleRun does up to ahead->count more
// stream bytes on the side, four per four bytes decoded; ahead->done says how
// many.
struct TDescrambleAhead {
  const std::uint8_t* scrambled;
  std::size_t count;
  int state;
  std::uint8_t* plain;
  std::uint8_t* statesAfter;
  std::size_t done = 0;
};
std::size_t DecodeRun(const std::uint8_t* plain, std::uint64_t& bit, std::uint64_t end, const TDecodeTable& table,
                      std::uint8_t* out, std::size_t count, TDescrambleAhead* ahead = nullptr);

// A new record for password (fresh salt from RAND_bytes). False only when the
// random generator or the digest fails.
bool MakePasswordRecord(const std::string& password, std::string& record);
// True when field is a well-formed record (96 hex digits) whose salt and
// password give its digest. The comparison runs in constant time.
bool PasswordMatches(const std::uint8_t* field, std::size_t count, const std::string& password);

// Random bytes from RAND_bytes; false if the generator fails.
bool RandomBytes(std::uint8_t* out, std::size_t count);

}  // namespace okb::knb
