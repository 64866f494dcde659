/*
 * Turns a result code into a short English phrase through one switch.
 */
#include "ResultCodes.h"

namespace okb {

// The parameter is a plain integer rather than the enum, so a number outside the enum, such as 2
// or 107, is accepted and gets the default text. The pointer is to a string literal: it is never
// null and must not be freed.
const char* ResultCodeToString(std::int32_t code) {
  switch (code) {
    case kOk: return "success";
    case kDescriptionUnreadable: return "description section unreadable";
    case kUnknownEvidence: return "rule entry names a missing evidence";
    case kSyntaxFault: return "syntax fault";
    case kOpenFailed: return "opening the file failed";
    case kNoMemory: return "no memory for a buffer";
    case kShortRead: return "fewer bytes read than the file holds";
    case kShortWrite: return "fewer bytes written than the buffer holds";
    case kWriteNotPermitted: return "writing not permitted by the mode";
    case kReadNotPermitted: return "reading not permitted by the mode";
    case kEndOfData: return "reading at or past the end of the data";
    case kNotAKnowledgeBase: return "not a knowledge base";
    case kDamagedContainer: return "damaged container";
    case kEditPasswordNeeded: return "edit password needed";
    case kReadPasswordNeeded: return "read password needed";
    case kWrongPassword: return "wrong password";
    default: return "unknown result code";
  }
}

}  // namespace okb
