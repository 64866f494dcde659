// What okb batch and okb learn share: their options' values and numbers,
// the case file read with its fault told, the places of a base's rule
// entries for messages, and the writing of a report. Internal to okb.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "BatchRun.h"
#include "CaseFile.h"
#include "CaseLearning.h"

namespace okb::cli::cases {

std::optional<std::string> Value(const std::map<std::string, std::string>& values, const std::string& name);
// A finite decimal number, the whole text.
bool ParseNumber(const std::string& text, double& value);
// The name after the last slash.
std::string BaseName(const std::string& path);
// Whether text ends with tail, whose letters are lower-case Latin ones, in any case.
bool EndsWith(const std::string& text, const std::string& tail);
// Reads the case file at path; false after a one-line message on stderr.
bool ReadCases(const std::string& path, TCaseFile& file);
// --method, --missing, --reliable, --scale and --threads into options (the
// preferences made the defaults first); nullopt when they are right, else
// the exit status usage gave after its message.
std::optional<int> ParseBatchOptions(const std::map<std::string, std::string>& values, TBatchOptions& options,
                                     const std::function<int(const std::string&)>& usage);
// The whole of a regular file no larger than limit; false with the reason.
bool ReadBounded(const std::string& path, std::size_t limit, std::string& bytes, std::string& reason);
// "PATH:LINE:COLUMN" of the probability a disagreement names in the base at
// path when it is plain text; an empty text for a protected base or an
// entry it does not have.
std::function<std::string(const TDisagreement&)> EntryPlaces(const std::string& path);
// page with section put right before its "</body>".
std::string WithSection(std::string page, const std::string& section);
// Writes text to path atomically; false after a message on stderr.
bool WriteReport(const std::string& path, const std::string& text);

}  // namespace okb::cli::cases
