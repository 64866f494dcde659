// A private temporary folder that disappears with the object, and whole-file
// reads and writes in it. Qt-free, for tests of every room.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace okb::test {

class TTemporaryFolder {
 public:
  // In the system's temporary folder.
  TTemporaryFolder() : TTemporaryFolder(std::filesystem::temp_directory_path()) {}
  // In parent (say MemoryParent(), for a test that writes a file very often).
  explicit TTemporaryFolder(const std::filesystem::path& parent) {
    std::string pattern = (parent / "okb-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  // A memory file system when there is one, else the temporary folder.
  static std::filesystem::path MemoryParent() {
    return ::access("/dev/shm", W_OK) == 0 ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
  }
  TTemporaryFolder(const TTemporaryFolder&) = delete;
  TTemporaryFolder& operator=(const TTemporaryFolder&) = delete;
  // Tests that take permissions away give them back here, so that the
  // folder always goes.
  ~TTemporaryFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
  }

  // False when no folder could be made (every path then names nothing).
  bool Made() const { return !path_.empty(); }
  const std::filesystem::path& Path() const { return path_; }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }
  // Writes bytes as the file name in the folder; its path.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string file = Path(name);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }
  static std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  bool Empty() const {
    std::error_code ignored;
    return std::filesystem::is_empty(path_, ignored);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace okb::test
