#include "ListRows.h"

#include <charconv>
#include <string_view>
#include <system_error>

#include "CFormat.h"

namespace okb {

std::string EvidenceRow(const TQuestion& question) {
  // "%c %s", built directly: a refresh of a large base formats every row.
  std::string row;
  row.reserve(question.Text.size() + 2);
  row.push_back(question.Significance > 0.0f ? '+' : '-');
  row.push_back(' ');
  row.append(question.Text.c_str());
  return row;
}

char OutcomeMark(float probability, const TPreferences& preferences) {
  if (!preferences.resultsDifference) return ' ';
  char mark = ' ';
  if (probability >= preferences.resultsTrue) mark = '+';
  if (probability <= preferences.resultsFalse) mark = '-';
  return mark;
}

namespace {

// "%c (<prefix><value><suffix>)  %s" assembled directly: a refresh of a large
// base formats every outcome. std::to_chars with a precision gives the digits
// printf gives for the same double; a width of 3 never pads a number printed
// with three decimals, so "%3.3f" and "%.3f" agree.
std::string ResultRowText(char mark, const char* prefix, double value, int precision,
                          const char* suffix, const std::string& name) {
  char number[400];
  const auto [end, error] =
      std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, precision);
  if (error != std::errc()) {
    const std::string format = std::string("%c (") + prefix + "%." + std::to_string(precision) +
                               "f" + suffix + ")  %s";
    return FormatC(format.c_str(), mark, value, name.c_str());
  }
  const std::string_view shown(number, static_cast<std::size_t>(end - number));
  // The name as "%s" prints it: up to its first zero byte.
  const std::string_view text(name.c_str());
  std::string row;
  row.reserve(shown.size() + text.size() + 16);
  row.push_back(mark);
  row.append(" (");
  row.append(prefix);
  row.append(shown);
  row.append(suffix);
  row.append(")  ");
  row.append(text);
  return row;
}

}  // namespace

std::string ResultRow(const THypotheses& outcome, const TPreferences& preferences) {
  const char mark = OutcomeMark(outcome.Probability, preferences);
  if (preferences.resultsAsProbabilities) {
    return ResultRowText(mark, "", static_cast<double>(outcome.Probability), 5, "", outcome.Name);
  }
  // The prefix is chosen on the single-precision percentage before printing
  // rounds it, so 9.99996 gets two zeros and shows as "0010.000".
  const float q = outcome.Probability * 100.0f;
  const double shown = static_cast<double>(q);
  if (q >= 100.0f) return ResultRowText(mark, "", shown, 3, " %", outcome.Name);
  if (q >= 10.0f) return ResultRowText(mark, "0", shown, 3, " %", outcome.Name);
  return ResultRowText(mark, "00", shown, 3, " %", outcome.Name);
}

float AnswerAsCoefficient(float answer, const TPreferences& preferences) {
  return (answer - 0.5f) * (preferences.responseYes - preferences.responseNo) +
         preferences.responseUnknown;
}

std::string ProcessedRow(std::int32_t number, const TConsultationStep& step,
                         const TPreferences& preferences) {
  const char* text = step.Question != nullptr ? step.Question->Text.c_str() : "";
  if (step.AsCertainty) {
    return FormatC(OKB_TEXT("%4d) КУ (%g) %s").c_str(), number,
                   static_cast<double>(AnswerAsCoefficient(step.Answer, preferences)), text);
  }
  return FormatC("%4d) P (%.5f) %s", number, static_cast<double>(step.Answer), text);
}

std::string ActiveCountLabel(std::int32_t relevant, std::int32_t irrelevant) {
  return FormatC("(%d+%d)", relevant, irrelevant);
}

std::string NonactiveCountLabel(std::int32_t disabled) { return FormatC("(%d)", disabled); }

int EvidenceSortKind(int activeSortMode, int disabledSortMode) {
  return 4 * (disabledSortMode - 1) + (activeSortMode - 1);
}

TProcessedRowParts SplitProcessedRow(std::string_view row) {
  TProcessedRowParts parts;
  const std::size_t bracket = row.find(')');
  if (bracket == std::string_view::npos) {
    parts.text = row;
    return parts;
  }
  parts.number = row.substr(0, bracket);
  const std::size_t start = bracket + 2;
  if (start >= row.size()) return parts;
  const std::size_t firstBlank = row.find(' ', start);
  const std::size_t secondBlank =
      firstBlank == std::string_view::npos ? firstBlank : row.find(' ', firstBlank + 1);
  if (secondBlank == std::string_view::npos) {
    parts.answer = row.substr(start);
    return parts;
  }
  parts.answer = row.substr(start, secondBlank - start);
  parts.text = row.substr(secondBlank + 1);
  return parts;
}

TRowLook EvidenceRowLook(std::string_view row) {
  return !row.empty() && row[0] == '-' ? TRowLook::Dimmed : TRowLook::Normal;
}

TRowLook ResultRowLook(std::string_view row) {
  if (row.empty()) return TRowLook::Normal;
  if (row[0] == '-') return TRowLook::Dimmed;
  if (row[0] == '+') return TRowLook::Highlighted;
  return TRowLook::Normal;
}

std::string_view RowDisplayText(std::string_view row) {
  return row.size() > 2 ? row.substr(2) : std::string_view{};
}

}  // namespace okb
