// A full disk without a file system to fill: while OKB_TEST_FULL_FOLDER
// names a folder, every write of one byte or more to a regular file inside
// it fails with ENOSPC, as on a disk filled to the last page; every other
// write goes on to the C library. Linked into the save-fault tests and
// preloaded into the programs they start, so that the scene needs no mount
// and no root.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool InFullFolder(int fd) {
  const char* folder = std::getenv("OKB_TEST_FULL_FOLDER");
  if (folder == nullptr || *folder == '\0') return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[PATH_MAX];
  const ssize_t length = ::readlink(link, path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  const std::size_t n = std::strlen(folder);
  return std::strncmp(path, folder, n) == 0 && path[n] == '/';
}

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

bool Refuse(int fd, std::size_t count) {
  if (count == 0 || !InFullFolder(fd)) return false;
  errno = ENOSPC;
  return true;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* bytes, size_t count) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  if (Refuse(fd, count)) return -1;
  return next(fd, bytes, count);
}

ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (Refuse(fd, count)) return -1;
  return next(fd, bytes, count, offset);
}

ssize_t pwrite64(int fd, const void* bytes, size_t count, off64_t offset) {
  static const auto next = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  if (Refuse(fd, count)) return -1;
  return next(fd, bytes, count, offset);
}

ssize_t writev(int fd, const struct iovec* parts, int partCount) {
  static const auto next = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  std::size_t count = 0;
  for (int k = 0; k < partCount; ++k) count += parts[k].iov_len;
  if (Refuse(fd, count)) return -1;
  return next(fd, parts, partCount);
}

}  // extern "C"
