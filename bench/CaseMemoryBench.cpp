// Peak memory of reading a case file against its size: reads the file named
// on the command line with the reader the window and okb use, and prints the
// peak resident size before and after, and the cases read. One file per run,
// so that each peak is its own.
#include <sys/resource.h>

#include <cstdio>

#include "CaseFile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: okb_bench_case_memory CASES.csv\n");
    return 2;
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  const long before = usage.ru_maxrss;
  okb::TCaseFile file;
  const okb::TCaseFileResult fault = okb::ReadCaseFile(argv[1], file);
  const bool read = fault.Ok();
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak before %ld KB, after %ld KB, cases %zu%s%s\n", before, usage.ru_maxrss, file.cases.size(),
              read ? "" : ", refused: ", read ? "" : fault.Text().c_str());
  return read ? 0 : 1;
}
