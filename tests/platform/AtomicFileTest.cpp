/*
 * Saves small files through WriteFileAtomically in a temporary folder and checks what is on disk
 * afterwards: content, mode, owner, links and the list of names. After a failure the old content
 * must still be there and no temporary may remain. SharedFolderTest adds a sticky folder with a
 * link in it, to tell links that are followed from links that are refused. Which tests run depends
 * on the user: changing owners needs the superuser, while the read-only folder means something
 * only without that power. The umask, the file-size limit and a signal's handling belong to the
 * whole process, so tests that change them put them back before their last checks.
 */
#include "AtomicFile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include "../container/TestFiles.h"

namespace {

using okbtest::Bytes;
using okbtest::ToBytes;

class AtomicFileTest : public okbtest::TempDirTest {
 protected:
  // The mask drops the file type from st_mode and keeps the permission bits with setuid, setgid
  // and sticky. stat follows a link, so the mode is that of the file behind it.
  mode_t ModeOf(const std::string& path) {
    struct stat info;
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
  }
};

TEST_F(AtomicFileTest, ReplacesTheWholeFile) {
  const std::string path = PathOf("a.okb");
  WriteBytes(path, ToBytes("a much longer old content"));
  // Starts at a value that success does not give, so the 0 checked below must have been stored by
  // the call.
  int error = -1;
  EXPECT_EQ(okb::WriteFileAtomically(path, "new", 3, &error), okb::kAtomicWritten);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(ReadBytes(path), ToBytes("new"));
  // A null pointer is accepted together with length 0 and leaves an empty file, not a missing one.
  EXPECT_EQ(okb::WriteFileAtomically(path, nullptr, 0), okb::kAtomicWritten);
  EXPECT_TRUE(ReadBytes(path).empty());
  EXPECT_EQ(Entries(), std::vector<std::string>{"a.okb"});
}

TEST_F(AtomicFileTest, KeepsThePermissionsOfTheOldFile) {
  const std::string path = PathOf("shared.okb");
  WriteBytes(path, ToBytes("old"));
  // Set by chmod, which the umask does not cut. 0640 also differs from the 0644 a new file usually
  // gets, so a save that forgot the old mode would show.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(okb::WriteFileAtomically(path, "new", 3), okb::kAtomicWritten);
  EXPECT_EQ(ModeOf(path), 0640u);
}

TEST_F(AtomicFileTest, NewFileGetsTheUsualPermissions) {
  // Fixes the umask so that the result does not depend on who runs the test: 0666 without 022 is
  // 0644.
  const mode_t old = ::umask(022);
  const std::string path = PathOf("fresh.okb");
  EXPECT_EQ(okb::WriteFileAtomically(path, "x", 1), okb::kAtomicWritten);
  ::umask(old);
  EXPECT_EQ(ModeOf(path), 0644u);
}

TEST_F(AtomicFileTest, ReplacesTheFileBehindASymbolicLink) {
  const std::string real = PathOf("real.okb");
  const std::string link = PathOf("link.okb");
  WriteBytes(real, ToBytes("old"));
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  ASSERT_EQ(okb::WriteFileAtomically(link, "new", 3), okb::kAtomicWritten);
  // A rename onto the link's own name would have put a plain file here and left real.okb old.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), ToBytes("new"));
}

// A folder like /tmp: sticky, and everyone may write into it.
class SharedFolderTest : public AtomicFileTest {
 protected:
  void SetUp() override {
    AtomicFileTest::SetUp();
    shared_ = PathOf("shared");
    ASSERT_EQ(::mkdir(shared_.c_str(), 0700), 0);
    // The umask can cut the mode given to mkdir, so the sticky bit and write access for everyone
    // are set separately.
    ASSERT_EQ(::chmod(shared_.c_str(), 01777), 0);
    victim_ = PathOf("victim.okb");
    WriteBytes(victim_, ToBytes("old"));
    link_ = shared_ + "/report.okb";
    // The link belongs to the user running the test, and its aim lies outside the shared folder.
    // The tests below change only owners.
    ASSERT_EQ(::symlink(victim_.c_str(), link_.c_str()), 0);
  }
  static constexpr uid_t kOther = 4242;  // a user that is not the writer
  std::string shared_;
  std::string victim_;
  std::string link_;
};

TEST_F(SharedFolderTest, OwnLinkInASharedFolderIsFollowed) {
  ASSERT_EQ(okb::WriteFileAtomically(link_, "new", 3), okb::kAtomicWritten);
  EXPECT_EQ(ReadBytes(victim_), ToBytes("new"));
  EXPECT_TRUE(std::filesystem::is_symlink(link_));
}

TEST_F(SharedFolderTest, LinkPlantedByAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can make a link owned by another user";
  // lchown changes the link itself, not the victim. The link's owner is now neither the writer nor
  // the owner of the folder.
  ASSERT_EQ(::lchown(link_.c_str(), kOther, kOther), 0);
  int error = 0;
  EXPECT_EQ(okb::WriteFileAtomically(link_, "new", 3, &error), okb::kAtomicNotCreated);
  EXPECT_EQ(error, EACCES);
  EXPECT_EQ(ReadBytes(victim_), ToBytes("old"));
  EXPECT_TRUE(std::filesystem::is_symlink(link_));
  // Reached through a link of our own, the planted one is still refused.
  const std::string mine = PathOf("mine.okb");
  // Two steps now lead to the victim: mine.okb, then the planted link. Judging only the first
  // would let the write through.
  ASSERT_EQ(::symlink(link_.c_str(), mine.c_str()), 0);
  EXPECT_EQ(okb::WriteFileAtomically(mine, "new", 3, &error), okb::kAtomicNotCreated);
  EXPECT_EQ(ReadBytes(victim_), ToBytes("old"));
}

TEST_F(SharedFolderTest, LinkOfTheFolderOwnerIsFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a folder and a link to another user";
  // Differs from the refused case only in that the folder belongs to the link's owner too.
  ASSERT_EQ(::chown(shared_.c_str(), kOther, kOther), 0);
  ASSERT_EQ(::lchown(link_.c_str(), kOther, kOther), 0);
  ASSERT_EQ(okb::WriteFileAtomically(link_, "new", 3), okb::kAtomicWritten);
  EXPECT_EQ(ReadBytes(victim_), ToBytes("new"));
}

TEST_F(AtomicFileTest, KeepsTheOwnerOfAReplacedFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can save a file of another user";
  const std::string path = PathOf("theirs.okb");
  WriteBytes(path, ToBytes("old"));
  // User and group get different numbers, so a save that mixed them up or kept only one would fail
  // below.
  ASSERT_EQ(::chown(path.c_str(), 4242, 4343), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(okb::WriteFileAtomically(path, "new", 3), okb::kAtomicWritten);
  struct stat info;
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 4242u);
  EXPECT_EQ(info.st_gid, 4343u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadBytes(path), ToBytes("new"));
}

TEST_F(AtomicFileTest, CannotCreateReportsOpenFailed) {
  std::filesystem::create_directory(dir_ / "folder");
  struct Case {
    const char* what;
    std::string path;
    int error;
  };
  const Case cases[] = {
      {"target is a folder", PathOf("folder"), EISDIR},
      {"missing folder", PathOf("missing/a.okb"), ENOENT},
      {"empty name", "", ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int error = 0;
    EXPECT_EQ(okb::WriteFileAtomically(c.path, "x", 1, &error), okb::kAtomicNotCreated);
    EXPECT_EQ(error, c.error);
    EXPECT_NE(std::string(okb::FileErrorReasonUtf8(error)), "");
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "folder"));
  // Only the folder made above is left, so none of the refused saves dropped a temporary here.
  EXPECT_EQ(Entries(), std::vector<std::string>{"folder"});
}

TEST_F(AtomicFileTest, ReadOnlyFolderKeepsTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into read-only folders";
  const std::string path = PathOf("a.okb");
  WriteBytes(path, ToBytes("old"));
  // The old file itself stays writable; what is missing is the right to create a new one beside
  // it. The checks before the mode is restored are non-fatal, because leaving early would keep the
  // folder read-only.
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  int error = 0;
  EXPECT_EQ(okb::WriteFileAtomically(path, "new", 3, &error), okb::kAtomicNotCreated);
  EXPECT_EQ(error, EACCES);
  ::chmod(dir_.c_str(), 0755);
  EXPECT_EQ(ReadBytes(path), ToBytes("old"));
  EXPECT_EQ(Entries(), std::vector<std::string>{"a.okb"});
}

// A file-size limit makes the write itself fail midway, as a full disk would.
TEST_F(AtomicFileTest, FailedWriteKeepsTheOldFileAndRemovesTheNewOne) {
  const std::string path = PathOf("a.okb");
  WriteBytes(path, ToBytes("old content"));
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore = {}, previous = {};
  ignore.sa_handler = SIG_IGN;
  // The default action of SIGXFSZ ends the process. With the signal ignored, the write past the
  // limit fails with EFBIG instead.
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  // Copying the saved limits keeps the hard one. Only the soft limit is lowered, so an ordinary
  // user can raise it again.
  struct rlimit small = saved;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);

  // Five times the limit: the temporary can be created and can take up to 1,000 bytes before
  // writing fails, hence kAtomicNotWritten and not kAtomicNotCreated.
  const std::string big(5000, 'x');
  int error = 0;
  const int code = okb::WriteFileAtomically(path, big.data(), big.size(), &error);

  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_EQ(code, okb::kAtomicNotWritten);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(ReadBytes(path), ToBytes("old content"));
  EXPECT_EQ(Entries(), std::vector<std::string>{"a.okb"});
}

// A save killed between creating its temporary and renaming it leaves the
// temporary behind; the next save of that target removes it, and nothing
// else: not a fresh one (a save running now), not another target's, not a
// name outside the pattern, not a link or a folder, not another user's.
TEST_F(AtomicFileTest, NextSaveRemovesOnlyOurOwnStaleTemporaries) {
  const std::string target = PathOf("base.okb");
  WriteBytes(target, ToBytes("old"));
  auto make = [&](const std::string& name, bool stale) {
    const std::string path = PathOf(name);
    WriteBytes(path, ToBytes("left over"));
    if (stale) {
      // Access and modification time go back one hour, after the content is written, since writing
      // would make the file fresh again.
      const timespec times[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
      EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    return path;
  };
  // The names that go have a dot, the target's name, ".tmp-" and six letters or digits. The stale
  // names kept below miss one part each: "short" has five characters, "a1-2c3" a hyphen, and the
  // last lacks the dot.
  make(".base.okb.tmp-a1B2c3", true);
  make(".base.okb.tmp-ZZZZZZ", true);
  make(".base.okb.tmp-Fresh1", false);
  make(".other.okb.tmp-a1B2c3", true);
  make(".base.okb.tmp-short", true);
  make(".base.okb.tmp-a1B2c3.keep", true);
  make(".base.okb.tmp-a1-2c3", true);
  make("base.okb.tmp-a1B2c3", true);
  const std::string aim = make("aim.okb", true);
  ASSERT_EQ(::symlink(aim.c_str(), PathOf(".base.okb.tmp-Link00").c_str()), 0);
  const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  // Ages the link itself, not its aim, so that freshness is not what saves it.
  ASSERT_EQ(::utimensat(AT_FDCWD, PathOf(".base.okb.tmp-Link00").c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
  ASSERT_EQ(::mkdir(PathOf(".base.okb.tmp-Folder").c_str(), 0700), 0);
  std::vector<std::string> kept = {".base.okb.tmp-Fresh1", ".other.okb.tmp-a1B2c3", ".base.okb.tmp-short",
                                   ".base.okb.tmp-a1B2c3.keep", ".base.okb.tmp-a1-2c3", "base.okb.tmp-a1B2c3",
                                   "aim.okb", ".base.okb.tmp-Link00", ".base.okb.tmp-Folder", "base.okb"};
  if (::geteuid() == 0) {
    // Only the superuser can give a file away to show that it is kept.
    const std::string foreign = make(".base.okb.tmp-Theirs", true);
    // Giving the file away does not touch its modification time, so it stays stale and only its
    // owner protects it.
    ASSERT_EQ(::lchown(foreign.c_str(), 12345, 12345), 0);
    kept.push_back(".base.okb.tmp-Theirs");
  }
  ASSERT_EQ(okb::WriteFileAtomically(target, "new", 3), okb::kAtomicWritten);
  std::sort(kept.begin(), kept.end());
  // The whole list is compared: the a1B2c3 and ZZZZZZ temporaries of base.okb are gone, and the
  // save added none of its own.
  EXPECT_EQ(Entries(), kept);
  EXPECT_EQ(ReadBytes(target), ToBytes("new"));
  EXPECT_EQ(ReadBytes(aim), ToBytes("left over"));
}

}  // namespace
