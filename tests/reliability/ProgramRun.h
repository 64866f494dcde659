// Runs a built program with arguments and standard input, collecting its
// standard output and error through pipes (so that a file-size limit in force
// for the child touches only the files it writes itself). The child runs in
// a session of its own, without a terminal.
#pragma once

#include <string>
#include <vector>

namespace okb::test {

struct TProgramRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

TProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::string& input = "", const std::vector<std::string>& environment = {});

}  // namespace okb::test
