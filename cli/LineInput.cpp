#include "LineInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "FileReasons.h"

namespace okb::cli {

TLineInput::TLineInput(std::string what, std::size_t maxLength)
    : what_(std::move(what)), maxLength_(maxLength), fd_(STDIN_FILENO) {}

TLineInput::~TLineInput() {
  reader_.reset();
  if (fd_ != STDIN_FILENO) ::close(fd_);
}

bool TLineInput::Open(const std::string& path) {
  if (path == "-") return true;
  path_ = path;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int error = fd < 0 ? errno : 0;
  struct stat info;
  if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) error = EISDIR;
  if (error != 0) {
    if (fd >= 0) ::close(fd);
    std::cerr << "okb: не удалось прочитать " << what_ << " «" << path << "»: " << ReadFailureReason(path, error)
              << '\n';
    return false;
  }
  fd_ = fd;
  return true;
}

TLineRead TLineInput::Next(std::string& line) {
  if (!reader_) reader_.emplace(fd_, maxLength_);
  if (utf16_) return last_;
  last_ = reader_->Next(line);
  if (last_ != TLineRead::Line || reader_->LineNumber() != 1) return last_;
  // Editors on Windows begin a UTF-8 text with a byte-order mark: it is no
  // part of the first answer or command.
  if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
  // A text in UTF-16 (Notepad's "Юникод") has a zero byte beside every
  // digit: no line of it would read, each refused as a wrong value.
  if (line.rfind("\xFF\xFE", 0) == 0 || line.rfind("\xFE\xFF", 0) == 0) {
    utf16_ = true;
    line.clear();
    last_ = TLineRead::Failed;
  }
  return last_;
}

bool TLineInput::ReportFault() const {
  if (last_ != TLineRead::TooLong && last_ != TLineRead::Failed) return false;
  const std::string source = path_.empty() ? std::string("стандартный ввод") : what_ + " «" + path_ + "»";
  if (utf16_) {
    std::cerr << "okb: " << source << " записан в кодировке UTF-16; сохраните его в UTF-8\n";
  } else if (last_ == TLineRead::TooLong) {
    std::cerr << "okb: строка " << reader_->LineNumber() << " (" << source << ") длиннее " << maxLength_
              << " байт; чтение прекращено\n";
  } else {
    std::cerr << "okb: не удалось дочитать " << source << ": " << ReadFailureReason(path_, reader_->Error())
              << '\n';
  }
  return true;
}

}  // namespace okb::cli
