// No password and no byte of a password file's line reaches anything okb
// writes: standard output and error, the protected and plain files, the
// protocol, or any file in its temporary folder. Each password is looked for
// as typed (UTF-8) and in Windows-1251.
#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <cstdlib>
#include <string>
#include <vector>

#include "FaultScene.h"
#include "ProgramRun.h"
#include "TemporaryFolder.h"

namespace {

// Cyrillic and Latin, so both encodings differ: "Секрет-правка-91" and
// "Тайна-чтения-37".
const std::string kEditUtf8 = "\xD0\xA1\xD0\xB5\xD0\xBA\xD1\x80\xD0\xB5\xD1\x82-edit-91";
// The same password in Windows-1251, where each Cyrillic letter takes one byte instead of two: the
// first letter is D0 A1 in UTF-8 and D1 here. A search for the UTF-8 form alone would miss a
// converted copy.
const std::string kEditCp = "\xD1\xE5\xEA\xF0\xE5\xF2-edit-91";
const std::string kReadUtf8 = "\xD0\xA2\xD0\xB0\xD0\xB9\xD0\xBD\xD0\xB0-read-37";
const std::string kReadCp = "\xD2\xE0\xE9\xED\xE0-read-37";

// Walks the folder depth first and returns the full paths of everything in it that is not itself a
// folder. A folder that cannot be opened gives an empty list, just as an empty one does, and an
// entry that lstat cannot examine is passed over.
std::vector<std::string> FilesUnder(const std::string& folder) {
  std::vector<std::string> files;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return files;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Every folder lists itself and its parent; without this skip the recursion would re-enter the
    // same folder over and over.
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat info;
    // lstat looks at a link itself, not at what it points to, so a link to a folder is listed as a
    // file and a loop of links cannot trap the walk.
    if (::lstat(path.c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      for (const std::string& inner : FilesUnder(path)) files.push_back(inner);
    } else {
      files.push_back(path);
    }
  }
  ::closedir(dir);
  return files;
}

// The pieces of the passwords looked for: the whole of each in both
// encodings.
std::string Leak(const std::string& where, const std::string& bytes) {
  // The first match ends the search, so one place adds at most one entry to the report even if it
  // holds several passwords.
  for (const std::string& secret : {kEditUtf8, kEditCp, kReadUtf8, kReadCp}) {
    if (bytes.find(secret) != std::string::npos) return where + " holds a password; ";
  }
  // An empty result lets the caller simply append every answer: the joined text stays empty only
  // if no place leaked.
  return "";
}

TEST(SecretOutputTest, OkbWritesNoPasswordAnywhere) {
  okb::test::TTemporaryFolder folder;
  ASSERT_TRUE(folder.Made());
  const std::string root = folder.Path().string();
  const std::string work = root + "/work";
  const std::string temp = root + "/temp";
  // The password files sit beside the scanned folders, not inside them, since the final scan would
  // otherwise report the inputs themselves.
  const std::string secrets = root + "/secrets";
  for (const std::string& f : {work, temp, secrets}) ASSERT_TRUE(std::filesystem::create_directories(f));
  auto W = [&](const std::string& name) { return work + "/" + name; };
  const std::string edit = secrets + "/edit.txt";
  const std::string read = secrets + "/read.txt";
  const std::string wrong = secrets + "/wrong.txt";
  // One password file ends its line with CR LF and the other with LF alone, so both line endings
  // are read during the runs.
  ASSERT_TRUE(okb::test::WriteBytes(edit, kEditUtf8 + "\r\n"));
  ASSERT_TRUE(okb::test::WriteBytes(read, kReadUtf8 + "\n"));
  // A wrong password made of the right ones, so that an echo of it shows.
  ASSERT_TRUE(okb::test::WriteBytes(wrong, kReadUtf8 + kEditUtf8 + "\n"));
  ASSERT_TRUE(okb::test::WriteBytes(
      W("plain.okb"), "Base\r\n\r\nFirst\r\nSecond\r\n\r\nH1,0.5,0,0.9,0.1,1,0.8,0.3\r\nH2,0.4,1,0.2,0.7\r\n"));
  ASSERT_TRUE(okb::test::WriteBytes(W("answers.txt"), "5\n:undo 1\n-5\n2\n"));

  // Order matters: the first run writes p.okb, and all the later ones except the last take it as
  // their input.
  const std::vector<std::vector<std::string>> runs = {
      {"protect", W("plain.okb"), W("p.okb"), "--edit-password-file", edit, "--read-password-file", read},
      {"protect", W("p.okb"), W("p2.okb"), "--edit-password-file", read, "--source-edit-password-file", edit},
      {"check", W("p.okb"), "--read-password-file", read},
      {"check", W("p.okb"), "--read-password-file", wrong},
      {"check", W("p.okb")},
      {"info", W("p.okb"), "--read-password-file", read},
      {"info", W("p.okb"), "--read-password-file=" + wrong},
      {"consult", W("p.okb"), "--answers", W("answers.txt"), "--trace", "--read-password-file", read},
      {"consult", W("p.okb"), "--answers", W("answers.txt"), "--protocol", W("out.log"), "--read-password-file",
       read},
      {"consult", W("p.okb"), "--answers", W("answers.txt"), "--read-password-file", wrong},
      {"unprotect", W("p.okb"), W("back.okb"), "--edit-password-file", edit},
      {"unprotect", W("p.okb"), W("x.okb"), "--edit-password-file", wrong},
      {"unprotect", W("p.okb"), W("x.okb"), "--edit-password-file", read},
      {"protect", W("plain.okb"), W("y.okb"), "--edit-password-file", wrong, "--read-password-file", wrong},
  };
  std::string leaks;
  int scanned = 0;
  for (const auto& args : runs) {
    // TMPDIR points okb at the folder scanned below, so that temporary files it leaves there are
    // found.
    const okb::test::TProgramRun run = okb::test::RunProgram(OKB_PROGRAM, args, "", {"TMPDIR=" + temp});
    // Runs with a wrong password may be refused, so any status below 3 passes. A higher one stops
    // the test at once and shows the error output.
    ASSERT_LT(run.status, 3) << args[0] << "\n" << run.err;
    leaks += Leak(args[0] + " standard output", run.out);
    leaks += Leak(args[0] + " standard error", run.err);
    scanned += 2;
  }
  // The folders are read once, after the last run, so this covers what remains on disk at the end.
  for (const std::string& folder : {work, temp}) {
    for (const std::string& file : FilesUnder(folder)) {
      leaks += Leak(file, okb::test::ReadBytes(file));
      ++scanned;
    }
  }
  EXPECT_EQ(leaks, "");
  EXPECT_TRUE(FilesUnder(temp).empty()) << "okb left files in its temporary folder";
  // The right edit password must have brought the text back: the plain base starts with "Base".
  EXPECT_EQ(okb::test::ReadBytes(W("back.okb")).substr(0, 4), "Base");
  EXPECT_NE(okb::test::ReadBytes(W("out.log")), "<missing>");
  // The fourteen runs give 28 streams, and plain.okb and answers.txt bring the count to 30, so a
  // scan that found no files would fail here.
  EXPECT_GE(scanned, 30);
}

}  // namespace
