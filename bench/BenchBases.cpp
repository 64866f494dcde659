/*
 * Makes the benchmark bases on disk and starts outside programs for comparison. A request for a
 * base goes first to a map kept in the process, then to files left by an earlier run, and only
 * then to the generator, whose one text is written both plain and protected. A failure on that
 * path ends the process, while a failed child process is reported to the caller as -1.
 */
#include "BenchBases.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "KnowledgeBaseGenerator.h"

extern char** environ;

namespace okb::bench {

namespace {

// Bumped whenever the generator's output changes, so old files are not used.
constexpr int kGeneratorVersion = 1;
constexpr std::uint64_t kSeed = 20240601;

// An empty OKB_BENCH_DIR counts as unset. The user id in the default name keeps the folders of
// different users apart.
std::string Folder() {
  if (const char* dir = std::getenv("OKB_BENCH_DIR"); dir != nullptr && *dir != '\0') return dir;
  return "/tmp/okb-bench-" + std::to_string(::getuid());
}

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "okb bench: %s\n", what.c_str());
  std::exit(1);
}

}  // namespace

std::uint64_t FileBytes(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

// The returned reference stays valid while further bases are added, because a std::map never moves
// its elements.
const TBenchBase& BenchBase(std::int32_t n, std::int32_t rulesPerOutcome) {
  static std::map<std::pair<std::int32_t, std::int32_t>, TBenchBase> made;
  const auto key = std::make_pair(n, rulesPerOutcome);
  if (auto it = made.find(key); it != made.end()) return it->second;

  const std::string folder = Folder();
  // A folder left by an earlier run is accepted through EEXIST. mkdir makes one level only, so the
  // parent must exist.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) Fail("cannot create " + folder);
  const std::string stem = folder + "/kb-v" + std::to_string(kGeneratorVersion) + "-n" +
                           std::to_string(n) + "-r" + std::to_string(rulesPerOutcome);
  TBenchBase base;
  base.plainPath = stem + ".okb";
  base.protectedPath = stem + "-protected.okb";
  // FileBytes gives 0 for a missing file as well as an empty one, so either case rewrites both
  // files from the same text.
  if (FileBytes(base.plainPath) == 0 || FileBytes(base.protectedPath) == 0) {
    TGeneratorOptions options;
    options.evidences = n;
    options.outcomes = n;
    options.rulesPerOutcome = rulesPerOutcome;
    options.seed = kSeed;
    const std::string text = GenerateKnowledgeBaseText(options);
    if (text.empty()) Fail("bad generator options");
    if (WriteKnowledgeBase(base.plainPath, text) != 0) Fail("cannot write " + base.plainPath);
    if (WriteKnowledgeBase(base.protectedPath, text, kBenchEditPassword) != 0) {
      Fail("cannot write " + base.protectedPath);
    }
  }
  base.plainBytes = FileBytes(base.plainPath);
  base.protectedBytes = FileBytes(base.protectedPath);
  return made.emplace(key, std::move(base)).first->second;
}

int RunQuietly(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& inputPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inputPath.empty() ? "/dev/null" : inputPath.c_str(),
                                   O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  // argv borrows the characters of program and arguments, which outlive the spawn; the list must
  // end with a null pointer.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  // A signal may interrupt the wait, which is then repeated so that the child is still reaped.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by a signal has no exit status and also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace okb::bench
