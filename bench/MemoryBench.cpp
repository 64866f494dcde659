// Peak memory of a loaded base against its file size. Each measurement runs
// in a fresh process (this program started again with --measure), which
// reads its peak resident size before and after loading: the engine alone
// (TOstrel::Load) and the consultation core (the engine plus
// the row texts of the four lists, as the window holds them).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BenchBases.h"
#include "ConsultationSession.h"
#include "Ostrel.h"
#include "ResultCodes.h"

namespace {

long PeakKilobytes() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int Measure(const char* what, const char* path) {
  const long before = PeakKilobytes();
  std::int32_t code = 0;
  if (std::strcmp(what, "engine") == 0) {
    static TOstrel engine;
    code = engine.Load(path, nullptr).code;
  } else {
    static okb::TConsultationSession session;
    code = session.Open(path).code;
  }
  const long after = PeakKilobytes();
  std::printf("%ld %ld %d\n", before, after, code);
  return code == okb::kOk ? 0 : 1;
}

// Runs this program on one file; false when it fails.
bool Child(const char* self, const char* what, const std::string& path, long& deltaKb) {
  const std::string command =
      std::string("'") + self + "' --measure " + what + " '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  long before = 0;
  long after = 0;
  int code = -1;
  const int got = std::fscanf(pipe, "%ld %ld %d", &before, &after, &code);
  const int status = pclose(pipe);
  if (got != 3 || status != 0 || code != okb::kOk) return false;
  deltaKb = after - before;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--measure") == 0) return Measure(argv[2], argv[3]);
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  self[length] = '\0';

  std::printf("%-8s %-10s %-8s %12s %12s %7s\n", "n", "file", "holder", "file MB", "peak MB",
              "ratio");
  std::fflush(stdout);
  for (const std::int32_t n : {1000, 10000, 100000}) {
    const okb::bench::TBenchBase& base = okb::bench::BenchBase(n);
    for (const bool isProtected : {false, true}) {
      const std::string& path = isProtected ? base.protectedPath : base.plainPath;
      const double fileMb =
          static_cast<double>(isProtected ? base.protectedBytes : base.plainBytes) / 1e6;
      for (const char* what : {"engine", "session"}) {
        long delta = 0;
        if (!Child(self, what, path, delta)) {
          std::fprintf(stderr, "okb_bench_memory: measuring %s failed\n", path.c_str());
          return 1;
        }
        const double peakMb = static_cast<double>(delta) * 1024.0 / 1e6;
        std::printf("%-8d %-10s %-8s %12.2f %12.2f %7.2f\n", n, isProtected ? "protected" : "plain",
                    what, fileMb, peakMb, peakMb / fileMb);
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
