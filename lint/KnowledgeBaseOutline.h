// Where each part of a knowledge-base text stands: a second reading of the
// text that follows the loader's byte classes and field rules, for the tools
// that point at places in a base that loads (its warnings, the outcomes that
// use an evidence). The loader itself keeps no positions. Qt-free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace okb {

// A field's place: the 1-based line and column in the text as written (a
// control byte that the loader takes as a line's end does not start a new
// line here, unlike the loader's own count).
struct TTextPlace {
  std::int32_t line = 0;
  std::int32_t column = 0;
};

struct TOutlineEvidence {
  std::int32_t number = 0;
  std::int32_t line = 0;
  std::string_view text;  // into the scanned bytes
};

// Why a number field reads as the loader reads it and not as it looks.
enum class TNumberForm : std::uint8_t {
  Plain,         // a number, perhaps with blanks around it
  TrailingText,  // a number followed by other characters, which are ignored
  NoNumber,      // no number at its start: the loader reads 0
};

struct TOutlineNumber {
  TTextPlace place;
  std::string_view text;
  TNumberForm form = TNumberForm::Plain;
};

struct TOutlineEntry {
  std::int32_t evidence = 0;
  float probIfTrue = 0.0f;   // P(E|H)
  float probIfFalse = 0.0f;  // P(E|not H)
  TOutlineNumber number;
  TOutlineNumber ifTrue;
  TOutlineNumber ifFalse;
};

struct TOutlineOutcome {
  std::int32_t index = 0;  // 0-based, in the text's order
  TTextPlace name;
  std::string_view nameText;
  TOutlineNumber prior;
  float priorValue = 0.0f;
  std::vector<TOutlineEntry> entries;
};

// Receives the parts in the text's order. An outcome is handed over with
// its entries; the object is reused for the next one.
class TOutlineVisitor {
 public:
  virtual ~TOutlineVisitor() = default;
  virtual void Evidence(const TOutlineEvidence&) {}
  virtual void Outcome(const TOutlineOutcome&) {}
};

// Reads bytes as the loader does and hands the parts to visitor. False where
// the loader would refuse the text; the parts up to there have been handed
// over. Never reads outside bytes.
bool ScanKnowledgeBase(std::string_view bytes, TOutlineVisitor& visitor);

}  // namespace okb
