// Generates knowledge bases of a chosen size for the benchmarks: a short
// description, E evidence lines, H outcome lines of R rule entries each, all
// in Windows-1251 with CR LF line ends, built from Russian words so that the
// texts sort, compare and print as real ones do. The same options and seed
// always give the same bytes.
#pragma once

#include <cstdint>
#include <string>

namespace okb::bench {

struct TGeneratorOptions {
  std::int32_t evidences = 1000;       // E, at least 1
  std::int32_t outcomes = 1000;        // H, at least 1
  std::int32_t rulesPerOutcome = 20;   // R, at least 1; at most E (entries are distinct)
  std::uint64_t seed = 1;
};

// The whole text of the base; empty when an option is out of range.
std::string GenerateKnowledgeBaseText(const TGeneratorOptions& options);

// Writes the base to path, plain when editPassword is null or empty, else as
// a protected container with that edit password and the optional read
// password. Returns 0 or the container's error code.
std::int32_t WriteKnowledgeBase(const std::string& path, const std::string& text,
                                const char* editPassword = nullptr,
                                const char* readPassword = nullptr);

// A small deterministic generator (SplitMix64): the same seed gives the
// same sequence on every machine, which the standard distributions do not
// promise.
class TSplitMix {
 public:
  explicit TSplitMix(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next();
  // Uniform in [0, bound), bound > 0.
  std::uint32_t Below(std::uint32_t bound);

 private:
  std::uint64_t state_;
};

}  // namespace okb::bench
