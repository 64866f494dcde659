// A temporary folder per test and small file helpers for the container tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace okbtest {

using Bytes = std::vector<std::uint8_t>;

// Copies by length, so NULs inside the string are kept and chars above 0x7F become 128 to 255.
inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A derived fixture with its own SetUp must call this one first, since PathOf and the other users
// of dir_ need the folder.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "okb-container-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's, so it needs a writable string, which then
    // holds the real path.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // Gives the owner's rights back first, as a folder a test had locked could not be emptied.
    for (auto& entry : std::filesystem::recursive_directory_iterator(dir_, ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
    // The iterator doesn't list dir_ itself.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }

  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  static void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failure here ends only this helper; the calling test runs on.
    ASSERT_TRUE(out.good()) << path;
  }

  static Bytes ReadBytes(const std::string& path) {
    // A missing file reads as empty, just like an empty one.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Names in the folder, so a test can tell that no temporary file stayed.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path dir_;
};

}  // namespace okbtest
