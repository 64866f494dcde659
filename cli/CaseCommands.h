// okb's commands on case files: `okb batch`, which runs a knowledge base on
// every case of a file and reports how well it does, and the replay of one
// case for `okb consult --case FILE [--row N]`. okb learn is in LearnCommand.h.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ConsultationSession.h"
#include "Ostrel.h"

namespace okb::cli {

extern const char kBatchHelp[];

// Loads the base named for consultation as okb does (asking for a read
// password where one is needed) and reports a failure itself.
using TBaseLoader = std::function<bool(TOstrel& engine, const std::string& file)>;

// --stop, --strategy and --no-settle into preferences; false with a
// message for a value neither knows.
bool ParseRuleOptions(const std::map<std::string, std::string>& values, const std::map<std::string, bool>& flags,
                      TPreferences& preferences, std::string& error);

// okb batch BASE CASES [options]: the exit status.
int BatchCommand(const std::vector<std::string>& positional, const std::map<std::string, std::string>& values,
                 const std::map<std::string, bool>& flags, const TBaseLoader& load);

// The threads a batch on a base file of baseBytes may use: requested (0: one
// per usable processor), but never more than the models of the base fit in
// the memory budget, each thread holding one of its own; at least 1.
unsigned ThreadsWithinMemory(unsigned requested, std::uint64_t baseBytes);

// Replays the case of casePath (the one case, or the one whose row is row)
// into the session, which holds the base of basePath, writing each question
// and answer to out as a consultation from an answers file does. The exit
// status: 0 when replayed, 1 for a faulty file or case (told on err), 2 for a
// --row that names no case.
int ReplayCaseCommand(TConsultationSession& session, const std::string& basePath, const std::string& casePath,
                      const std::optional<std::string>& row, std::ostream& out, std::ostream& err);

}  // namespace okb::cli
