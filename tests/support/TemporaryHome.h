// A temporary home for a test's duration: HOME, XDG_DATA_HOME and
// XDG_CONFIG_HOME point into a temporary folder, so neither the code under
// test nor the desktop tools it runs can touch the real profile. These and
// XDG_DATA_DIRS and PATH, which tests change too, are given back after.
#pragma once

#include <stdlib.h>

#include <QFile>
#include <QString>
#include <string>
#include <vector>

#include "TemporaryFolder.h"

namespace okb::test {

class TTemporaryHome {
 public:
  TTemporaryHome() {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "PATH"}) {
      const char* value = ::getenv(name);
      saved_.push_back({name, value != nullptr ? value : "", value != nullptr});
    }
    ::setenv("HOME", folder_.Path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", QFile::encodeName(DataHome()).constData(), 1);
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigHome()).constData(), 1);
  }
  TTemporaryHome(const TTemporaryHome&) = delete;
  TTemporaryHome& operator=(const TTemporaryHome&) = delete;
  ~TTemporaryHome() {
    for (const TSaved& s : saved_) {
      if (s.set) {
        ::setenv(s.name, s.value.c_str(), 1);
      } else {
        ::unsetenv(s.name);
      }
    }
  }

  bool Made() const { return folder_.Made(); }
  QString Path() const { return QFile::decodeName(folder_.Path().c_str()); }
  QString DataHome() const { return Path() + QStringLiteral("/data"); }
  QString ConfigHome() const { return Path() + QStringLiteral("/config"); }

 private:
  struct TSaved {
    const char* name;
    std::string value;
    bool set;
  };
  TTemporaryFolder folder_;
  std::vector<TSaved> saved_;
};

}  // namespace okb::test
