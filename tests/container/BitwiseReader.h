// The container's reader decoding bit by bit: the reference that the table
// and decode-ahead readers must match in every value, code and field.
#pragma once

#include <gtest/gtest.h>

#include "OstrelKNBFile.h"

namespace okbtest {

class TBitwiseKNBFile : public TOstrelKNBFile {
 public:
  TBitwiseKNBFile() { bitwiseDecoding_ = true; }
};

inline void ExpectSameReader(const TOstrelKNBFile& fast, const TOstrelKNBFile& slow) {
  EXPECT_EQ(fast.ErrorCode, slow.ErrorCode);
  EXPECT_EQ(fast.Position, slow.Position);
  EXPECT_EQ(fast.Length, slow.Length);
  EXPECT_EQ(fast.Format, slow.Format);
  EXPECT_EQ(fast.Mode, slow.Mode);
  EXPECT_EQ(fast.StreamIndex, slow.StreamIndex);
  EXPECT_EQ(fast.BitCount, slow.BitCount);
  EXPECT_EQ(fast.ScramblerState, slow.ScramblerState);
  EXPECT_EQ(fast.CurrentByte, slow.CurrentByte);
}

}  // namespace okbtest
