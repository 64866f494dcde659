// The reports of a batch run: plain text for a terminal, CSV for a
// spreadsheet, and a self-contained HTML page (its own styles, no scripts,
// nothing fetched). All three are UTF-8.
#pragma once

#include <string>
#include <vector>

#include "BatchRun.h"

namespace okb {

// What the reports say about the run besides its results.
struct TBatchHeading {
  std::string baseName;   // UTF-8
  std::string casesName;  // UTF-8
  std::int32_t evidences = 0;
  std::int32_t outcomes = 0;
  float reliable = 1.0f;
  bool missingUnknown = false;
};

std::string BatchText(const TBatchHeading& heading, const std::vector<TCaseResult>& results,
                      const TBatchSummary& summary);
std::string BatchCsv(const TBatchHeading& heading, const std::vector<TCaseResult>& results,
                     const TBatchSummary& summary);
std::string BatchHtml(const TBatchHeading& heading, const std::vector<TCaseResult>& results,
                      const TBatchSummary& summary);

}  // namespace okb
