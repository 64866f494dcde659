// The editor's check: the text is written to a temporary plain-text file and
// read back by the engine's own loader, exactly as the consultation program
// would read it. Qt-free; texts are UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "Ostrel.h"
#include "ResultCodes.h"

namespace okb {

struct TCheckResult {
  // False when the temporary file could not be made; no check ran and
  // failure says why.
  bool ran = false;
  std::string failure;
  std::int32_t code = kOk;  // the loader's result
  std::int32_t line = 0;    // for kUnknownEvidence and kSyntaxFault
  std::int32_t column = 0;
  std::int32_t evidences = 0;  // for kOk
  std::int32_t outcomes = 0;
  // For kDescriptionUnreadable, what keeps the description from being read.
  std::string reason;
  // For kUnknownEvidence and kSyntaxFault, what the loader expected and found.
  TLoadFault fault;
  std::string temporaryFile;  // the name the check used (already deleted)
};

// Runs the loader of engine on bytes through a file created exclusively with a
// unique name in folder (never an existing file or a link), and deletes that
// file before returning, whatever the result. A successful check leaves the
// tested base in engine.
TCheckResult CheckKnowledgeBaseText(TOstrel& engine, const std::string& bytes, const std::string& folder);

// The report's text, caption and whether it is a fault, by the result.
struct TCheckReport {
  std::string text;
  std::string caption;
  bool fault = false;
  bool caretToFault = false;
};
TCheckReport CheckReport(const TCheckResult& result);

}  // namespace okb
