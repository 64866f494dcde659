// The reason beside a refused text's line and column: what the loader
// expected there and what it found, as okb, the editor and Ostrel say it.
#pragma once

#include <string>

namespace okb {

struct TLoadFault;

// In Russian (UTF-8), one sentence without a final full stop; empty for a
// fault of no known kind (TLoadFaultKind::None).
std::string LoadFaultText(const TLoadFault& fault);

// "Причина: " and the text, or empty: the line every program adds under the
// loader's own message.
std::string LoadFaultLine(const TLoadFault& fault);

}  // namespace okb
