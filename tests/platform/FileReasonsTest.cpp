// One wording per cause of a file okb cannot read, found from the errno of
// the failure or, without one, from the path itself.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "FileReasons.h"
#include "TestBases.h"

namespace okb {
namespace {

// Passes 0 as the errno, so the reason has to come from examining the path.
TEST(FileReasonsTest, EachKindOfPathHasItsOwnCause) {
  test::TTempFolder folder;
  const std::string base = folder.WriteBytes("base.okb", "x");
  const std::string fifo = (folder.Path() / "fifo").string();
  // A blocking open of a pipe without a writer would wait forever, so its kind has to be
  // recognised without such an open.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string path;
    std::string reason;
  } cases[] = {
      {"missing", (folder.Path() / "missing.okb").string(), "файл не найден"},
      {"a file on the way", base + "/inner.okb", "в пути к файлу на месте папки стоит файл"},
      {"folder", folder.Path().string(), "это папка, а не файл"},
      {"named pipe", fifo, "это именованный канал, а не обычный файл"},
      {"device", "/dev/zero", "это устройство, а не обычный файл"},
      {"a file that opens", base, "файл не удалось прочитать до конца"},
  };
  std::set<std::string> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadFailureReason(c.path, 0), c.reason);
    seen.insert(c.reason);
  }
  // A set drops repeats, so six entries prove six different wordings.
  EXPECT_EQ(seen.size(), std::size(cases)) << "two causes share a wording";
}

TEST(FileReasonsTest, FileWithoutReadPermission) {
  // Permission bits do not stop the superuser from reading, so the expected cause would not arise.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads every file";
  test::TTempFolder folder;
  const std::string locked = folder.WriteBytes("locked.okb", "x");
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  EXPECT_EQ(ReadFailureReason(locked, 0), "нет прав на чтение файла");
}

TEST(FileReasonsTest, TheErrnoOfTheFailureDecides) {
  // The path exists and is a plain file: only the errno can say why.
  test::TTempFolder folder;
  const std::string base = folder.WriteBytes("base.okb", "x");
  // The given errno outranks what the path shows: this plain, existing file is still reported as a
  // folder for EISDIR and as missing for ENOENT.
  EXPECT_EQ(ReadFailureReason(base, EACCES), "нет прав на чтение файла");
  EXPECT_EQ(ReadFailureReason(base, EISDIR), "это папка, а не файл");
  EXPECT_EQ(ReadFailureReason(base, EIO), "ошибка ввода-вывода при чтении");
  EXPECT_EQ(ReadFailureReason(base, ENOENT), "файл не найден");
  // For this errno only the number is required in the text, so that the cause can still be looked
  // up.
  EXPECT_NE(ReadFailureReason(base, EPROTO).find(std::to_string(EPROTO)), std::string::npos);
}

TEST(FileReasonsTest, WritingNamesACauseAsReadingDoes) {
  // The empty path shows that with an errno given, the reading side needs no file to name the same
  // cause.
  EXPECT_EQ(WriteFailureReason(ENOTDIR), ReadFailureReason("", ENOTDIR));
  EXPECT_EQ(WriteFailureReason(ENOSPC), "на диске нет места");
  EXPECT_NE(WriteFailureReason(EPIPE), WriteFailureReason(EBADF));
  EXPECT_EQ(ReadFailureReason("", EBADF), "ввод закрыт");
}

}  // namespace
}  // namespace okb
