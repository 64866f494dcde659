// okb run in the test's own process, its standard output and error captured:
// the commands' words and statuses without starting a program.
#pragma once

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Okb.h"

namespace okb::test {

struct TRun {
  int status = -1;
  std::string out;
  std::string err;
};

// args without the program's name.
inline TRun RunOkbInProcess(std::vector<std::string> args) {
  args.insert(args.begin(), "okb");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::ostringstream out;
  std::ostringstream err;
  std::streambuf* const oldOut = std::cout.rdbuf(out.rdbuf());
  std::streambuf* const oldErr = std::cerr.rdbuf(err.rdbuf());
  TRun run;
  run.status = cli::OkbMain(static_cast<int>(args.size()), argv.data());
  std::cout.rdbuf(oldOut);
  std::cerr.rdbuf(oldErr);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// A file's bytes, empty when it cannot be read.
inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace okb::test
