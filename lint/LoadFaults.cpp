#include "LoadFaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>

#include "FileReasons.h"
#include "OstrelKNBCoding.h"
#include "ResultCodes.h"
#include "TextFormHint.h"

namespace okb {

namespace {

// The first bytes of a regular file, enough for TextFormHint; empty when
// it cannot be read.
std::string Head(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  std::string head(64 * 1024, '\0');
  std::size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  head.resize(got);
  return head;
}

}  // namespace

std::string LoadFaultReason(const std::string& path, std::int32_t code) {
  if (code == kNoMemory) {
    // A base's length is held in 32 bits: a larger file is refused before
    // any memory is asked for.
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) > UINT32_MAX) {
      return ": файл больше 4 ГиБ, а база знаний не бывает больше";
    }
    return ": недостаточно памяти";
  }
  if (code == kOpenFailed || code == kShortRead) return ": " + ReadFailureReason(path, 0);
  if (code == kNotAKnowledgeBase) {
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0) return ": файл пуст";
  }
  return {};
}

std::string DescriptionFaultReason(std::string_view text) {
  // The description's work area holds its lines, each with one byte for its end.
  constexpr std::size_t kDescriptionRoom = 10238;
  std::size_t used = 0;
  std::size_t lineStart = 0;
  int line = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == '\r' && i + 1 < text.size()) {
      if (i == lineStart) return {};  // the empty line that closes the description
      used += i - lineStart + 1;
      if (used > kDescriptionRoom) return "описание длиннее 10 238 байт";
      ++i;
      lineStart = i + 1;
      ++line;
      continue;
    }
    if (byte < 32) {
      return "в описании (строка " + std::to_string(line) +
             ") есть управляющий знак: табуляция, перевод строки без возврата каретки или другой";
    }
  }
  return "описание не закончено: после его строк нужна пустая строка, затем свидетельства";
}

std::int32_t ForeignHeadCode(const std::string& path) {
  struct stat info;
  // A file too large for any base is named so by the load itself, at once.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0 ||
      static_cast<std::uint64_t>(info.st_size) > UINT32_MAX) {
    return 0;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return 0;
  unsigned char head[knb::kFillerCountOffset];
  std::size_t got = 0;
  while (got < sizeof head) {
    const ssize_t n = ::read(fd, head + got, sizeof head - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got == 0) return 0;
  // As the container tells its forms apart: CR or a printable byte begins a
  // text, a marker byte begins a container, which names itself next.
  if (head[0] == 13 || head[0] >= 32) return 0;
  const bool container = head[0] <= knb::kMaxMarker && got == sizeof head &&
                         std::equal(knb::kHeaderText, knb::kHeaderText + knb::kHeaderSize, head + knb::kHeaderOffset);
  return container ? 0 : kNotAKnowledgeBase;
}

std::string LoadFaultNote(const std::string& path, std::int32_t code, bool encodingNamed) {
  if (code != kDescriptionUnreadable) return {};
  std::string note =
      "Код 1: не удалось прочитать описание базы знаний (строки до первой пустой строки).\n"
      "Так бывает, когда в описании есть управляющий знак (табуляция, перевод строки без\n"
      "возврата каретки), когда текст кончается раньше пустой строки после описания или когда\n"
      "описание длиннее 10 238 байт.\n";
  const std::string head = Head(path);
  // A protected file begins with a control byte other than CR: its bytes say
  // nothing about line ends or encoding.
  const bool plain = !head.empty() && (static_cast<unsigned char>(head[0]) >= 32 || head[0] == '\r');
  if (plain) note += encodingNamed ? LineEndHint(head) : TextFormHint(head);
  return note;
}

}  // namespace okb
