// okb, the command-line companion of the consultation program and the
// editor: check, info, consult, protect, unprotect. Output is UTF-8.
// Exit status: 0 success; 1 a base or an answer refused, or a file that
// cannot be read or written; 2 a usage error.
#pragma once

#include <functional>
#include <ostream>

namespace okb::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int OkbMain(int argc, char** argv);

// Runs run and returns its status; memory running out anywhere in it
// (std::bad_alloc, or a container asked for more than it can hold) ends the
// command with a message on err and status 1 instead of an abort. Files are
// saved whole or not at all, so none is left half written.
int RunWithinMemory(const std::function<int()>& run, std::ostream& err);

}  // namespace okb::cli
