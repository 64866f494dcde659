/*
 * Tries a base out with the engine's own loader and hands back its result: a plain file is loaded
 * by its path, a decoded text through a file held in memory.
 */
#include "BaseCheck.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Ostrel.h"
#include "ResultCodes.h"

namespace okb::cli {

TLoadResult CheckBaseText(const std::string& path, const TOstrelKNBFile& source, std::string& failure) {
  TLoadResult result;
  TOstrel engine;
  if (source.Format() == 0) {
    return engine.Load(path.c_str(), nullptr);
  }
  const std::uint8_t* text = source.Data();
  const std::uint32_t length = source.Length();
  const int fd = ::memfd_create("okb-check", MFD_CLOEXEC);
  bool written = fd >= 0;
  // write may take fewer bytes than asked, so done advances by what went in; an interrupted call
  // is simply repeated.
  for (std::uint32_t done = 0; written && done < length;) {
    const ssize_t n = ::write(fd, text + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    written = n > 0;
    if (written) done += static_cast<std::uint32_t>(n);
  }
  if (!written) {
    failure = "базу знаний не удалось проверить: нет места для её текста в памяти";
    if (fd >= 0) ::close(fd);
    result.code = kOpenFailed;
    return result;
  }
  // The loader opens files by name; the descriptor's name in /proc reaches
  // the same file in memory.
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  // The descriptor must stay open until Load returns, since its /proc name lasts no longer.
  result = engine.Load(name.c_str(), nullptr);
  ::close(fd);
  return result;
}

}  // namespace okb::cli
