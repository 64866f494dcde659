/*
 * Holds the codings of a knowledge-base file: a byte scrambler with sixteen states, a prefix code
 * over 2-bit pairs, an XOR checksum and a salted SHA-256 password record. The scrambler's next
 * state depends on the plain byte, so descrambling runs strictly from front to back. DecodeRun
 * takes bytes already descrambled, looks up four pairs at a time in a table MakeDecodeTable builds
 * for one code byte, and can descramble a separate stretch alongside. The lookup tables are
 * computed at compile time from the same rules the single-byte functions use, so the two must
 * change together.
 */
#include "OstrelKNBCoding.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>


namespace okb::knb {

const std::uint8_t kHeaderText[kHeaderSize] = {
    0x0A, 0xC1, 0xE0, 0xE7, 0xE0, 0x20, 0xE7, 0xED, 0xE0, 0xED, 0xE8, 0xE9, 0x20, 0xE4, 0xEB, 0xFF,
    0x20, 0xEF, 0xF0, 0xEE, 0xE3, 0xF0, 0xE0, 0xEC, 0xEC, 0xFB, 0x20, 0x22, 0x4F, 0x73, 0x74, 0x72,
    0x65, 0x6C, 0x22, 0x20, 0xE2, 0xE5, 0xF0, 0xF1, 0xE8, 0xE8, 0x20, 0x32, 0x2E, 0x30, 0x0A,
};

namespace {

// The shift is done in int and the cast drops what passes bit 7: 0x81 by 1 gives 0x103, then 0x03.
constexpr std::uint8_t RotateLeft(std::uint8_t b, int n) {
  return static_cast<std::uint8_t>((b << n) | (b >> (8 - n)));
}

constexpr std::uint8_t RotateRight(std::uint8_t b, int n) {
  return static_cast<std::uint8_t>((b >> n) | (b << (8 - n)));
}

constexpr std::uint8_t ReverseBits(std::uint8_t b) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i) {
    r = static_cast<std::uint8_t>((r << 1) | ((b >> i) & 1));
  }
  return r;
}

// States 0..6 rotate, 7 inverts, 8 reverses the bits and 9..15 XOR with a fixed byte. Each can be
// undone when the state is known; a state outside 0..15 would index past the tables.
constexpr std::uint8_t ScrambleOf(int state, std::uint8_t plain) {
  if (state < 7) return RotateLeft(plain, kRotation[state]);
  if (state == 7) return static_cast<std::uint8_t>(~plain);
  if (state == 8) return ReverseBits(plain);
  return static_cast<std::uint8_t>(plain ^ kFixedByte[state - 9]);
}

constexpr std::uint8_t DescrambleOf(int state, std::uint8_t scrambled) {
  if (state < 7) return RotateRight(scrambled, kRotation[state]);
  return ScrambleOf(state, scrambled);  // the other transforms undo themselves
}

// The four slots' values in a code byte: slot i is bits 2i..2i+1.
unsigned Slot(std::uint8_t codeByte, int slot) { return (codeByte >> (2 * slot)) & 3u; }

// Accepts upper case too, although MakePasswordRecord writes lower case.
int HexValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Digest(const std::uint8_t* salt, const std::string& password,
            std::uint8_t (&out)[kDigestSize]) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  if (!context) return false;
  unsigned int length = 0;
  // The chain stops at the first failing call, yet the context is freed on either path. The salt
  // goes in before the password, an order that stored records depend on.
  const bool ok = EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1 &&
                  EVP_DigestUpdate(context, salt, kSaltSize) == 1 &&
                  EVP_DigestUpdate(context, password.data(), password.size()) == 1 &&
                  EVP_DigestFinal_ex(context, out, &length) == 1 && length == kDigestSize;
  EVP_MD_CTX_free(context);
  return ok;
}

}  // namespace

int NextState(int state, std::uint8_t plain) {
  // The step is 1..15, so the state always changes, and the sum is at most 30, so one subtraction
  // is enough. State 15 with plain 0x77 steps by 14 + 1 to 30, which wraps to 14.
  int next = state + ((plain >> 3) % 15) + 1;
  if (next > 15) next -= 16;
  return next;
}

std::uint8_t Scramble(int state, std::uint8_t plain) { return ScrambleOf(state, plain); }

std::uint8_t Descramble(int state, std::uint8_t scrambled) { return DescrambleOf(state, scrambled); }

std::uint32_t Checksum(const std::uint8_t* bytes, std::size_t count) {
  // Eight bytes at a time as one little-endian word, folded at the end: byte
  // i lands at 8 * (i mod 4) either way.
  std::uint64_t wide = 0;
  std::size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    wide ^= word;
  }
  // XOR never mixes byte positions, so swapping once here equals swapping every word.
  if constexpr (std::endian::native == std::endian::big) wide = __builtin_bswap64(wide);
  std::uint32_t sum = static_cast<std::uint32_t>(wide) ^ static_cast<std::uint32_t>(wide >> 32);
  // i is a multiple of 8 at this point, so the leftover bytes start again at lane 0.
  for (; i < count; ++i) sum ^= static_cast<std::uint32_t>(bytes[i]) << (8 * (i % 4));
  return sum;
}

std::uint8_t ChooseCodeByte(const std::uint8_t* content, std::size_t count) {
  std::array<std::uint64_t, 4> counts{};
  for (std::size_t i = 0; i < count; ++i) {
    for (int pair = 0; pair < 4; ++pair) ++counts[(content[i] >> (2 * pair)) & 3];
  }
  std::array<unsigned, 4> order = {0, 1, 2, 3};
  // Stable: of equal counts the lower value ranks as the less frequent.
  std::stable_sort(order.begin(), order.end(),
                   [&](unsigned a, unsigned b) { return counts[a] < counts[b]; });
  // Slot 1 has the one-bit word and gets the most frequent value, slot 2 with two bits the next,
  // and slots 0 and 3 with three bits the rarest. Counts 10, 40, 20, 5 for the values 0..3 give
  // slots 0, 1, 2, 3 and the code byte 0xE4.
  const unsigned slot0 = order[1], slot1 = order[3], slot2 = order[2], slot3 = order[0];
  return static_cast<std::uint8_t>(slot0 | (slot1 << 2) | (slot2 << 4) | (slot3 << 6));
}

namespace {

// The code word of one 2-bit value under codeByte: its bits (first bit most
// significant, right-aligned) and its length 1..3.
void CodeWord(std::uint8_t codeByte, unsigned value, std::uint32_t& bits, int& length) {
  // A value not found in slots 0..2 is taken to be in slot 3 without a look.
  int slot = 3;
  for (int s = 0; s < 3; ++s) {
    if (Slot(codeByte, s) == value) {
      slot = s;
      break;
    }
  }
  switch (slot) {
    case 1: bits = 0b1; length = 1; break;
    case 2: bits = 0b00; length = 2; break;
    case 0: bits = 0b011; length = 3; break;
    default: bits = 0b010; length = 3; break;
  }
}

}  // namespace

void EncodeBits(std::uint8_t codeByte, std::uint8_t byte, std::uint32_t& bits, int& length) {
  bits = 0;
  length = 0;
  // The lowest pair is written first and ends up in the highest bits. Under 0xE4 the byte 0x01
  // becomes 1 011 011 011, ten bits; the length ranges from 4 to 12.
  for (int pair = 0; pair < 4; ++pair) {
    std::uint32_t word = 0;
    int wordLength = 0;
    CodeWord(codeByte, (byte >> (2 * pair)) & 3u, word, wordLength);
    bits = (bits << wordLength) | word;
    length += wordLength;
  }
}

namespace {

// The decoder's bit-by-bit rule: 1 is slot 1, 00 slot 2, 011 slot 0, 010
// slot 3.
constexpr std::array<TSymbolRun, 4096> MakeSymbolRuns() {
  // Four words take 12 bits at most, so every 12-bit window holds a whole byte, and whatever
  // follows it does not affect the entry.
  std::array<TSymbolRun, 4096> runs{};
  for (unsigned window = 0; window < 4096; ++window) {
    int used = 0;
    unsigned slots = 0;
    auto bit = [&]() { return (window >> (11 - used++)) & 1u; };
    for (int pair = 0; pair < 4; ++pair) {
      unsigned slot;
      if (bit() == 1) {
        slot = 1;
      } else if (bit() == 0) {
        slot = 2;
      } else {
        slot = bit() == 1 ? 0 : 3;
      }
      // Slot numbers are stored, not values, which keeps this table independent of the code byte.
      slots |= slot << (2 * pair);
    }
    runs[window] = TSymbolRun{static_cast<std::uint8_t>(slots), static_cast<std::uint8_t>(used)};
  }
  return runs;
}

// By scrambled byte, then state: the sixteen values of one byte form one
// 16-byte row.
constexpr std::array<std::array<std::uint8_t, 16>, 256> MakeDescrambledByByte() {
  std::array<std::array<std::uint8_t, 16>, 256> table{};
  for (int b = 0; b < 256; ++b) {
    for (int state = 0; state < 16; ++state) table[b][state] = DescrambleOf(state, static_cast<std::uint8_t>(b));
  }
  return table;
}

// The state after the byte scrambled in state.
constexpr std::array<std::array<std::uint8_t, 16>, 256> MakeStatesAfterByByte() {
  std::array<std::array<std::uint8_t, 16>, 256> table{};
  for (int b = 0; b < 256; ++b) {
    for (int state = 0; state < 16; ++state) {
      const std::uint8_t plain = DescrambleOf(state, static_cast<std::uint8_t>(b));
      // The mask does the work of the subtraction in NextState; both must give the same state.
      table[b][state] = static_cast<std::uint8_t>((state + (plain >> 3) % 15 + 1) & 15);
    }
  }
  return table;
}

constexpr std::array<std::array<std::uint8_t, 16>, 256> kDescrambledByByte = MakeDescrambledByByte();
constexpr std::array<std::array<std::uint8_t, 16>, 256> kStatesAfterByByte = MakeStatesAfterByByte();

std::uint64_t LoadBigEndian64(const std::uint8_t* p) {
  std::uint64_t v;
  // memcpy allows any alignment, but all eight bytes must be readable.
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}



}  // namespace

constexpr std::array<TSymbolRun, 4096> kSymbolRuns = MakeSymbolRuns();

// Recording the state after every byte lets a caller resume behind any of them, not only at the
// end of the run.
int DescrambleRun(const std::uint8_t* scrambled, std::size_t count, int state, std::uint8_t* plain,
                  std::uint8_t* statesAfter) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t b = scrambled[i];
    plain[i] = kDescrambledByByte[b][state & 15];
    state = kStatesAfterByByte[b][state & 15];
    statesAfter[i] = static_cast<std::uint8_t>(state);
  }
  return state & 15;
}

void MakeDecodeTable(std::uint8_t codeByte, TDecodeTable& table) {
  std::uint8_t values[256];
  SlotValues(codeByte, values);
  for (std::size_t window = 0; window < table.size(); ++window) {
    // The low byte holds the length in bits, the high byte the decoded byte.
    table[window] = static_cast<std::uint16_t>(kSymbolRuns[window].length | (values[kSymbolRuns[window].slots] << 8));
  }
}

// Decodes until count bytes are out or the next one would start at or after end. Refills load
// eight bytes at once, so the input must be readable for some way past end.
std::size_t DecodeRun(const std::uint8_t* plain, std::uint64_t& bit, std::uint64_t end, const TDecodeTable& table,
                      std::uint8_t* out, std::size_t count, TDescrambleAhead* ahead) {
  // The pending bits sit at the top of buffer, available of them valid; a
  // refill tops them up to 56..63, enough for four bytes of at most 12 bits.
  const std::uint8_t* next = plain + (bit >> 3);
  std::uint64_t buffer = 0;
  unsigned available = 0;
  auto refill = [&]() {
    // Only whole bytes are counted as taken: with 20 bits pending, next moves by 43 >> 3 = 5 and
    // available becomes 20 | 56 = 60. The few extra bits loaded below them are loaded again next
    // time with the same values, so the OR does no damage.
    buffer |= LoadBigEndian64(next) >> available;
    next += (63 - available) >> 3;
    available |= 56;
  };
  // The bits taken from the input less those still pending.
  auto at = [&]() { return static_cast<std::uint64_t>(next - plain) * 8 - available; };
  refill();
  const unsigned skip = static_cast<unsigned>(bit & 7);
  buffer <<= skip;
  available -= skip;
  auto one = [&](std::uint8_t* to) {
    const unsigned entry = table[buffer >> 52];
    *to = static_cast<std::uint8_t>(entry >> 8);
    buffer <<= entry & 63;
    available -= entry & 63;
  };
  // The descrambler's chain does not wait on the decoder's: the processor
  // runs the two side by side.
  std::size_t side = 0;
  // Works in groups of four, so up to three bytes at the end stay with the caller. ahead->state is
  // not updated; the state reached is the last one written to statesAfter.
  const std::size_t sideEnd = ahead ? ahead->count & ~std::size_t(3) : 0;
  unsigned state = ahead ? static_cast<unsigned>(ahead->state) & 15u : 0;
  const std::uint8_t* scrambled = ahead ? ahead->scrambled : nullptr;
  std::uint8_t* sidePlain = ahead ? ahead->plain : nullptr;
  std::uint8_t* sideStates = ahead ? ahead->statesAfter : nullptr;
  auto descramble = [&](std::size_t j) {
    const std::uint8_t b = scrambled[j];
    sidePlain[j] = kDescrambledByByte[b][state];
    state = kStatesAfterByByte[b][state];
    sideStates[j] = static_cast<std::uint8_t>(state);
  };
  std::size_t i = 0;
  // Four at a time while the fourth surely starts before end: the three
  // before it take 36 bits at most.
  for (; i + 4 <= count && at() + 36 < end; i += 4) {
    refill();
    one(out + i);
    one(out + i + 1);
    one(out + i + 2);
    one(out + i + 3);
    if (side < sideEnd) {
      for (std::size_t j = side; j < side + 4; ++j) descramble(j);
      side += 4;
    }
  }
  if (ahead) ahead->done = side;
  // Near end the position is checked before every byte, since any of them may be the last.
  for (; i < count && at() < end; ++i) {
    refill();
    one(out + i);
  }
  // The last byte may start before end and finish after it, so bit can come back larger than end.
  bit = at();
  return i;
}

// Translates four slot numbers at once into the values they stand for: under the code byte 0x2D
// slot 0 holds 1, so 0x00 maps to 0x55.
void SlotValues(std::uint8_t codeByte, std::uint8_t (&values)[256]) {
  for (unsigned slots = 0; slots < 256; ++slots) {
    unsigned value = 0;
    for (int pair = 0; pair < 4; ++pair) {
      value |= Slot(codeByte, static_cast<int>((slots >> (2 * pair)) & 3u)) << (2 * pair);
    }
    values[slots] = static_cast<std::uint8_t>(value);
  }
}

// count has to fit an int, the type RAND_bytes takes.
bool RandomBytes(std::uint8_t* out, std::size_t count) {
  if (count == 0) return true;
  return RAND_bytes(out, static_cast<int>(count)) == 1;
}

bool MakePasswordRecord(const std::string& password, std::string& record) {
  std::uint8_t salt[kSaltSize];
  std::uint8_t digest[kDigestSize];
  // Comes before record is touched, so a failure leaves the caller's string as it was.
  if (!RandomBytes(salt, kSaltSize) || !Digest(salt, password, digest)) return false;
  static const char kHex[] = "0123456789abcdef";
  record.clear();
  record.reserve(kRecordSize);
  for (std::uint8_t b : salt) {
    record.push_back(kHex[b >> 4]);
    record.push_back(kHex[b & 15]);
  }
  for (std::uint8_t b : digest) {
    record.push_back(kHex[b >> 4]);
    record.push_back(kHex[b & 15]);
  }
  return true;
}

bool PasswordMatches(const std::uint8_t* field, std::size_t count, const std::string& password) {
  // The exact length is what keeps the reads of field[2 * i + 1] in bounds.
  if (!field || count != kRecordSize) return false;
  std::uint8_t raw[kSaltSize + kDigestSize];
  for (std::size_t i = 0; i < sizeof raw; ++i) {
    const int high = HexValue(field[2 * i]);
    const int low = HexValue(field[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    raw[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  std::uint8_t digest[kDigestSize];
  // The first kSaltSize bytes of raw serve as the salt, the rest is the stored digest.
  if (!Digest(raw, password, digest)) return false;
  // CRYPTO_memcmp takes the same time wherever the first difference lies, so timing does not tell
  // how much matched.
  return CRYPTO_memcmp(digest, raw + kSaltSize, kDigestSize) == 0;
}

}  // namespace okb::knb
