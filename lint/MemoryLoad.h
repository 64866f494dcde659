// The engine's loader on a text held in memory, as a check of a plain file of
// those bytes would run it, without writing a file. Qt-free.
#pragma once

#include <string_view>

#include "ResultCodes.h"

class TOstrel;

namespace okb {

// Loads bytes into engine exactly as TOstrel::Load loads a plain file of
// them, and returns its result. A text the container would not take as plain
// (empty, or opening with a control byte other than CR) gives the
// container's 200, as such a file does. The engine's file object then holds
// a copy of bytes.
TResult LoadKnowledgeBaseText(TOstrel& engine, std::string_view bytes);

}  // namespace okb
