/*
 * Puts a text through the engine's loader by way of a temporary file and words the outcome for the
 * user. CheckKnowledgeBaseText creates and writes the file, loads it, deletes it and fills a
 * TCheckResult; trouble with the file goes to failure, the loader's verdict to code and its
 * details. CheckReport works from that result alone, so it can also word a load made without a
 * file.
 */
#include "KnowledgeBaseCheck.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "LoadFaultText.h"
#include "LoadFaults.h"
#include "Ostrel.h"
#include "ResultCodes.h"

namespace okb {

namespace {

std::string SystemError(int error) { return std::strerror(error); }

// Writes every byte or says why not; the descriptor is closed either way.
bool WriteAndClose(int fd, const std::string& bytes, int& error) {
  std::size_t done = 0;
  error = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked: if 4096 of 10000 go out, the next call starts at 4096
    // with 5904 left.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // close can report a write error that came late; an earlier error is the cause and is kept.
  if (::close(fd) != 0 && error == 0) error = errno;
  return error == 0;
}

std::string Place(std::int32_t line, std::int32_t column) {
  return "(" + std::to_string(line) + " строка, " + std::to_string(column) + " столбец)";
}

}  // namespace

TCheckResult CheckKnowledgeBaseText(TOstrel& engine, const std::string& bytes, const std::string& folder) {
  TCheckResult result;
  // mkstemps opens with O_CREAT | O_EXCL and mode 0600: it never follows a
  // link planted under the name and never opens a file someone else made.
  std::string pattern = folder;
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += "OKBEditor_XXXXXX.okb";
  // The 4 is the length of ".okb", which must stay after the six X's. They are replaced in place,
  // so from here pattern holds the real name.
  const int fd = ::mkstemps(pattern.data(), 4);
  if (fd < 0) {
    result.failure = "Не удалось создать временный файл в папке\n" + folder + "\n" + SystemError(errno);
    return result;
  }
  result.temporaryFile = pattern;
  int error = 0;
  if (!WriteAndClose(fd, bytes, error)) {
    ::unlink(pattern.c_str());
    result.failure = "Не удалось записать временный файл\n" + result.temporaryFile + "\n" + SystemError(error);
    return result;
  }

  // From here a failure is the loader's verdict, told by code rather than by failure.
  result.ran = true;
  const TResult loaded = engine.Load(pattern.c_str(), nullptr);
  ::unlink(pattern.c_str());
  result.code = loaded.code;
  result.line = loaded.line;
  result.column = loaded.column;
  result.fault = loaded.fault;
  if (result.code == kDescriptionUnreadable) result.reason = DescriptionFaultReason(bytes);
  if (result.code == kOk) {
    result.evidences = engine.Questions() ? engine.Questions()->Count() : 0;
    result.outcomes = engine.Hypotheses() ? engine.Hypotheses()->Count() : 0;
  }
  return result;
}

TCheckReport CheckReport(const TCheckResult& result) {
  TCheckReport report;
  // Must come before the switch: code is still kOk when no check ran, and would read as a text
  // without faults.
  if (!result.ran) {
    report.text = result.failure;
    report.caption = "Ошибка!";
    report.fault = true;
    return report;
  }
  switch (result.code) {
    case kOk:
      report.text = "Ошибки не обнаружены\n\nВсего свидетельств: " + std::to_string(result.evidences) +
                    "\nВозможных исходов: " + std::to_string(result.outcomes);
      report.caption = "Проверка закончена";
      return report;
    case kUnknownEvidence:
      report.text = "В правиле вывода ссылка на несуществующее свидетельство\n" + Place(result.line, result.column);
      report.caretToFault = true;
      break;
    case kSyntaxFault:
      report.text = "Синтаксическая ошибка\n" + Place(result.line, result.column);
      report.caretToFault = true;
      break;
    // These codes give no place in the text, so caretToFault stays false.
    default:
      report.text = "Проверка не произведена из-за ошибки программы";
      // What is missing, so that a text being written does not read as a crash.
      if (!result.reason.empty()) report.text += "\nПричина: " + result.reason;
      break;
  }
  // The window's text, then what the loader expected and found there.
  if (report.caretToFault) {
    if (const std::string reason = LoadFaultLine(result.fault); !reason.empty()) report.text += "\n" + reason;
  }
  report.caption = "Ошибка!";
  report.fault = true;
  return report;
}

}  // namespace okb
