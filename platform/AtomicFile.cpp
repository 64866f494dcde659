#include "AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>


namespace okb {

namespace {

// The permission bits a newly created file gets from open(..., 0666). Read
// from /proc rather than by setting and restoring the umask, which would race
// with any other thread creating files.
mode_t DefaultNewFileMode() {
  mode_t mask = 022;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[128];
    while (std::fgets(line, sizeof line, status)) {
      if (std::strncmp(line, "Umask:", 6) == 0) {
        mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
        break;
      }
    }
    std::fclose(status);
  }
  return 0666 & ~mask;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A link the kernel's protected_symlinks would not follow: it stands in a
// sticky folder that everyone may write to (/tmp), and belongs neither to
// the one following it nor to the folder's owner, so anybody could have
// planted it there to aim our save at a file of ours.
bool PlantedLink(const std::string& folder, const struct stat& link) {
  struct stat info;
  if (::stat(folder.c_str(), &info) != 0) return false;
  const bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
  return shared && link.st_uid != ::geteuid() && link.st_uid != info.st_uid;
}

// The file that the write really replaces: symbolic links are followed one
// by one, so that the link itself survives, as an editor saving through it
// would expect; a planted link (PlantedLink) is refused with EACCES, as the
// kernel refuses it, and a chain longer than the kernel follows with ELOOP.
// A link to nothing is itself replaced, as before.
constexpr int kMostLinks = 40;

bool ResolveTarget(const std::string& path, std::string& target, int& error) {
  std::string current = path;
  for (int hop = 0; hop <= kMostLinks; ++hop) {
    struct stat linkInfo;
    if (::lstat(current.c_str(), &linkInfo) != 0) {
      target = path;  // nothing there yet, or a link to nothing
      return true;
    }
    if (!S_ISLNK(linkInfo.st_mode)) {
      target = current;
      return true;
    }
    const std::string folder = FolderOf(current);
    if (PlantedLink(folder, linkInfo)) {
      error = EACCES;
      return false;
    }
    std::string aim(PATH_MAX, '\0');
    const ssize_t n = ::readlink(current.c_str(), aim.data(), aim.size());
    if (n < 0 || static_cast<std::size_t>(n) >= aim.size()) {
      error = n < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    aim.resize(static_cast<std::size_t>(n));
    current = !aim.empty() && aim[0] == '/' ? aim : folder + "/" + aim;
  }
  error = ELOOP;
  return false;
}

// The temporaries of earlier saves of one target that died before they could
// remove theirs (a kill -9, a power cut) are removed: only names of our own
// pattern for this very target, only regular files of this user, and only
// once a minute has passed since their last write, so that a save running
// at this moment in another process keeps its file.
constexpr std::time_t kStaleAfterSeconds = 60;
constexpr std::size_t kUniqueLength = 6;  // the XXXXXX that mkostemp fills

void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix) {
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return;
  DIR* entries = ::fdopendir(folderFd);
  if (entries == nullptr) {
    ::close(folderFd);
    return;
  }
  const std::time_t now = std::time(nullptr);
  const uid_t me = ::geteuid();
  while (const dirent* entry = ::readdir(entries)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + kUniqueLength || name.compare(0, prefix.size(), prefix) != 0) continue;
    bool ours = true;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(name[i]);
      ours = ours && ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    }
    struct stat info;
    if (!ours || ::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != me || now - info.st_mtime < kStaleAfterSeconds) continue;
    ::unlinkat(folderFd, name.c_str(), 0);
  }
  ::closedir(entries);  // closes folderFd too
}

bool WriteAll(int fd, const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// errno is left at the failure's own value too: callers that go through
// TOstrelKNBFile::Save see only the code and read the reason from errno.
int Fail(int code, int error, int* errorNumber) {
  if (errorNumber) *errorNumber = error;
  errno = error;
  return code;
}

}  // namespace

int WriteFileAtomically(const std::string& path, const void* data, std::size_t size,
                        int* errorNumber) {
  if (errorNumber) *errorNumber = 0;
  if (path.empty()) return Fail(kAtomicNotCreated, ENOENT, errorNumber);
  if (size > 0 && data == nullptr) return Fail(kAtomicNotWritten, EINVAL, errorNumber);

  std::string target;
  int refused = 0;
  if (!ResolveTarget(path, target, refused)) return Fail(kAtomicNotCreated, refused, errorNumber);
  const std::size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : target.substr(0, slash));
  const std::string baseName = slash == std::string::npos ? target : target.substr(slash + 1);
  if (baseName.empty()) return Fail(kAtomicNotCreated, EISDIR, errorNumber);

  struct stat old;
  const bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && S_ISDIR(old.st_mode)) return Fail(kAtomicNotCreated, EISDIR, errorNumber);

  // A hidden name beside the target, so the rename stays inside one file
  // system; the name is shortened so that the suffix always fits NAME_MAX.
  const std::string tempPrefix = "." + baseName.substr(0, 200) + ".tmp-";
  RemoveStaleTemporaries(folder, tempPrefix);
  std::string tempName = folder + "/" + tempPrefix + "XXXXXX";
  // mkostemp creates the file with O_CREAT | O_EXCL and mode 0600, so no other
  // file or link of that name is ever opened.
  int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
  if (fd < 0) return Fail(kAtomicNotCreated, errno, errorNumber);

  auto abandon = [&](int code) {
    int error = errno;
    ::close(fd);
    ::unlink(tempName.c_str());
    return Fail(code, error, errorNumber);
  };

  if (existed) {
    // Keep the file's owner and group, and so the owner's choice of who may
    // read it: the superuser saving another's file leaves it theirs. Others
    // may give away only the group, and only to one of their own groups;
    // the new file then keeps ours.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) return abandon(kAtomicNotCreated);
  } else if (::fchmod(fd, DefaultNewFileMode()) != 0) {
    return abandon(kAtomicNotCreated);
  }

  if (!WriteAll(fd, static_cast<const unsigned char*>(data), size)) return abandon(kAtomicNotWritten);
  if (::fsync(fd) != 0) return abandon(kAtomicNotWritten);
  if (::close(fd) != 0) {
    int error = errno;
    ::unlink(tempName.c_str());
    return Fail(kAtomicNotWritten, error, errorNumber);
  }
  if (::rename(tempName.c_str(), target.c_str()) != 0) {
    int error = errno;
    ::unlink(tempName.c_str());
    return Fail(kAtomicNotWritten, error, errorNumber);
  }

  // Makes the rename itself durable. A failure here is not reported: the new
  // content is already what every reader sees, and a failure code would make
  // the caller believe the old file were still in place.
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return kAtomicWritten;
}

int SaveTargetRefusal(const std::string& path) {
  std::string target;
  int refused = 0;
  return ResolveTarget(path, target, refused) ? 0 : refused;
}

const char* FileErrorReasonUtf8(int errorNumber) {
  switch (errorNumber) {
    case 0: return "ошибок нет";
    case EACCES:
    case EPERM: return "нет прав на запись в эту папку или файл";
    case ENOENT:
    case ENOTDIR: return "папка не найдена";
    case EISDIR: return "под этим именем находится папка";
    case EROFS: return "файловая система доступна только для чтения";
    case ENOSPC: return "на диске нет места";
#ifdef EDQUOT
    case EDQUOT: return "исчерпана дисковая квота";
#endif
    case EFBIG: return "файл слишком велик";
    case ENAMETOOLONG: return "слишком длинное имя файла";
    case EIO: return "ошибка ввода-вывода";
    case EMFILE:
    case ENFILE: return "открыто слишком много файлов";
    case EXDEV: return "файл нельзя заменить на этом устройстве";
    case EBUSY: return "файл занят";
    default: return "системная ошибка записи";
  }
}

}  // namespace okb
