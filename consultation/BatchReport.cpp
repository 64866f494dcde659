/*
 * Builds each report as one string in a single pass, from the same heading, case results and
 * summary, and keeps no state between calls. The cases come first in the text and CSV forms, while
 * the HTML page puts the totals before them. Averages and counts are taken from the summary as
 * they stand; here they are only turned into shares and laid out. Outcome names arrive in
 * Windows-1251 and go through U before anything else, whereas case names, reasons and the heading
 * are already UTF-8 and must not be converted again. Escaping for CSV or HTML comes last, on the
 * UTF-8 text.
 */
#include "BatchReport.h"

#include <algorithm>

#include "CFormat.h"
#include "Cp1251.h"

namespace okb {

namespace {

// Rounds to five decimals, so 0.999996 prints as 1.00000; a printed 1 need not be an exact one.
std::string P(float p) { return FormatC("%.5f", static_cast<double>(p)); }

// An empty whole gives a dash instead of a division by zero. Multiplying by 100.0 first keeps the
// arithmetic in double: 3 of 8 gives 37.5, not 0.
std::string Share(std::int32_t part, std::int32_t whole) {
  if (whole == 0) return "—";
  return FormatC("%d из %d (%.1f %%)", part, whole, 100.0 * part / whole);
}

// Zero is a real value here: the outcome was reliable before the first answer. That is why only a
// negative count reads as never reached.
std::string ReliableText(const TCaseResult& r) {
  if (!r.hasTruth) return "—";
  if (r.reliableAfter < 0) return "не достигнута";
  return FormatC("после %d", r.reliableAfter);
}

std::string Number(double value) { return FormatC("%.6f", value); }

// The outcomes that occur in the confusion table, in the base's order.
std::vector<std::string> ConfusedOutcomes(const TBatchSummary& s) {
  // An outcome counts whether it was the true one or the top one, so one list serves both rows and
  // columns and the matching pairs fall on the diagonal.
  std::vector<std::string> used;
  for (const std::string& name : s.outcomes) {
    bool occurs = false;
    for (const auto& [pair, count] : s.confusion) occurs = occurs || pair.first == name || pair.second == name;
    if (occurs) used.push_back(name);
  }
  return used;
}

std::int32_t Count(const TBatchSummary& s, const std::string& truth, const std::string& top) {
  // Pairs that never occurred have no entry in the map; find reads them as 0 without adding one,
  // which the const summary would not allow.
  const auto it = s.confusion.find({truth, top});
  return it == s.confusion.end() ? 0 : it->second;
}

// Quotes a cell only when a comma, quote or line break would split it, and doubles the quotes
// inside: a "b" becomes "a ""b""" with the outer quotes added.
std::string CsvCell(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string Html(const std::string& text) {
  std::string out;
  // Going byte by byte does not harm UTF-8, whose multibyte characters contain no ASCII bytes. The
  // single quote is left alone, so attribute values built with this must stand in double quotes.
  for (const char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string U(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

std::string Missing(const TBatchHeading& h) {
  return h.missingUnknown ? "ответ «не знаю»" : "пропускаются (отключаются)";
}

}  // namespace

// Names and reasons are joined with + and never passed as a format, so a percent sign in them is
// printed as it is.
std::string BatchText(const TBatchHeading& h, const std::vector<TCaseResult>& results, const TBatchSummary& s) {
  std::string out = "База знаний: " + h.baseName + FormatC(" (свидетельств: %d, исходов: %d)\n", h.evidences, h.outcomes);
  out += "Случаи: " + h.casesName + FormatC(" (%d)\n", s.cases);
  out += "Свидетельства, которых нет в случае: " + Missing(h) + "; надёжный исход — от " +
         FormatC("%g", static_cast<double>(h.reliable)) + "\n\n";
  for (std::size_t k = 0; k < results.size(); ++k) {
    const TCaseResult& r = results[k];
    // The number counts refused cases too, so it matches the case's number in the HTML table.
    out += FormatC("%zu. ", k + 1) + r.name + FormatC(" (строка %d)\n", r.row);
    if (r.refused) {
      out += "   отвергнут: " + r.reason + "\n";
      continue;
    }
    out += "   лучший исход: " + U(r.top) + " " + P(r.topProbability);
    if (r.hasTruth) out += r.trueRank == 1 ? " — верно" : " — неверно";
    out += FormatC("; ответов: %d\n", r.answered);
    // The runner-up stays empty when the base has a single outcome.
    if (!r.second.empty()) out += "   второй: " + U(r.second) + " " + P(r.secondProbability) + "\n";
    if (r.hasTruth) {
      out += "   истинный исход: " + U(r.truth) + " " + P(r.trueProbability) + FormatC(", место %d", r.trueRank) +
             ", надёжен: " + ReliableText(r) + "\n";
    }
  }
  out += "\nИтого: случаев " + std::to_string(s.cases) + ", отвергнуто " + std::to_string(s.refused) +
         ", с истинным исходом " + std::to_string(s.withTruth) + "\n";
  out += "Истинный исход первым: " + Share(s.top1, s.withTruth) + "\n";
  out += "Истинный исход среди первых трёх: " + Share(s.top3, s.withTruth) + "\n";
  // Without a true outcome both means are still 0, which would read as a perfect score, so the
  // lines are left out.
  if (s.withTruth > 0) {
    out += "Оценка Брайера (среднее (1 − p)² истинного исхода): " + Number(s.brier) + "\n";
    out += "Логарифмическая потеря (среднее −ln p истинного исхода): " + Number(s.logLoss) + "\n";
  }
  out += "Ответов в среднем: " + FormatC("%.2f", s.meanAnswered) + "\n";
  out += "Истинный исход стал надёжным: " + Share(s.reachedReliable, s.withTruth);
  // This mean covers only the cases that reached the mark, not all those with a true outcome.
  if (s.reachedReliable > 0) out += FormatC(", в среднем после %.2f ответов", s.meanToReliable);
  out += "\n";
  const std::vector<std::string> names = ConfusedOutcomes(s);
  if (!names.empty()) {
    out += "\nТаблица ошибок (строки — истинный исход, столбцы — лучший):\n";
    for (std::size_t k = 0; k < names.size(); ++k) out += FormatC("%4zu  ", k + 1) + U(names[k]) + "\n";
    // Columns as wide as the largest count needs, and a blank more.
    std::int32_t largest = static_cast<std::int32_t>(names.size());
    // Starting from the number of names makes the column headings fit as well as the counts.
    for (const auto& [pair, count] : s.confusion) largest = std::max(largest, count);
    // A largest value of 999 needs 3 + 1 = 4, the minimum; 12345 widens every column to 6.
    const int width = std::max(4, static_cast<int>(std::to_string(largest).size()) + 1);
    // Six blanks stand over the row labels, which take four places for the number and two blanks.
    out += "      ";
    for (std::size_t k = 0; k < names.size(); ++k) out += FormatC("%*zu", width, k + 1);
    out += "\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
      out += FormatC("%4zu  ", i + 1);
      for (const std::string& top : names) {
        const std::int32_t n = Count(s, names[i], top);
        out += n == 0 ? FormatC("%*s", width, ".") : FormatC("%*d", width, n);
      }
      out += "\n";
    }
  }
  return out;
}

// The heading is not used. Each case takes twelve fields, so every branch below must write eleven
// commas before the reason, or the later columns shift.
std::string BatchCsv(const TBatchHeading&, const std::vector<TCaseResult>& results, const TBatchSummary& s) {
  std::string out =
      "case,row,refused,top,top_probability,correct,outcome,outcome_probability,outcome_rank,answered,"
      "reliable_after,reason\r\n";
  for (const TCaseResult& r : results) {
    out += CsvCell(r.name) + FormatC(",%d,", r.row) + (r.refused ? "1" : "0") + ",";
    if (r.refused) {
      // Three commas are already written; these eight leave top through reliable_after empty and
      // put the reason in the twelfth field.
      out += ",,,,,,,," + CsvCell(r.reason) + "\r\n";
      continue;
    }
    out += CsvCell(U(r.top)) + "," + P(r.topProbability) + "," + (r.hasTruth ? (r.trueRank == 1 ? "1" : "0") : "") + ",";
    if (r.hasTruth) {
      out += CsvCell(U(r.truth)) + "," + P(r.trueProbability) + "," + std::to_string(r.trueRank);
    } else {
      // Two commas, as in the branch above, keep answered in its column.
      out += ",,";
    }
    // An empty reliable_after means never reached or no true outcome, while 0 means reliable from
    // the start. The last comma leaves the reason empty.
    out += FormatC(",%d,", r.answered) + (r.hasTruth && r.reliableAfter >= 0 ? std::to_string(r.reliableAfter) : "") + ",\r\n";
  }
  // The totals are a line of their own layout, not a row of the table: a reader must set aside the
  // line starting with #. Means over no cases appear here as 0.
  out += FormatC("# cases %d, refused %d, with outcome %d, top1 %d, top3 %d, brier %.6f, log_loss %.6f, mean_answered %.4f, "
                 "reached_reliable %d, mean_to_reliable %.4f\r\n",
                 s.cases, s.refused, s.withTruth, s.top1, s.top3, s.brier, s.logLoss, s.meanAnswered, s.reachedReliable,
                 s.meanToReliable);
  return out;
}

std::string BatchHtml(const TBatchHeading& h, const std::vector<TCaseResult>& results, const TBatchSummary& s) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>Проверка базы знаний " +
      Html(h.baseName) +
      "</title>\n<style>\n"
      "body { font-family: sans-serif; margin: 1.5em; color: #222; }\n"
      "table { border-collapse: collapse; margin: 0.5em 0 1.5em; }\n"
      "th, td { border: 1px solid #bbb; padding: 0.25em 0.6em; text-align: left; vertical-align: top; }\n"
      "th { background: #eee; }\n"
      "td.n { text-align: right; font-variant-numeric: tabular-nums; }\n"
      "tr.wrong td { background: #fde8e8; }\n"
      "tr.refused td { background: #f2f2f2; color: #777; }\n"
      "td.hit { background: #e3f4e3; font-weight: bold; }\n"
      "td.miss { background: #fde8e8; font-weight: bold; }\n"
      "</style>\n</head>\n<body>\n";
  out += "<h1>Проверка базы знаний на случаях</h1>\n<p>База знаний: <b>" + Html(h.baseName) + "</b>" +
         FormatC(" (свидетельств: %d, исходов: %d)", h.evidences, h.outcomes) + "<br>Случаи: <b>" + Html(h.casesName) +
         "</b>" + FormatC(" (%d)", s.cases) + "<br>Свидетельства, которых нет в случае: " + Missing(h) +
         "; надёжный исход — от " + FormatC("%g", static_cast<double>(h.reliable)) + "</p>\n";

  out += "<h2>Итого</h2>\n<table>\n";
  // Adds both strings without escaping. The calls below pass fixed labels and formatted numbers;
  // text from a file would need Html first.
  const auto row = [&out](const std::string& what, const std::string& value) {
    out += "<tr><th>" + what + "</th><td class=\"n\">" + value + "</td></tr>\n";
  };
  row("Случаев", std::to_string(s.cases));
  row("Отвергнуто", std::to_string(s.refused));
  row("С истинным исходом", std::to_string(s.withTruth));
  row("Истинный исход первым", Share(s.top1, s.withTruth));
  row("Истинный исход среди первых трёх", Share(s.top3, s.withTruth));
  if (s.withTruth > 0) {
    row("Оценка Брайера (среднее (1 − p)² истинного исхода)", Number(s.brier));
    row("Логарифмическая потеря (среднее −ln p истинного исхода)", Number(s.logLoss));
  }
  row("Ответов в среднем", FormatC("%.2f", s.meanAnswered));
  row("Истинный исход стал надёжным", Share(s.reachedReliable, s.withTruth));
  if (s.reachedReliable > 0) row("Ответов до надёжного исхода в среднем", FormatC("%.2f", s.meanToReliable));
  out += "</table>\n";

  out += "<h2>Случаи</h2>\n<table>\n<tr><th>№</th><th>Случай</th><th>Строка</th><th>Лучший исход</th><th>p</th>"
         "<th>Истинный исход</th><th>p</th><th>Место</th><th>Ответов</th><th>Надёжен</th></tr>\n";
  for (std::size_t k = 0; k < results.size(); ++k) {
    const TCaseResult& r = results[k];
    if (r.refused) {
      // Three cells and one spanning seven make up the ten columns of the heading.
      out += "<tr class=\"refused\"><td class=\"n\">" + std::to_string(k + 1) + "</td><td>" + Html(r.name) +
             "</td><td class=\"n\">" + std::to_string(r.row) + "</td><td colspan=\"7\">отвергнут: " + Html(r.reason) +
             "</td></tr>\n";
      continue;
    }
    // A case is marked wrong only if its true outcome is known; without one, nothing can be said
    // of its top outcome.
    out += std::string("<tr") + (r.hasTruth && r.trueRank != 1 ? " class=\"wrong\"" : "") + "><td class=\"n\">" +
           std::to_string(k + 1) + "</td><td>" + Html(r.name) + "</td><td class=\"n\">" + std::to_string(r.row) +
           "</td><td>" + Html(U(r.top)) + "</td><td class=\"n\">" + P(r.topProbability) + "</td>";
    if (r.hasTruth) {
      out += "<td>" + Html(U(r.truth)) + "</td><td class=\"n\">" + P(r.trueProbability) + "</td><td class=\"n\">" +
             std::to_string(r.trueRank) + "</td>";
    } else {
      out += "<td>—</td><td></td><td></td>";
    }
    out += "<td class=\"n\">" + std::to_string(r.answered) + "</td><td>" + ReliableText(r) + "</td></tr>\n";
  }
  out += "</table>\n";

  const std::vector<std::string> names = ConfusedOutcomes(s);
  if (!names.empty()) {
    out += "<h2>Таблица ошибок</h2>\n<p>Строки — истинный исход, столбцы — лучший исход консультации.</p>\n"
           "<table>\n<tr><th></th>";
    // Columns show just the number to stay narrow; the row with the same number spells the name
    // out, and so does the tooltip.
    for (std::size_t k = 0; k < names.size(); ++k) out += "<th title=\"" + Html(U(names[k])) + "\">" + std::to_string(k + 1) + "</th>";
    out += "</tr>\n";
    for (std::size_t i = 0; i < names.size(); ++i) {
      out += "<tr><th>" + std::to_string(i + 1) + ". " + Html(U(names[i])) + "</th>";
      for (std::size_t j = 0; j < names.size(); ++j) {
        const std::int32_t n = Count(s, names[i], names[j]);
        // Zero cells stay plain even on the diagonal. Elsewhere the same index on both sides means
        // the top outcome was the true one.
        const char* look = n == 0 ? "n" : (i == j ? "n hit" : "n miss");
        out += std::string("<td class=\"") + look + "\">" + (n == 0 ? "" : std::to_string(n)) + "</td>";
      }
      out += "</tr>\n";
    }
    out += "</table>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace okb
