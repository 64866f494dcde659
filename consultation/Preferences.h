// The consultation program's preferences record. The main window holds the
// copy in force; the preferences dialog works on a copy of its own.
#pragma once

#include <cstdint>

// When a consultation ends. End: when no open evidence is significant any
// more (the only end the seed knew). Decided: as soon as no answer to the
// open evidences can make another outcome overtake the leading one.
// Reliable: as soon as the leading outcome reaches resultsTrue.
enum class TStopRule : std::int8_t { End = 0, Decided = 1, Reliable = 2 };

// How the next evidence is chosen. Significance: the most significant open
// evidence, the first in the list among equals. Information: the open
// significant evidence whose answer is expected to lower the entropy of the
// outcomes most, equal gains by significance.
enum class TQuestionOrder : std::int8_t { Significance = 0, Information = 1 };

struct TPreferences {
  bool autoloadCFG = false;
  bool showHints = true;
  bool resultsDifference = true;
  bool answerAsCF = true;
  bool resultsAsProbabilities = true;
  float responseNo = -5.0f;
  float responseYes = 5.0f;
  float resultsTrue = 1.0f;
  float resultsFalse = 0.0f;
  bool knbToCFG = true;
  bool checkAssociation = true;
  bool closeConfirm = true;
  // Ours, beyond the seed's record; their defaults keep its behaviour.
  TStopRule stopRule = TStopRule::End;
  TQuestionOrder questionOrder = TQuestionOrder::Significance;
  // Off: outcomes are revised by every answer and never fixed at 0 or 1.
  bool settleOutcomes = true;
  // Always the midpoint of the scale; never stored in a file.
  float responseUnknown = 0.0f;
};

// The initial values of the record.
void SetDefaultPreferences(TPreferences& preferences);

// The scale's invariants: at least 0.00001 wide, responseUnknown its
// midpoint. A scale that cannot be made that wide in single precision (both
// ends equal far from zero), has an infinite end or ends farther apart than
// a float can hold is replaced by the initial one, -5 .. 5.
void KeepScaleInvariant(TPreferences& preferences);
