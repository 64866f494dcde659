// A small knowledge base written once to a temporary file for the fuzz
// targets that drive a consultation, and removed at exit.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace okbfuzz {

class TTempBase {
 public:
  // pattern is a file name ending in XXXXXX; text the base's bytes.
  TTempBase(const char* pattern, const char* text) {
    path_ = (std::filesystem::temp_directory_path() / pattern).string();
    const int fd = mkstemp(path_.data());
    if (fd >= 0) close(fd);
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~TTempBase() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  TTempBase(const TTempBase&) = delete;
  TTempBase& operator=(const TTempBase&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace okbfuzz
