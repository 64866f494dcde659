/*
 * Compares files by device and inode and checks, before any work is done, whether a name could
 * take an output file.
 */
#include "FileIdentity.h"

#include <sys/stat.h>

#include <cerrno>

#include "AtomicFile.h"

namespace okb::cli {

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

const std::string* SameFileAsAny(const std::string& output, const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    if (IsSameFile(output, input)) return &input;
  }
  return nullptr;
}

std::string OutputPlaceFault(const std::string& path) {
  if (path.empty()) return "пустое имя файла";
  // This comes first because stat below follows links and would hide a link that the save refuses.
  if (const int refused = SaveTargetRefusal(path); refused == EACCES) {
    return "символическая ссылка в общей папке принадлежит другому пользователю, и okb, как и ядро, её не проходит";
  } else if (refused != 0) {
    return std::string("символическую ссылку не удалось пройти: ") + FileErrorReasonUtf8(refused);
  }
  struct stat info;
  // An existing name that is no folder passes here, without a look at its permissions.
  if (::stat(path.c_str(), &info) == 0) return S_ISDIR(info.st_mode) ? "под этим именем находится папка" : std::string();
  if (path.back() == '/') return "имя кончается косой чертой, как имя папки";
  const std::size_t slash = path.rfind('/');
  // The folder part: "out.okb" gives ".", "/out.okb" gives "/", and "a/out.okb" gives "a".
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  if (::stat(folder.c_str(), &info) != 0) return "папка «" + folder + "» не найдена";
  if (!S_ISDIR(info.st_mode)) return "«" + folder + "» — не папка";
  return {};
}

}  // namespace okb::cli
