// What okb and the editor add to a failed load's message so that the user learns the cause:
// why the file could not be read, and what the loader's code 1 means.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace okb {


// For a file that could not be read (codes 100, 101 and 102): ": " and the cause
// (see FileReasons.h); for an empty file (code 200) that it is empty;
// otherwise empty. Goes right after the file's name.
std::string LoadFaultReason(const std::string& path, std::int32_t code);

// Why the description of a plain text cannot be read (the loader's code 1),
// in Russian (UTF-8), one sentence: a control character in it (with its
// line), the text ending before the empty line that closes it, or its
// length. Empty when the description reads.
std::string DescriptionFaultReason(std::string_view text);

// For the loader's code 1: what it means, and hints when the file's line ends
// or encoding are the likely cause (see TextFormHint.h); lines in UTF-8, each
// ending in '\n'. Empty for every other code. With encodingNamed (the UTF-8
// notice came already) the encoding is not named again.
std::string LoadFaultNote(const std::string& path, std::int32_t code, bool encodingNamed = false);

// kNotAKnowledgeBase (200) when the first bytes of a regular file already
// show it is no base (no text, and no protected container's head), so that a
// huge file is refused without being read whole; otherwise 0.
std::int32_t ForeignHeadCode(const std::string& path);

}  // namespace okb
