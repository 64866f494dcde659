// Why okb could not read or write a file, worded once for every command, so that one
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

// The cause, in Russian (UTF-8), why writing a file failed with errorNumber:
// the saving layer's wording, but a file on the way to a folder reads as it
// does for reading. Never empty.
std::string WriteFailureReason(int errorNumber);

// Why an output cannot be path: it exists (after symbolic links) as a named
// pipe, a device or a socket. Files are written whole and renamed over the
// old name, which would put a regular file in place of such a node (for the
// superuser, /dev/null itself). Empty for a regular file, a folder (the
// save's own fault) or a name that does not exist yet.
std::string NotRegularFileReason(const std::string& path);

}  // namespace okb
