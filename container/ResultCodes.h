// Result codes shared by the file classes and the loader. The numbers are the
// interface between the engine, the container and the windows: never renumber.
#pragma once

#include <cstdint>
#include <string>

namespace okb {

enum ResultCode : std::int32_t {
  kOk = 0,
  kDescriptionUnreadable = 1,   // loader: description section cannot be read
  kUnknownEvidence = 3,         // loader: rule entry names a missing evidence
  kSyntaxFault = 4,             // loader: any other fault of the text
  kOpenFailed = 100,
  kNoMemory = 101,
  kShortRead = 102,
  kShortWrite = 103,
  kWriteNotPermitted = 104,
  kReadNotPermitted = 105,
  kEndOfData = 106,
  kNotAKnowledgeBase = 200,
  kDamagedContainer = 201,
  kEditPasswordNeeded = 202,
  kReadPasswordNeeded = 203,
  kWrongPassword = 204,
};

// What the loader expected where a text was refused with 3 or 4, and what it
// found there: the reason beside the line and column.
enum class TLoadFaultKind : std::uint8_t {
  None,
  EvidenceLine,       // an evidence line that is no line (a control byte, too long, the text ends)
  EmptyLine,          // an empty line among the outcomes or after them
  NameNotEnded,       // the line ends after an outcome's name
  PriorNotEnded,      // the line ends after the prior
  PriorNotANumber,
  NumberNotEnded,     // the line ends after an evidence number
  UnknownEvidence,
  IfTrueNotEnded,     // the line ends after P(E|H)
  ProbabilityNotANumber,
  IfFalseMissing,
  FieldTooLong,
  ControlCharacter,   // a control byte inside an outcome line
  CutOff,             // the text ends inside an outcome line
  NoOutcome,
};

struct TLoadFault {
  TLoadFaultKind kind = TLoadFaultKind::None;
  std::string found;     // the field as it stands (Windows-1251), where one is meant
  std::string previous;  // the field before it on the line
  std::int32_t byte = 0;          // the control byte, for ControlCharacter
  std::int32_t largestNumber = -1;  // of the evidences, for UnknownEvidence
};

// The result of opening a base, the one kind every program passes on: the
// code (kOk on success, kDescriptionUnreadable, kUnknownEvidence or
// kSyntaxFault from the loader, or the container's code unchanged), line and
// column (from 1, for kUnknownEvidence and kSyntaxFault), and for those two
// the reason: what was expected there and what was found.
struct TResult {
  std::int32_t code = kOk;
  std::int32_t line = 0;
  std::int32_t column = 0;
  TLoadFault fault;
  bool Ok() const { return code == kOk; }
  bool NeedsPassword() const { return code == kReadPasswordNeeded; }
  // The consultation program's message for the code and, under it, the
  // reason's line when one is known: Windows-1251, "\n" between the lines;
  // empty for kOk and kReadPasswordNeeded. Made with those messages, in the
  // consultation core: a program that shows it links that.
  std::string Text() const;
};

// A short English description of a code, for test output and diagnostics.
// Users see the windows' Russian messages instead.
const char* ResultCodeToString(std::int32_t code);

}  // namespace okb
