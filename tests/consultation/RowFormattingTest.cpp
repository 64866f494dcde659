// The result rows are assembled without printf; these compare them with the
// printf forms they replace over many single-precision values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "CFormat.h"
#include "ListRows.h"
#include "Preferences.h"

namespace okb {
namespace {

std::string PrintfResultRow(const THypotheses& outcome, const TPreferences& preferences) {
  const char mark = OutcomeMark(outcome.Probability, preferences);
  const char* name = outcome.Name.c_str();
  if (preferences.resultsAsProbabilities) {
    return FormatC("%c (%.5f)  %s", mark, static_cast<double>(outcome.Probability), name);
  }
  // The product stays in single precision and is widened only afterwards; multiplying in double
  // could change the last digits or the branch taken. The branch looks at q before rounding, so
  // 0.0999996f, with q just below 10, prints as "0010.000". Negative values and NaN fail both
  // comparisons and take the last form.
  const float q = outcome.Probability * 100.0f;
  const double shown = static_cast<double>(q);
  if (q >= 100.0f) return FormatC("%c (%3.3f %%)  %s", mark, shown, name);
  if (q >= 10.0f) return FormatC("%c (0%3.3f %%)  %s", mark, shown, name);
  return FormatC("%c (00%3.3f %%)  %s", mark, shown, name);
}

// Copies the bits with memcpy, since reading an integer through a float pointer would break the
// aliasing rules.
float FromBits(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

std::vector<float> Probabilities() {
  std::vector<float> values = {0.0f,  -0.0f, 1.0f,     0.5f,     0.000005f, 0.0000049999f,
                               0.00001f, 0.99999f, 0.999995f, 0.0999996f, 0.0999995f, 0.1f,
                               0.00000499999987f, 0.000015f, 0.123455f, 0.123465f,
                               std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::min(),
                               std::numeric_limits<float>::max(),
                               -std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(), 1e10f, 123456.789f, -0.5f};
  // Every float of 0 .. 1 near the rounding boundaries of five decimals.
  for (int k = 0; k <= 100000; k += 7) {
    // The midpoint between two neighbouring five-decimal values: k = 7 gives 0.000075, between
    // 0.00007 and 0.00008. With steps of 7, k samples 14286 such midpoints.
    const float boundary = (static_cast<float>(k) + 0.5f) / 100000.0f;
    float v = boundary;
    // Four floats down, then nine values pushed going up, covers the midpoint with four neighbours
    // on either side.
    for (int step = 0; step < 4; ++step) v = std::nextafter(v, 0.0f);
    for (int step = 0; step < 9; ++step) {
      values.push_back(v);
      v = std::nextafter(v, 2.0f);
    }
  }
  // The fixed seed repeats the same generator sequence in each run, so a mismatch can be
  // reproduced.
  std::mt19937 random(20261222);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int i = 0; i < 200000; ++i) values.push_back(unit(random));
  // Any bit pattern, NaNs and infinities included.
  for (int i = 0; i < 100000; ++i) values.push_back(FromBits(static_cast<std::uint32_t>(random())));
  return values;
}

TEST(RowFormattingTest, ResultRowsMatchPrintfInEveryForm) {
  TPreferences preferences;
  SetDefaultPreferences(preferences);
  THypotheses outcome;
  outcome.Name = std::string("\xC3\xE0\xF1\xF2\xF0\xE8\xF2", 7);
  const std::vector<float> values = Probabilities();
  for (const bool asProbabilities : {true, false}) {
    for (const bool difference : {true, false}) {
      preferences.resultsAsProbabilities = asProbabilities;
      preferences.resultsDifference = difference;
      for (const float p : values) {
        outcome.Probability = p;
        const std::string expected = PrintfResultRow(outcome, preferences);
        const std::string actual = ResultRow(outcome, preferences);
        // Comparing by hand and returning at the first mismatch keeps one formatting error from
        // being reported for hundreds of thousands of values.
        if (actual != expected) {
          ADD_FAILURE() << "probability " << p << " (" << (asProbabilities ? "%.5f" : "percent")
                        << "): " << actual << " instead of " << expected;
          return;
        }
      }
    }
  }
}

TEST(RowFormattingTest, NameIsPrintedUpToItsFirstZeroByte) {
  TPreferences preferences;
  SetDefaultPreferences(preferences);
  THypotheses outcome;
  outcome.Probability = 0.25f;
  // The explicit length keeps the bytes after the zero in the name; without it the string would be
  // just "AB".
  outcome.Name = std::string("AB\0CD", 5);
  for (const bool asProbabilities : {true, false}) {
    preferences.resultsAsProbabilities = asProbabilities;
    EXPECT_EQ(ResultRow(outcome, preferences), PrintfResultRow(outcome, preferences));
  }
}

}  // namespace
}  // namespace okb
