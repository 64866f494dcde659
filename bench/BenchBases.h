// The knowledge bases the benchmarks run on, generated once and kept in a
// folder between runs (OKB_BENCH_DIR, else a folder of this user's under
// /tmp): a plain and a protected file per size, E = H = n, R rule entries per
// outcome, fixed seed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace okb::bench {

// The edit password the protected benchmark bases are saved with. A fixed
// password of test data only; no program of the project knows it.
inline constexpr const char* kBenchEditPassword = "bench-edit";

struct TBenchBase {
  std::string plainPath;
  std::string protectedPath;
  std::uint64_t plainBytes = 0;
  std::uint64_t protectedBytes = 0;
};

// The files for n evidences and n outcomes, made when missing. Aborts the
// process with a message when they cannot be written.
const TBenchBase& BenchBase(std::int32_t n, std::int32_t rulesPerOutcome = 20);

// Size of a file in bytes, 0 when it cannot be read.
std::uint64_t FileBytes(const std::string& path);

// Runs program with arguments, standard input from inputPath (or /dev/null
// when empty), standard output and error to /dev/null; returns its exit
// status, or -1 when it could not be started.
int RunQuietly(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& inputPath = {});

}  // namespace okb::bench
