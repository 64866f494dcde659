// Result codes shared by the file classes and the loader. The numbers are the
// interface between the engine, the container and the windows: never renumber.
#pragma once

#include <cstdint>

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

// A short English description of a code, for test output and diagnostics.
// Users see the windows' Russian messages instead.
const char* ResultCodeToString(std::int32_t code);

}  // namespace okb
