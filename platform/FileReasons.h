// Why okb could not read a file, worded once for every command, so that one
// cause never reads two ways.
#pragma once

#include <string>

namespace okb {

// The cause, in Russian (UTF-8), why reading path failed. With errorNumber
// (the errno of the failed call) the cause is that errno's; with 0 (a load
// that reports only a result code) it is found from the path itself: missing,
// a folder, a named pipe or a device where a file is needed, no permission
// to read, or, for a file that opens, that it could not be read. Never empty.
std::string ReadFailureReason(const std::string& path, int errorNumber);

}  // namespace okb
