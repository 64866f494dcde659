// okb, the command-line companion of the consultation program and the
// editor: check, info, consult, protect, unprotect. Output is UTF-8.
// Exit status: 0 success; 1 a base or an answer refused, or a file that
// cannot be read or written; 2 a usage error.
#pragma once

namespace okb::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int OkbMain(int argc, char** argv);

}  // namespace okb::cli
