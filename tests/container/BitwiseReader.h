// The container's text decoded bit by bit, straight from the format's rules:
// the reference the product's one (table) decoder must match. Lives in tests
// only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "OstrelKNBCoding.h"
#include "OstrelKNBFile.h"
#include "ResultCodes.h"

namespace okbtest {

// A protected container's fields and content as the format defines them,
// passwords not looked at. whole is false when the stream is used up before
// the last content byte's code ends, as an editing load then refuses the file.
struct TReferenceText {
  bool whole = false;
  std::vector<std::uint8_t> content;
};

inline TReferenceText DecodeBitByBit(const std::uint8_t* file, std::size_t size) {
  namespace knb = okb::knb;
  TReferenceText text;
  std::size_t at = knb::kFillerCountOffset;
  if (size < at + knb::kChecksumSize) return text;
  at += file[at] % 9 + 2;
  if (at >= size) return text;
  int state = knb::StateFromSeed(file[at++]);
  if (at >= size) return text;
  const std::uint8_t code = knb::Descramble(state, file[at]);
  state = knb::NextState(state, code);
  const std::size_t stream = ++at;
  if (stream >= size) return text;
  // Every bit of the stream in order; after the last the stream is used up.
  std::vector<int> bits;
  for (std::size_t i = stream; i < size; ++i) {
    const std::uint8_t plain = knb::Descramble(state, file[i]);
    state = knb::NextState(state, plain);
    for (int b = 7; b >= 0; --b) bits.push_back((plain >> b) & 1);
  }
  // Past the last stream bit the reader reads the last byte's bits again,
  // as the file object does: never a bit from outside the file.
  const std::size_t n = bits.size();
  std::size_t next = 0;
  auto bit = [&]() { const std::size_t i = next++; return i < n ? bits[i] : bits[n - 8 + (i - n) % 8]; };
  auto exhausted = [&]() { return next >= n; };
  auto byte = [&]() {
    unsigned v = 0;
    for (int pair = 0; pair < 4; ++pair) {
      int slot;
      if (bit() == 1) {
        slot = 1;
      } else if (bit() == 0) {
        slot = 2;
      } else {
        slot = bit() == 1 ? 0 : 3;
      }
      v |= ((code >> (2 * slot)) & 3u) << (2 * pair);
    }
    return static_cast<std::uint8_t>(v);
  };
  for (int field = 0; field < 2; ++field) {
    while (byte() != knb::kFieldEnd) {
      if (exhausted()) return text;
    }
  }
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) {
    length = (length << 8) | byte();
    if (exhausted()) return text;
  }
  // Every content byte takes four code bits or more.
  if (length > (n - next) / 4) return text;
  while (text.content.size() < length && !exhausted()) text.content.push_back(byte());
  text.whole = text.content.size() == length && (length == 0 || !exhausted());
  return text;
}

// A reader that takes every byte through GetByte, one byte's code at a
// time, and seeks by reading from the start: the single-byte reading that
// the block reading must agree with in every value, code and field.
class TBitwiseKNBFile : public TOstrelKNBFile {
 public:
  void Seek(std::int32_t offset, int origin) override {
    if (Format() == 0 || origin != 0) {
      TOstrelKNBFile::Seek(offset, origin);
      return;
    }
    TOstrelKNBFile::Seek(0, 0);
    if (ErrorCode() != okb::kOk) return;
    while (Position() < static_cast<std::uint32_t>(offset)) {
      if (GetByte() < 0) return;
    }
    SetErrorCode(okb::kOk);
  }
};

inline void ExpectSameReader(const TOstrelKNBFile& fast, const TOstrelKNBFile& slow) {
  EXPECT_EQ(fast.ErrorCode(), slow.ErrorCode());
  EXPECT_EQ(fast.Position(), slow.Position());
  EXPECT_EQ(fast.Length(), slow.Length());
  EXPECT_EQ(fast.Format(), slow.Format());
  EXPECT_EQ(fast.Mode(), slow.Mode());
  EXPECT_EQ(fast.Mark().streamIndex, slow.Mark().streamIndex);
  EXPECT_EQ(fast.Mark().bitCount, slow.Mark().bitCount);
  EXPECT_EQ(fast.Mark().scramblerState, slow.Mark().scramblerState);
  EXPECT_EQ(fast.Mark().currentByte, slow.Mark().currentByte);
}

}  // namespace okbtest
