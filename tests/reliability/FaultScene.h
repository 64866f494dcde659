// Failing places to save to, staged in a temporary folder: a full disk (a small
// mounted file system, and the write shim), a file-size limit, a read-only folder,
// a target that is a folder, missing parent folders and a name holding a line
// break. After the save under test Verify tells whether anything was lost or
// left behind. Qt-free.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace okb::test {

enum class TFault {
  FullDisk,        // a small memory file system filled to the last page (needs a mount)
  FullDiskShim,    // every write into the folder fails with ENOSPC (FullDiskShim.cpp): no root
  FileSizeLimit,   // RLIMIT_FSIZE of 1 byte: every longer write fails (EFBIG)
  ReadOnlyFolder,  // a read-only mount (root) or a folder without write permission
  TargetIsFolder,  // the name to save under is a folder
  MissingParents,  // the folders above the name do not exist
  LineBreakName,   // the name holds a line break (a legal name: may succeed)
};

const char* FaultName(TFault fault);

// Every fault, in a fixed order, for tables of cases.
const std::vector<TFault>& AllFaults();

// Whether this machine may be unable to stage the fault: only those that
// need a mount (the full memory file system, and a read-only folder for
// root, whom permissions do not stop). Every other scene must run.
bool MaySkip(TFault fault);

// The bytes of a whole file, or "<missing>".
std::string ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const std::string& bytes);

class TFaultScene {
 public:
  // Stages fault inside root (made when missing; its parent must exist) for
  // a target called fileName (no folders) whose previous content is previous.
  // furnish, when given, puts further files into the folder before it is
  // made to fail. Skipped() tells when this machine cannot stage it.
  TFaultScene(TFault fault, const std::string& root, const std::string& fileName,
              const std::string& previous,
              const std::function<void(const std::string& folder)>& furnish = {});
  ~TFaultScene();
  TFaultScene(const TFaultScene&) = delete;
  TFaultScene& operator=(const TFaultScene&) = delete;

  bool Skipped() const { return !skipReason_.empty(); }
  const std::string& SkipReason() const { return skipReason_; }
  TFault Fault() const { return fault_; }

  // The path to save to, and the folder meant to hold it.
  const std::string& Target() const { return target_; }
  const std::string& Folder() const { return folder_; }
  // Whether the save must fail; only a line break in the name may succeed.
  bool MustFail() const { return fault_ != TFault::LineBreakName; }

  // Puts the fault into force for this process and its children right
  // before the save (the file-size limit and the write shim need it), and
  // lifts it.
  void Arm();
  void Disarm();
  // What a program started while the fault is armed needs besides this
  // process's environment: the write shim preloaded.
  std::vector<std::string> ChildEnvironment() const;

  // After the save: "" when nothing was lost or left over, else what went
  // wrong. succeeded is what the program reported; expected is the content
  // a successful save must have written.
  std::string Verify(bool succeeded, const std::string& expected) const;

 private:
  std::map<std::string, std::string> Snapshot() const;

  TFault fault_;
  std::string root_;
  std::string folder_;
  std::string target_;
  std::string previous_;
  std::string skipReason_;
  std::string mountPoint_;
  std::string fullFolder_;
  bool chmodded_ = false;
  bool armed_ = false;
  rlimit savedLimit_{};
  struct sigaction savedAction_{};
  std::map<std::string, std::string> before_;
};

}  // namespace okb::test
