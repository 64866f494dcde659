// The consultation program's preferences record. The main window holds the
// copy in force; the preferences dialog works on a copy of its own.
#pragma once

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
