#include "Passwords.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

#include <openssl/crypto.h>

#include "Cp1251.h"
#include "FileReasons.h"
#include "PasswordLoop.h"
#include "QuietTerminal.h"

namespace okb::cli {

namespace {

void Wipe(std::string& text) {
  if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

void DropLineEnd(std::string& line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    OPENSSL_cleanse(&line.back(), 1);
    line.pop_back();
  }
}

// Editors on Windows begin a UTF-8 file with a byte-order mark: it is no
// part of the password. Moved in place, the freed bytes wiped.
void DropByteOrderMark(std::string& line) {
  if (line.rfind("\xEF\xBB\xBF", 0) != 0) return;
  const std::size_t kept = line.size() - 3;
  std::memmove(line.data(), line.data() + 3, kept);
  OPENSSL_cleanse(line.data() + kept, 3);
  line.resize(kept);
}

// The length of the UTF-8 sequence that starts with lead; an invalid lead
// counts as one byte, which the converter then refuses.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

bool ToSecret(std::string& utf8, TSecret& secret, std::string& error, bool allowEmpty = false) {
  if (!IsValidUtf8(utf8)) {
    Wipe(utf8);
    error = "пароль записан не в кодировке UTF-8";
    return false;
  }
  std::string cp;
  // Reserve enough that cp never reallocates and leaves copies.
  cp.reserve(utf8.size() + 1);
  // One character at a time, so that every piece stays within the strings'
  // own small buffers: a refused password would otherwise leave its
  // converted beginning in a heap block given back unwiped.
  bool ok = true;
  std::string piece;
  for (std::size_t i = 0; i < utf8.size() && ok;) {
    const std::size_t length =
        std::min(SequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
    ok = Utf8ToCp1251(std::string_view(utf8).substr(i, length), piece) && piece.size() == 1;
    if (ok) cp.push_back(piece[0]);
    Wipe(piece);
    i += length;
  }
  Wipe(utf8);
  if (!ok) {
    Wipe(cp);
    error = PasswordNotRepresentableText();
    return false;
  }
  if (cp.empty() && !allowEmpty) {
    error = "пароль пуст";
    return false;
  }
  secret.Take(cp);
  return true;
}

}  // namespace

void TSecret::Clear() { Wipe(value_); }

void TSecret::Take(std::string& text) {
  Clear();
  value_.reserve(text.size() + 1);
  value_.assign(text);
  Wipe(text);
}

// Appends to a password line; a line that must grow moves to a larger
// buffer and the old one is wiped before it is given back.
static void AppendWiping(std::string& line, const char* bytes, std::size_t count) {
  if (line.size() + count > line.capacity()) {
    std::string bigger;
    bigger.reserve(2 * (line.size() + count));
    bigger.assign(line);
    Wipe(line);
    line.swap(bigger);
  }
  line.append(bytes, count);
}

static std::string TooLongPassword() {
  return "пароль длиннее " + std::to_string(kMaxPasswordLength) + " байт";
}

bool ReadPasswordFile(const std::string& file, TSecret& secret, std::string& error) {
  // Read by the system calls into buffers of our own: a stream's buffer
  // would go back to the heap still holding the password.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "не удалось прочитать файл пароля «" + file + "»: " + ReadFailureReason(file, errno);
    return false;
  }
  std::string line;
  line.reserve(256);
  char chunk[256];
  int failure = 0;
  bool tooLong = false;
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failure = errno;
      break;
    }
    if (got == 0) break;
    const auto* end = static_cast<const char*>(std::memchr(chunk, '\n', static_cast<std::size_t>(got)));
    const std::size_t take = end != nullptr ? static_cast<std::size_t>(end - chunk) : static_cast<std::size_t>(got);
    AppendWiping(line, chunk, take);
    if (end != nullptr) break;
    // A CR may still come before the line feed: one byte over is not yet too
    // long. Nothing past the bound is read, so /dev/zero ends here at once.
    if (line.size() > kMaxPasswordLength + 1) {
      tooLong = true;
      break;
    }
  }
  OPENSSL_cleanse(chunk, sizeof chunk);
  ::close(fd);
  if (failure != 0) {
    Wipe(line);
    error = "не удалось прочитать файл пароля «" + file + "»: " + ReadFailureReason(file, failure);
    return false;
  }
  DropLineEnd(line);
  DropByteOrderMark(line);
  if (tooLong || line.size() > kMaxPasswordLength) {
    Wipe(line);
    error = "первая строка файла пароля «" + file + "» длиннее " + std::to_string(kMaxPasswordLength) +
            " байт: это не пароль";
    return false;
  }
  if (!ToSecret(line, secret, error)) {
    error += " (файл «" + file + "»)";
    return false;
  }
  return true;
}

namespace {

// The terminal of the process, for a prompt while the standard input is a
// pipe or a file; -1 when there is none.
int OpenTerminal() { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }

}  // namespace

bool CanPrompt() {
  if (isatty(STDIN_FILENO) == 1) return true;
  const int terminal = OpenTerminal();
  if (terminal < 0) return false;
  ::close(terminal);
  return true;
}

bool PromptPassword(const std::string& prompt, TSecret& secret, std::string& error,
                    bool allowEmpty) {
  // The standard input when a person types there; otherwise (answers come
  // through a pipe) the terminal itself, which then shows the prompt too.
  int in = STDIN_FILENO;
  int ownTerminal = -1;
  if (isatty(STDIN_FILENO) != 1) {
    ownTerminal = OpenTerminal();
    if (ownTerminal < 0) {
      error = "нет терминала, чтобы ввести пароль";
      return false;
    }
    in = ownTerminal;
  }
  auto show = [&](const std::string& text) {
    if (ownTerminal < 0) {
      std::cerr << text << std::flush;
    } else if (::write(ownTerminal, text.data(), text.size()) < 0) {
      // Nothing to do: the prompt is only a courtesy, the reading goes on.
    }
  };
  show(prompt);
  std::optional<TQuietTerminal> quiet(std::in_place, in);
  // Straight from the descriptor, one byte at a time up to the line end:
  // the standard input's buffer would keep the password for the rest of the
  // run, and reading no further leaves the next line where it was.
  std::string line;
  line.reserve(256);
  bool got = false;
  bool tooLong = false;
  for (;;) {
    char c = 0;
    const ssize_t n = quiet->Read(c);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got = true;
    if (c == '\n') break;
    // The rest of an over-long line is read and dropped, so that the next
    // prompt starts on a fresh line.
    if (line.size() <= kMaxPasswordLength) {
      AppendWiping(line, &c, 1);
    } else if (c != '\r') {
      tooLong = true;
    }
    OPENSSL_cleanse(&c, 1);
  }
  quiet.reset();
  if (!got) show("\n");
  if (ownTerminal >= 0) ::close(ownTerminal);
  if (!got) {
    Wipe(line);
    error.clear();
    return false;
  }
  DropLineEnd(line);
  if (tooLong || line.size() > kMaxPasswordLength) {
    Wipe(line);
    error = TooLongPassword();
    return false;
  }
  return ToSecret(line, secret, error, allowEmpty);
}

}  // namespace okb::cli
