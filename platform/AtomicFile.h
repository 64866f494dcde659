// Replacing a whole file so that a reader, a crash or a full disk never sees a
// half-written one: the new bytes go into a fresh file in the same folder,
// which is renamed over the target only when every byte has reached the disk.
// Qt-free; used for knowledge bases, protocols and configuration files.
#pragma once

#include <cstddef>
#include <string>

namespace okb {

// What WriteFileAtomically returns. The numbers equal the container's
// kOk, kOpenFailed and kShortWrite, so a save passes them on unchanged.
enum AtomicWriteResult : int {
  kAtomicWritten = 0,
  kAtomicNotCreated = 100,
  kAtomicNotWritten = 103,
};

// Writes size bytes so that the file at path afterwards holds exactly them,
// or, on failure, still holds byte for byte what it held before (or still
// does not exist), and no temporary file is left behind.
//
// The new file is created exclusively (O_CREAT | O_EXCL, mode 0600) beside the
// target, gets the target's permission bits if the target existed (else the
// usual 0666 less the umask) and, where the writer may give them (the
// superuser), its owner and group, is written with every write checked,
// fsynced, renamed over the target, and the folder is fsynced. A symbolic
// link is followed: the file it names is replaced, the link stays. A link in
// a sticky folder everyone may write to (/tmp) that belongs neither to the
// writer nor to the folder's owner is refused with EACCES, as the kernel's
// protected_symlinks refuses to follow it. Temporaries of
// this target that an earlier save left behind when it was killed (our own
// name pattern, regular files of this user, unchanged for a minute) are
// removed first.
//
// Returns kAtomicWritten on success, kAtomicNotCreated when the new file cannot
// be created (missing or read-only folder, target is a folder, ...) and
// kAtomicNotWritten when writing, flushing or renaming it fails. errorNumber, when
// given, receives the errno of the failure (0 on success).
int WriteFileAtomically(const std::string& path, const void* data, std::size_t size,
                        int* errorNumber = nullptr);

// 0 when WriteFileAtomically would follow path's symbolic links to a file
// (or to no file yet); EACCES for a planted link it refuses, ELOOP or
// another errno when the links cannot be followed. Writes nothing.
int SaveTargetRefusal(const std::string& path);

// A short Russian reason for an errno from WriteFileAtomically, in UTF-8, for
// messages such as "Не удалось сохранить файл ...: <reason>". Never null.
const char* FileErrorReasonUtf8(int errorNumber);

}  // namespace okb
