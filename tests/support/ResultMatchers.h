// A matcher for the result codes of the loader and the container that names
// the codes in a failure ("kWrongPassword (204)"), not bare numbers.
#pragma once

#include <gmock/gmock.h>

#include <cstdint>
#include <string>

#include "ResultCodes.h"
#include "ResultPrinters.h"

namespace okb::test {

// EXPECT_THAT(file.ErrorCode(), IsResult(okb::kWrongPassword)), and of a whole
// result: EXPECT_THAT(session.Open(path), IsResult(okb::kOk)).
MATCHER_P(IsResult, expected,
          std::string(negation ? "is not " : "is ") + ResultName(static_cast<std::int32_t>(expected))) {
  const std::int32_t code = CodeOf(arg);
  *result_listener << "which is " << ResultName(code);
  return code == static_cast<std::int32_t>(expected);
}

}  // namespace okb::test
