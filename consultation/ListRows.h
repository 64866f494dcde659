// The row texts of the consultation program's four lists (active evidences,
// switched-off evidences, processed evidences, results), their marks, the
// count labels and the sort kinds. Every text is Windows-1251. A row keeps its
// whole text, mark included: the drawing hides the mark, a protocol copies it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Ostrel.h"
#include "Preferences.h"

namespace okb {

// The sort modes of the three lists.
enum TSortMode : int {
  kSortByName = 1,         // results by name, evidences alphabetically
  kSortByValue = 3,        // results by probability, evidences by significance
};

// Evidence row, "%c %s": '+' when Significance > 0 (relevant), else '-'.
std::string EvidenceRow(const TQuestion& question);

// Outcome mark: a blank unless resultsDifference; then '+' at or above
// resultsTrue and '-' at or below resultsFalse, '-' winning when both hold.
char OutcomeMark(float probability, const TPreferences& preferences);

// Result row: "%c (%.5f)  %s" with probabilities, otherwise the percentage
// q = Probability x 100 (single precision) with the prefix chosen on q before
// rounding: "%c (%3.3f %%)  %s" for q >= 100, "%c (0%3.3f %%)  %s" for
// 10 <= q < 100, "%c (00%3.3f %%)  %s" below.
std::string ResultRow(const THypotheses& outcome, const TPreferences& preferences);

// Processed row, numbered from 1: "%4d) КУ (%g) %s" for an answer given as a
// certainty coefficient, brought back to the scale in force now
// ((Answer - 0.5) x (responseYes - responseNo) + responseUnknown), or
// "%4d) P (%.5f) %s" for a probability.
std::string ProcessedRow(std::int32_t number, const TConsultationStep& step,
                         const TPreferences& preferences);

// The certainty coefficient an answer on the 0..1 scale stands for on the
// scale in force.
float AnswerAsCoefficient(float answer, const TPreferences& preferences);

// Count labels: "(%d+%d)" with the relevant and the irrelevant active
// evidences, "(%d)" with the switched-off ones.
std::string ActiveCountLabel(std::int32_t relevant, std::int32_t irrelevant);
std::string NonactiveCountLabel(std::int32_t disabled);

// The evidence sort kind built from the two evidence lists' modes (1 or 3):
// 4 x (disabled - 1) + (active - 1).
int EvidenceSortKind(int activeSortMode, int disabledSortMode);

// The three pieces a processed row is drawn in: the right-aligned number
// (before the first ')'), the method with its bracketed answer (from two
// characters after the ')' up to the second blank after its start) and the
// evidence text (after that blank). A row without ')' gives everything as
// the text.
struct TProcessedRowParts {
  std::string_view number;
  std::string_view answer;
  std::string_view text;
};
TProcessedRowParts SplitProcessedRow(std::string_view row);

// How a row of an evidence or result list is drawn, from its first character.
enum class TRowLook { Normal, Dimmed, Highlighted };
// Evidence rows: '-' dimmed (gray, not bold), others normal (black, bold).
TRowLook EvidenceRowLook(std::string_view row);
// Result rows: '-' dimmed (gray), '+' highlighted (maroon), blank normal.
TRowLook ResultRowLook(std::string_view row);
// The text drawn: the row from its third character on.
std::string_view RowDisplayText(std::string_view row);

}  // namespace okb
