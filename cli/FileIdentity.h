// Whether two names reach one file, so that a command never writes over the
// file it reads, and whether a name can take a new file at all, so that a
// long run never ends in a save that could not have worked.
#pragma once

#include <string>
#include <vector>

namespace okb::cli {

// True when both names exist and are the same file (same device and inode):
// another spelling, a hard link or a symbolic link to it counts. A name that
// does not exist yet is never the same file.
bool IsSameFile(const std::string& a, const std::string& b);

// The first of inputs that output reaches (see IsSameFile), or nullptr.
const std::string* SameFileAsAny(const std::string& output, const std::vector<std::string>& inputs);

// Why no file can be saved under path, in Russian (UTF-8): it is a folder,
// the folder it would go into is missing or is no folder, or it is a link the
// save refuses (see WriteFileAtomically). Empty when a save may be tried
// (the save itself still reports what only it can find).
std::string OutputPlaceFault(const std::string& path);

}  // namespace okb::cli
