// Whether two names reach one file, so that a command never writes over the
// file it reads.
#pragma once

#include <string>

namespace okb::cli {

// True when both names exist and are the same file (same device and inode):
// another spelling, a hard link or a symbolic link to it counts. A name that
// does not exist yet is never the same file.
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace okb::cli
