// How gtest prints the results of the loader, the container and the case
// reader: the code's name, then where and why, never the object's bytes.
// Every test includes this file first (tests/support/CMakeLists.txt), so
// that a result prints alike in every test and every room: the parts whose
// types a test's room cannot see are left out.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#if __has_include("ResultCodes.h")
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

inline std::int32_t CodeOf(std::int32_t code) { return code; }

// ", строка 3, столбец 5" for a place that is known.
inline std::string PlaceText(std::int32_t line, std::int32_t column) {
  std::string text;
  if (line > 0) text += ", строка " + std::to_string(line);
  if (column > 0) text += ", столбец " + std::to_string(column);
  return text;
}

}  // namespace okb::test
#endif

// A result's text is made by the consultation core: where a test's room
// sees it, the printed result ends with that text.
#if __has_include("ConsultationSession.h") && __has_include("Cp1251.h")
#include "ConsultationSession.h"
#include "Cp1251.h"
#define OKB_PRINT_RESULT_TEXT 1
#endif

#if __has_include("ResultCodes.h")
namespace okb {

namespace test {
inline std::int32_t CodeOf(const TResult& result) { return result.code; }
}  // namespace test

// kSyntaxFault (4, syntax fault), строка 3, столбец 5: «Синтаксическая ошибка ...».
inline void PrintTo(const TResult& result, std::ostream* out) {
  *out << test::ResultName(result.code) << test::PlaceText(result.line, result.column);
#ifdef OKB_PRINT_RESULT_TEXT
  if (const std::string text = result.Text(); !text.empty()) *out << ": «" << Cp1251ToUtf8(text) << "»";
#endif
}

}  // namespace okb
#endif

#if __has_include("CaseFile.h")
#include "CaseFile.h"

namespace okb {

// kMalformed, строка 2, столбец 3: «ответ «abc» — не число».
inline void PrintTo(const TCaseFileResult& result, std::ostream* out) {
  *out << CaseCodeName(result.code) << test::PlaceText(result.line, result.column);
  if (!result.reason.empty()) *out << ": «" << result.reason << "»";
}

// So that EXPECT_EQ(fault.code, TCaseCode::kTooLarge) names both codes.
inline void PrintTo(TCaseCode code, std::ostream* out) { *out << CaseCodeName(code); }

}  // namespace okb
#endif
