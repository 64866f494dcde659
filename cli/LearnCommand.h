// okb learn: a base's probabilities learned from a file of cases and
// written out, cross-validated by folds, or compared with a base's own.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "CaseCommands.h"

namespace okb::cli {

extern const char kLearnHelp[];

// okb learn CASES (--base BASE | --texts EVIDENCES) [options]: learns a
// base's probabilities from the cases and writes it (-o), cross-validates
// (--folds K) or shows where the cases disagree with BASE (--diff). The exit
// status as okb batch's.
int LearnCommand(const std::vector<std::string>& positional, const std::map<std::string, std::string>& values,
                 const std::map<std::string, bool>& flags, const TBaseLoader& load);

}  // namespace okb::cli
