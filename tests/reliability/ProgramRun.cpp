/*
 * Starts a program with its three standard streams on pipes, feeds it the input while gathering
 * what it prints, then waits for it to end. The pipes and the child's arguments, environment and
 * signal settings are prepared first, since posix_spawn takes them all in one call. A single poll
 * loop then serves the three pipes until each is closed, and only after that is the exit status
 * fetched. If a pipe or the child cannot be made, the result keeps its status of -1 and empty
 * texts.
 */
#include "ProgramRun.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

extern char** environ;

namespace okb::test {

TProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::string& input, const std::vector<std::string>& environment) {
  TProgramRun run;
  ::signal(SIGPIPE, SIG_IGN);  // a child that exits before reading its input
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // File actions run in the order they were added, so the copies onto 0, 1 and 2 come first. A
  // child that kept in[1] open would never see the end of its own input.
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);

  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  // These pointers lead into the strings of all, which must not change or go away before the
  // spawn; envp below depends on env in the same way.
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A variable given here replaces the inherited one: the C library's
  // getenv would find the inherited one first.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string inherited = *e;
    // The equals sign stays in the name, so a given PATH=x replaces PATH but leaves PATHEXT alone.
    const std::string name = inherited.substr(0, inherited.find('=') + 1);
    const bool replaced = std::any_of(environment.begin(), environment.end(),
                                      [&name](const std::string& given) { return given.rfind(name, 0) == 0; });
    if (!replaced) env.push_back(inherited);
  }
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The child starts with the signal dispositions a shell would give it,
  // whatever this test ignores.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored in a new program, and SIGPIPE was set to be ignored above.
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // A session of its own: the child has no terminal to ask a password on,
  // whether or not the tests run in one.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  pid_t pid = 0;
  // The path is used as given, without a search through PATH. Failure comes back as the return
  // value, not through errno.
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    return run;
  }
  std::size_t sent = 0;
  // Closing at once gives the child an immediate end of input, and poll passes over an entry whose
  // descriptor is negative.
  if (input.empty()) {
    ::close(in[1]);
    in[1] = -1;
  }
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
  int open = 2;
  while (open > 0 || fds[2].fd >= 0) {
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up can arrive while output is still in the pipe, so reading goes on until read
      // returns 0 or fails.
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buffer[4096];
        const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
        if (got > 0) {
          (i == 0 ? run.out : run.err).append(buffer, static_cast<std::size_t>(got));
        } else {
          ::close(fds[i].fd);
          fds[i].fd = -1;
          --open;
        }
      }
    }
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t put = (fds[2].revents & POLLOUT) ? ::write(fds[2].fd, input.data() + sent, input.size() - sent) : -1;
      if (put > 0) sent += static_cast<std::size_t>(put);
      // A child that stops reading loses the rest of the input, but its output is still collected.
      if (put <= 0 || sent == input.size()) {
        ::close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by SIGTERM, signal 15, gives 143, as in a shell.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace okb::test
