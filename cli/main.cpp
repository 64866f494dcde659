#include <csignal>
#include <iostream>

#include "Okb.h"
#include "StandardOutput.h"

int main(int argc, char** argv) {
  // Under a file-size limit a write then fails with EFBIG, is reported and its
  // temporary file removed, instead of the signal ending the program midway.
  std::signal(SIGXFSZ, SIG_IGN);
  okb::cli::TStandardOutput output;
  return output.Finish(
      okb::cli::RunWithinMemory([argc, argv] { return okb::cli::OkbMain(argc, argv); }, std::cerr));
}
