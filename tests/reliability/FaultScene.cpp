/*
 * Stages one place where a save can go wrong, on the real file system, and afterwards tells what
 * the save did to it. The constructor lays out the scene's folder and takes a snapshot of it. Arm
 * and Disarm switch the faults that act on the process rather than on the folder, and have to
 * enclose just the save. Verify takes a second snapshot and compares it with the first. A scene
 * that cannot be staged keeps its reason in skipReason_ and must be skipped; the destructor undoes
 * the limit, the permissions and the mount.
 */
#include "FaultScene.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace okb::test {

namespace {

bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

// Fills the file system holding folder until not one more byte fits.
bool FillUp(const std::string& folder) {
  const std::string filler = folder + "/filler";
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, "f", 1) > 0) {
  }
  // errno still belongs to the failed one-byte write, so it is read before close can change it;
  // only ENOSPC shows that the space ran out.
  const bool full = errno == ENOSPC;
  ::close(fd);
  return full;
}

// Records what lies under base by relative name, going down into folders. A folder gets a key with
// a slash at its end, such as folder/, so an empty one left behind is seen too; lstat keeps links
// to folders from being followed.
void Walk(const std::string& base, const std::string& relative, std::map<std::string, std::string>& out) {
  const std::string path = relative.empty() ? base : base + "/" + relative;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string rel = relative.empty() ? name : relative + "/" + name;
    struct stat info;
    if (::lstat((base + "/" + rel).c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      out[rel + "/"] = "<folder>";
      Walk(base, rel, out);
    } else {
      out[rel] = ReadBytes(base + "/" + rel);
    }
  }
  ::closedir(dir);
}

std::string Printable(const std::string& name) {
  std::string out;
  for (char c : name) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

}  // namespace

const char* FaultName(TFault fault) {
  switch (fault) {
    case TFault::FullDisk: return "full disk";
    case TFault::FullDiskShim: return "full disk (write shim)";
    case TFault::FileSizeLimit: return "file size limit";
    case TFault::ReadOnlyFolder: return "read-only folder";
    case TFault::TargetIsFolder: return "target is a folder";
    case TFault::MissingParents: return "missing parent folders";
    case TFault::LineBreakName: return "line break in the name";
  }
  return "?";
}

// The tests that go through this list count on its length: seven faults by three kinds make their
// 21, so a new fault changes those totals.
const std::vector<TFault>& AllFaults() {
  static const std::vector<TFault> all = {TFault::FullDisk,       TFault::FullDiskShim,   TFault::FileSizeLimit,
                                          TFault::ReadOnlyFolder, TFault::TargetIsFolder, TFault::MissingParents,
                                          TFault::LineBreakName};
  return all;
}

// Both need a mount the system may refuse. ReadOnlyFolder needs it only for root, whom permissions
// do not stop; other users get chmod, so for them a skip is not accepted.
bool MaySkip(TFault fault) {
  return fault == TFault::FullDisk || (fault == TFault::ReadOnlyFolder && ::geteuid() == 0);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the state is read, so a failure to write out the buffer counts too.
  out.close();
  return static_cast<bool>(out);
}

TFaultScene::TFaultScene(TFault fault, const std::string& root, const std::string& fileName,
                         const std::string& previous,
                         const std::function<void(const std::string& folder)>& furnish)
    : fault_(fault), root_(root + "/scene"), previous_(previous) {
  if (!MakeFolder(root) || !MakeFolder(root_)) {
    skipReason_ = "cannot create " + root_;
    return;
  }
  folder_ = root_ + "/folder";
  target_ = folder_ + "/" + fileName;
  const bool root_user = ::geteuid() == 0;
  switch (fault) {
    case TFault::FullDisk:
      MakeFolder(folder_);
      if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
        skipReason_ = std::string("a small file system cannot be mounted here: ") + std::strerror(errno);
        return;
      }
      // Noted at once, so the destructor unmounts even when a later step fails.
      mountPoint_ = folder_;
      if (furnish) furnish(folder_);
      // The previous file goes in first, as FillUp leaves no room for it. The filler stays and
      // becomes part of the snapshot.
      if (!WriteBytes(target_, previous_) || !FillUp(folder_)) skipReason_ = "cannot fill the small file system";
      break;
    case TFault::FullDiskShim: {
      MakeFolder(folder_);
      if (furnish) furnish(folder_);
      WriteBytes(target_, previous_);
      // The shim compares the names the kernel gives open files.
      char* real = ::realpath(folder_.c_str(), nullptr);
      if (real == nullptr) {
        skipReason_ = "cannot resolve " + folder_;
        return;
      }
      fullFolder_ = real;
      std::free(real);
      break;
    }
    case TFault::FileSizeLimit:
      MakeFolder(folder_);
      if (furnish) furnish(folder_);
      WriteBytes(target_, previous_);
      break;
    case TFault::ReadOnlyFolder:
      MakeFolder(folder_);
      if (root_user) {
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0) {
          skipReason_ = "root ignores permissions and a read-only mount is not permitted here";
          return;
        }
        mountPoint_ = folder_;
        if (furnish) furnish(folder_);
        WriteBytes(target_, previous_);
        // Made read-only by a second mount, since the previous file has to be written first.
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                    "size=64k") != 0) {
          skipReason_ = std::string("cannot remount read-only: ") + std::strerror(errno);
          return;
        }
      } else {
        if (furnish) furnish(folder_);
        WriteBytes(target_, previous_);
        ::chmod(folder_.c_str(), 0555);
        chmodded_ = true;
      }
      break;
    case TFault::TargetIsFolder:
      MakeFolder(folder_);
      if (furnish) furnish(folder_);
      MakeFolder(target_);
      // A file inside lets the snapshot show whether the folder was emptied or replaced.
      WriteBytes(target_ + "/inside", "keep");
      break;
    case TFault::MissingParents:
      // Only the names are set. The first snapshot is empty, so a parent folder made by a failed
      // save shows as left behind.
      folder_ = root_ + "/missing/deeper";
      target_ = folder_ + "/" + fileName;
      break;
    case TFault::LineBreakName: {
      MakeFolder(folder_);
      if (furnish) furnish(folder_);
      // Pieces of the name beside it, which a program splitting the name
      // would overwrite.
      const std::size_t dot = fileName.find('.');
      // For base.okb the stem is base and the target is base, a line break, then break.okb; the
      // neighbours base and break.okb hold the previous content.
      const std::string stem = fileName.substr(0, dot == std::string::npos ? fileName.size() : dot);
      target_ = folder_ + "/" + stem + "\nbreak" + (dot == std::string::npos ? "" : fileName.substr(dot));
      WriteBytes(folder_ + "/" + stem, previous_);
      WriteBytes(folder_ + "/break" + (dot == std::string::npos ? "" : fileName.substr(dot)), previous_);
      break;
    }
  }
  before_ = Snapshot();
}

TFaultScene::~TFaultScene() {
  Disarm();
  if (chmodded_) ::chmod(folder_.c_str(), 0755);
  if (!mountPoint_.empty()) ::umount2(mountPoint_.c_str(), MNT_DETACH);
}

void TFaultScene::Arm() {
  // A second Arm would save the tiny limit as the old one, and Disarm could not restore the real
  // one.
  if (armed_) return;
  if (fault_ == TFault::FullDiskShim) {
    ::setenv("OKB_TEST_FULL_FOLDER", fullFolder_.c_str(), 1);
    armed_ = true;
    return;
  }
  if (fault_ != TFault::FileSizeLimit) return;
  // By default SIGXFSZ ends the process; when it is ignored, the write fails with EFBIG instead,
  // which the program can report.
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &savedAction_);
  ::getrlimit(RLIMIT_FSIZE, &savedLimit_);
  rlimit tiny = savedLimit_;
  // Only the soft limit drops; lowering the hard one could not be undone without privileges.
  tiny.rlim_cur = 1;
  ::setrlimit(RLIMIT_FSIZE, &tiny);
  armed_ = true;
}

void TFaultScene::Disarm() {
  if (!armed_) return;
  if (fault_ == TFault::FullDiskShim) {
    ::unsetenv("OKB_TEST_FULL_FOLDER");
    armed_ = false;
    return;
  }
  ::setrlimit(RLIMIT_FSIZE, &savedLimit_);
  ::sigaction(SIGXFSZ, &savedAction_, nullptr);
  armed_ = false;
}

std::vector<std::string> TFaultScene::ChildEnvironment() const {
  if (fault_ != TFault::FullDiskShim) return {};
  // A sanitizer's runtime wants to come first; the shim sits before it and
  // hands every other write on.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Options already set are kept in front: a=1 becomes a=1:verify_asan_link_order=0.
  return {std::string("LD_PRELOAD=") + OKB_FULL_DISK_SHIM,
          std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
              "verify_asan_link_order=0"};
}

std::map<std::string, std::string> TFaultScene::Snapshot() const {
  std::map<std::string, std::string> files;
  Walk(root_, "", files);
  return files;
}

std::string TFaultScene::Verify(bool succeeded, const std::string& expected) const {
  std::string problems;
  if (succeeded && MustFail()) problems += "the save was reported as done; ";
  std::map<std::string, std::string> want = before_;
  // Snapshot names are relative to root_: with root_ /t/0/scene, the target
  // /t/0/scene/folder/base.okb becomes folder/base.okb.
  if (succeeded) want[target_.substr(root_.size() + 1)] = expected;
  const std::map<std::string, std::string> after = Snapshot();
  for (const auto& [name, bytes] : want) {
    const auto it = after.find(name);
    if (it == after.end()) {
      problems += "lost " + Printable(name) + "; ";
    } else if (it->second != bytes) {
      problems += "changed " + Printable(name) + " (" + std::to_string(it->second.size()) + " bytes, expected " +
                  std::to_string(bytes.size()) + "); ";
    }
  }
  // The first loop finds what was lost or changed; this one finds extra names, such as a temporary
  // file not removed.
  for (const auto& [name, bytes] : after) {
    if (want.count(name) == 0) problems += "left behind " + Printable(name) + "; ";
  }
  return problems;
}

}  // namespace okb::test
