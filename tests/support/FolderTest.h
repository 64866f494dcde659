// A test with a temporary folder of its own and a loader of the bases
// written there.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Ostrel.h"
#include "TemporaryFolder.h"

namespace okb::test {

class TFolderTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.Made()); }
  std::string Path(const std::string& name) const { return folder.Path(name); }
  // The loader's result for the file at path.
  static std::int32_t Load(TOstrel& engine, const std::string& path, const char* password = nullptr) {
    return engine.Load(path.c_str(), password).code;
  }

  TTemporaryFolder folder;
};

}  // namespace okb::test
