// The reports of a batch run: plain text for a terminal, CSV for a
// spreadsheet, and a self-contained HTML page (its own styles, no scripts,
// nothing fetched). All three are UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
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
  // Missing evidences answered 0.5 in the probability method, which is not
  // neutral there.
  bool unknownByProbability = false;
  // The rules the run was made with; lines about them appear only when one
  // differs from its default.
  TStopRule stopRule = TStopRule::End;
  TQuestionOrder questionOrder = TQuestionOrder::Significance;
  bool settleOutcomes = true;
};

// text (UTF-8) with every control character shown as \xHH instead of
// written as it is, so that a name from a file can neither move a
// terminal's cursor, retitle its window nor clear its screen. C1 controls
// (U+0080..U+009F, shown \u0080..\u009F) count too, and so do bytes that
// are no UTF-8.
std::string ShownControls(std::string_view text);

// A CSV cell as a spreadsheet should take it: quoted when it holds a
// separator, a quote or any control byte, and a text a spreadsheet would run
// as a formula (its first character =, +, -, @, a tab or a CR) given a
// leading apostrophe, so that it stays text.
std::string CsvCell(std::string_view text);

// text with <, >, & and " written as HTML's entities, for a page's text and
// its attribute values alike.
std::string HtmlEscaped(std::string_view text);

// How many outcomes, at most, the confusion table and the per-outcome table
// show: the ones in most cases; a note names the rest.
constexpr std::size_t kShownOutcomes = 40;

// One run of a comparison: its rules and figures.
struct TCompareRow {
  TStopRule stopRule = TStopRule::End;
  TQuestionOrder questionOrder = TQuestionOrder::Significance;
  TBatchSummary summary;
  std::vector<TCaseResult> results;
};

// The names of the rules as okb's options spell them and as the
// preferences dialog words them (UTF-8).
const char* StopRuleOption(TStopRule rule);
const char* QuestionOrderOption(TQuestionOrder order);
std::string StopRuleText(TStopRule rule);
std::string QuestionOrderText(TQuestionOrder order);

// The share of the cases with a true outcome (and a recorded course) whose
// true outcome led after k answers, k from 0 to the longest consultation; a
// case that ended earlier counts as it ended.
std::vector<double> TopShareCurve(const std::vector<TCaseResult>& results);

// An SVG drawing (inline, no script) of the curves, one line each, named.
std::string TopSharePlot(const std::vector<std::pair<std::string, std::vector<double>>>& curves);

// The comparison's table, as text, CSV and HTML (with the plot).
std::string CompareText(const TBatchHeading& heading, const std::vector<TCompareRow>& rows);
std::string CompareCsv(const std::vector<TCompareRow>& rows);
std::string CompareHtml(const TBatchHeading& heading, const std::vector<TCompareRow>& rows);

std::string BatchText(const TBatchHeading& heading, const std::vector<TCaseResult>& results,
                      const TBatchSummary& summary);
std::string BatchCsv(const TBatchHeading& heading, const std::vector<TCaseResult>& results,
                     const TBatchSummary& summary);
std::string BatchHtml(const TBatchHeading& heading, const std::vector<TCaseResult>& results,
                      const TBatchSummary& summary);

}  // namespace okb
