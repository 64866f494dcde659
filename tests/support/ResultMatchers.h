// A matcher for the result codes of the loader and the container that names
// the codes in a failure ("kWrongPassword (204)"), not bare numbers.
#pragma once

#include <gmock/gmock.h>

#include <cstdint>
#include <string>

#include "ResultCodes.h"

namespace okb::test {

// "kWrongPassword (204, wrong password)".
inline std::string ResultName(std::int32_t code) {
  const char* name = "?";
  switch (code) {
#define OKB_RESULT_NAME(c) \
  case okb::c:             \
    name = #c;             \
    break;
    OKB_RESULT_NAME(kOk)
    OKB_RESULT_NAME(kDescriptionUnreadable)
    OKB_RESULT_NAME(kUnknownEvidence)
    OKB_RESULT_NAME(kSyntaxFault)
    OKB_RESULT_NAME(kOpenFailed)
    OKB_RESULT_NAME(kNoMemory)
    OKB_RESULT_NAME(kShortRead)
    OKB_RESULT_NAME(kShortWrite)
    OKB_RESULT_NAME(kWriteNotPermitted)
    OKB_RESULT_NAME(kReadNotPermitted)
    OKB_RESULT_NAME(kEndOfData)
    OKB_RESULT_NAME(kNotAKnowledgeBase)
    OKB_RESULT_NAME(kDamagedContainer)
    OKB_RESULT_NAME(kEditPasswordNeeded)
    OKB_RESULT_NAME(kReadPasswordNeeded)
    OKB_RESULT_NAME(kWrongPassword)
#undef OKB_RESULT_NAME
  }
  return std::string(name) + " (" + std::to_string(code) + ", " + okb::ResultCodeToString(code) + ")";
}

// EXPECT_THAT(file.ErrorCode, IsResult(okb::kWrongPassword)).
MATCHER_P(IsResult, expected,
          std::string(negation ? "is not " : "is ") + ResultName(static_cast<std::int32_t>(expected))) {
  *result_listener << "which is " << ResultName(static_cast<std::int32_t>(arg));
  return static_cast<std::int32_t>(arg) == static_cast<std::int32_t>(expected);
}

}  // namespace okb::test
