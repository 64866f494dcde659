/*
 * Checks a knowledge base's text by having the engine load it, then puts the outcome into words.
 * The bytes go through a temporary file, because the loader is given a file name, and the file is
 * unlinked as soon as the load returns. CheckKnowledgeBaseText gathers the code, place and counts;
 * CheckReport works from that result alone and never touches the engine.
 */
#include "KnowledgeBaseCheck.h"

#include <QDir>
#include <QFile>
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

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Writes every byte or says why not; the descriptor is closed either way.
bool WriteAndClose(int fd, const std::string& bytes, int& error) {
  // write may take fewer bytes than it was offered, so the loop goes on from done: if 4 of 10 are
  // taken, the next call offers the 6 from offset 4.
  std::size_t done = 0;
  error = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // A signal that came before anything was written is no failure; the same bytes are offered
      // again.
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Some write errors are told only by close, so its result counts too, but an earlier error is
  // kept as the first cause.
  if (::close(fd) != 0 && error == 0) error = errno;
  return error == 0;
}

}  // namespace

TCheckResult CheckKnowledgeBaseText(TOstrel& engine, const std::string& bytes, const QString& folder) {
  TCheckResult result;
  // mkstemps opens with O_CREAT | O_EXCL and mode 0600: it never follows a
  // link planted under the name and never opens a file someone else made.
  QByteArray pattern = QFile::encodeName(QDir(folder).absoluteFilePath(QStringLiteral("OKBEditor_XXXXXX.okb")));
  // The 4 is the length of the suffix ".okb". The call writes the name it chose into pattern,
  // which names the real file from here on.
  const int fd = ::mkstemps(pattern.data(), 4);
  if (fd < 0) {
    result.failure = QStringLiteral("Не удалось создать временный файл в папке\n%1\n%2")
                         .arg(QDir::toNativeSeparators(folder), SystemError(errno));
    return result;
  }
  result.temporaryFile = QFile::decodeName(pattern);
  int error = 0;
  if (!WriteAndClose(fd, bytes, error)) {
    ::unlink(pattern.constData());
    result.failure = QStringLiteral("Не удалось записать временный файл\n%1\n%2")
                         .arg(QDir::toNativeSeparators(result.temporaryFile), SystemError(error));
    return result;
  }

  // ran says only that the loader was called; whether the text passed is told by code.
  result.ran = true;
  result.code = engine.LoadKnowledgeBase(pattern.constData(), result.line, result.column, nullptr);
  ::unlink(pattern.constData());
  result.fault = engine.LastLoadFault;
  if (result.code == kDescriptionUnreadable) result.reason = QString::fromStdString(DescriptionFaultReason(bytes));
  if (result.code == kOk) {
    result.evidences = engine.Questions ? engine.Questions->Count() : 0;
    result.outcomes = engine.Hypotheses ? engine.Hypotheses->Count() : 0;
  }
  return result;
}

TCheckReport CheckReport(const TCheckResult& result) {
  TCheckReport report;
  if (!result.ran) {
    report.text = result.failure;
    report.caption = QStringLiteral("Ошибка!");
    report.fault = true;
    return report;
  }
  switch (result.code) {
    case kOk:
      report.text = QStringLiteral("Ошибки не обнаружены\n\nВсего свидетельств: %1\nВозможных исходов: %2")
                        .arg(result.evidences)
                        .arg(result.outcomes);
      report.caption = QStringLiteral("Проверка закончена");
      return report;
    case kUnknownEvidence:
      report.text = QStringLiteral("В правиле вывода ссылка на несуществующее свидетельство\n(%1 строка, %2 столбец)")
                        .arg(result.line)
                        .arg(result.column);
      report.caretToFault = true;
      break;
    case kSyntaxFault:
      report.text = QStringLiteral("Синтаксическая ошибка\n(%1 строка, %2 столбец)").arg(result.line).arg(result.column);
      report.caretToFault = true;
      break;
    default:
      report.text = QStringLiteral("Проверка не произведена из-за ошибки программы");
      // What is missing, so that a text being written does not read as a crash.
      if (!result.reason.isEmpty()) report.text += QStringLiteral("\nПричина: ") + result.reason;
      break;
  }
  // The window's text, then what the loader expected and found there.
  if (report.caretToFault) {
    // The detail is added only when there is one, so an empty reason leaves no blank line at the
    // end.
    if (const std::string reason = LoadFaultLine(result.fault); !reason.empty()) {
      report.text += QStringLiteral("\n") + QString::fromStdString(reason);
    }
  }
  report.caption = QStringLiteral("Ошибка!");
  report.fault = true;
  return report;
}

}  // namespace okb
