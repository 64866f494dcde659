#include "FileReasons.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "AtomicFile.h"

namespace okb {

namespace {

std::string ErrnoReason(int errorNumber) {
  switch (errorNumber) {
    case ENOENT: return "файл не найден";
    case ENOTDIR: return "в пути к файлу на месте папки стоит файл";
    case EACCES:
    case EPERM: return "нет прав на чтение файла";
    case EISDIR: return "это папка, а не файл";
    case ELOOP: return "в пути к файлу слишком много символических ссылок";
    case ENAMETOOLONG: return "слишком длинное имя файла";
    case EIO: return "ошибка ввода-вывода при чтении";
    case EMFILE:
    case ENFILE: return "открыто слишком много файлов";
    case ENOMEM: return "недостаточно памяти";
    case EFBIG:
    case EOVERFLOW: return "файл слишком велик";
    case EBADF: return "ввод закрыт";
    case ENXIO:
    case ENODEV: return "устройство недоступно";
    default: return "файл не удалось прочитать (системная ошибка " + std::to_string(errorNumber) + ")";
  }
}

// A path that exists but is no regular file nor folder, worded by its kind.
std::string KindReason(mode_t mode) {
  if (S_ISFIFO(mode)) return "это именованный канал, а не обычный файл";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "это устройство, а не обычный файл";
  if (S_ISSOCK(mode)) return "это сокет, а не обычный файл";
  return {};
}

}  // namespace

std::string ReadFailureReason(const std::string& path, int errorNumber) {
  if (errorNumber != 0) return ErrnoReason(errorNumber);
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return ErrnoReason(errno);
  if (S_ISDIR(info.st_mode)) return ErrnoReason(EISDIR);
  if (std::string kind = KindReason(info.st_mode); !kind.empty()) return kind;
  // Opened without waiting, as the loader opens it; a file that opens but
  // gave no bytes failed while it was read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return ErrnoReason(errno);
  ::close(fd);
  return "файл не удалось прочитать до конца";
}

std::string WriteFailureReason(int errorNumber) {
  // Reading and writing name a file on the way to a folder alike.
  if (errorNumber == ENOTDIR) return ErrnoReason(ENOTDIR);
  if (errorNumber == EPIPE) return "читающая сторона канала закрыта";
  if (errorNumber == EBADF) return "вывод закрыт";
  return FileErrorReasonUtf8(errorNumber);
}

std::string NotRegularFileReason(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return {};
  return KindReason(info.st_mode);
}

}  // namespace okb
