/*
 * Turns the results of a batch of consultations into plain text, CSV and an HTML page, and a
 * comparison of several question orders and stop rules into the same three forms. The functions
 * keep no state between calls: they read the results and summary handed to them and return a
 * finished string. Outcome names are looked up in Windows-1251, as the summary stores them, and
 * converted only when printed, after which each format applies its own escaping. The confusion
 * table and the plotted curves are worked out here, and both HTML reports draw their curves
 * through the same plot function.
 */
#include "BatchReport.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "CFormat.h"
#include "Cp1251.h"

namespace okb {

namespace {

// Five decimals are for reading in the text and HTML reports; the CSV rows use CsvP, which keeps
// the full float.
std::string P(float p) { return FormatC("%.5f", static_cast<double>(p)); }

// A zero whole gives a dash, so callers need no check before the division. The 100.0 comes first
// to make the arithmetic floating: 3 of 8 prints as 37.5 %, where integer division would give 0.
std::string Share(std::int32_t part, std::int32_t whole) {
  if (whole == 0) return "—";
  return FormatC("%d из %d (%.1f %%)", part, whole, 100.0 * part / whole);
}

// A negative reliableAfter means the true outcome never became reliable; 0 is a real value and
// prints as reached after 0 answers. Without a true outcome the field is not looked at.
std::string ReliableText(const TCaseResult& r) {
  if (!r.hasTruth) return "—";
  if (r.reliableAfter < 0) return "не достигнута";
  return FormatC("после %d", r.reliableAfter);
}

std::string Number(double value) { return FormatC("%.6f", value); }

// The outcomes the cases name (as true or as best), in the base's order,
// with how often each is named, as the true outcome and as the best one.
struct TOutcomeCounts {
  // Left empty while counting and filled in by ConfusedOutcomes once the outcome is met in the
  // base's list.
  std::string name;  // Windows-1251
  std::int32_t asTruth = 0;
  std::int32_t asTop = 0;
  std::int32_t hits = 0;  // both at once
};

// The two numbers differ only when the list was cut, which is how CappedNote knows that it has
// something to say.
struct TShownOutcomes {
  std::vector<TOutcomeCounts> shown;  // at most kShownOutcomes, the most named
  std::size_t occurring = 0;          // all the cases name
};

// Linear in the outcomes and the table's entries: a base of a million
// outcomes is reported at once.
TShownOutcomes ConfusedOutcomes(const TBatchSummary& s) {
  // The keys are views of the strings inside s.confusion, so the table copies no names; it must
  // not outlive s.
  std::unordered_map<std::string_view, TOutcomeCounts> counts;
  for (const auto& [pair, count] : s.confusion) {
    // Each entry counts once for its true outcome and once for its best one. A pair of equal names
    // adds to both and to hits: an entry (A, A) of 3 and an entry (A, B) of 2 give A asTruth 5,
    // asTop 3, hits 3, and B asTop 2.
    counts[pair.first].asTruth += count;
    counts[pair.second].asTop += count;
    if (pair.first == pair.second) counts[pair.first].hits += count;
  }
  TShownOutcomes result;
  // Walking the base's list rather than the hash table gives the rows a stable order. Names found
  // in no case are passed over.
  for (const std::string& name : s.outcomes) {
    const auto it = counts.find(name);
    if (it == counts.end()) continue;
    it->second.name = name;
    result.shown.push_back(it->second);
    // Erasing a name once it is taken keeps the list free of repeats even if the base names an
    // outcome twice; the row is copied out just before, as the iterator dies here.
    counts.erase(it);
  }
  // Taken before the cut below, so that the note can tell how many outcomes there were.
  result.occurring = result.shown.size();
  if (result.shown.size() > kShownOutcomes) {
    std::vector<TOutcomeCounts> most = result.shown;
    // Stable, so outcomes named equally often keep the base's order and the choice at the cut does
    // not vary between runs. The measure is both counts together: 3 times true and 2 times best
    // makes 5 and goes before 4 times true and never best.
    std::stable_sort(most.begin(), most.end(), [](const TOutcomeCounts& a, const TOutcomeCounts& b) {
      return a.asTruth + a.asTop > b.asTruth + b.asTop;
    });
    most.resize(kShownOutcomes);
    // The sorted copy only decides who stays. The rows are then picked again from the list in the
    // base's order, which the report shows; names are unique by now, so comparing them is enough.
    std::vector<TOutcomeCounts> kept;
    for (const TOutcomeCounts& o : result.shown) {
      for (const TOutcomeCounts& m : most) {
        if (m.name == o.name) {
          kept.push_back(o);
          break;
        }
      }
    }
    result.shown = std::move(kept);
  }
  return result;
}

// An empty string means nothing was cut, and callers test for that before adding the note.
std::string CappedNote(const TShownOutcomes& o) {
  if (o.occurring <= o.shown.size()) return {};
  return FormatC("Показаны %zu исходов из %zu, названных в случаях, — те, что названы чаще других.", o.shown.size(),
                 o.occurring);
}

// Serves both recall (hits over asTruth) and precision (hits over asTop). An outcome that was
// never best has no precision, which shows as a dash rather than 0: 3 of 4 gives 0.750, 0 of 0
// gives the dash.
std::string Ratio(std::int32_t part, std::int32_t whole) {
  return whole == 0 ? "—" : FormatC("%.3f", static_cast<double>(part) / whole);
}

// What the log loss does with a true outcome settled at 0.
std::string LogLossNote(const TBatchSummary& s) {
  // The floor is written out in this sentence, while BatchCsv prints kLogLossFloor itself: a
  // change of the constant has to be carried over here by hand.
  return FormatC("истинный исход с вероятностью 0 считается в ней как p = 10⁻¹⁵ (−ln p ≈ 34.5); таких случаев: %d",
                 s.settledAtZero);
}

// A pair that never occurred has no entry, hence the 0. The names must be given in Windows-1251,
// as the table holds them, not as converted by U.
std::int32_t Count(const TBatchSummary& s, const std::string& truth, const std::string& top) {
  const auto it = s.confusion.find({truth, top});
  return it == s.confusion.end() ? 0 : it->second;
}


std::string U(const std::string& cp1251) { return Cp1251ToUtf8(cp1251); }

// unknownByProbability matters only when missing evidences are answered at all; with
// missingUnknown off they are skipped and the last text applies whatever the other flag says.
std::string Missing(const TBatchHeading& h) {
  if (h.missingUnknown && h.unknownByProbability) {
    return "ответ 0.5, по методу вероятностей — не «не знаю»: он сдвигает исходы к средним их пересчётов по "
           "«да» и «нет»";
  }
  return h.missingUnknown ? "ответ «не знаю»" : "пропускаются (отключаются)";
}

// The length of the UTF-8 sequence at text[k], 0 when none begins there.
std::size_t SequenceLength(std::string_view text, std::size_t k) {
  // Plain char may be signed, and then bytes from 0x80 up would compare as negative; every test
  // below goes through this conversion.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(k);
  // The leading bits give the length: 110 means two bytes, 1110 three, 11110 four. For 0xD0,
  // shifting right by 5 gives 6, so 2. A continuation byte such as 0x85 fits no case and gives 0.
  const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  // A sequence cut off by the end of the text counts as none, which also keeps the loop below from
  // reading past the end.
  if (length == 0 || k + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(k + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// Covers only the one-byte controls. Those from U+0080 to U+009F take two bytes in UTF-8 and are
// recognised in ShownControls.
bool ControlByte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A cell a spreadsheet would run as a formula.
bool FormulaLike(std::string_view text) {
  // Only the first character decides, so a minus or an at sign further on leaves the cell alone.
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

}  // namespace

// Makes a name fit for one line of the text report: a line feed inside it comes out as \x0A and
// cannot start a line of its own. Valid characters other than controls are copied whole.
std::string ShownControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t k = 0; k < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    const std::size_t length = SequenceLength(text, k);
    // The zero length must be tested first: c then is no character of its own. Only one byte is
    // consumed, so that decoding picks up again at the very next one.
    if (length == 0 || (length == 1 && ControlByte(c))) {
      out += FormatC("\\x%02X", c);
      // c is unsigned, so the number passed on is 0 to 255 and two hexadecimal digits are enough.
      ++k;
    } else if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[k + 1]) < 0xA0) {
      out += FormatC("\\u%04X", static_cast<unsigned char>(text[k + 1]));
      k += 2;
    } else {
      out.append(text.substr(k, length));
      k += length;
    }
  }
  return out;
}

// The apostrophe is left as it is, so an attribute that takes this text must be put in double
// quotes, as the title attributes below are. Working byte by byte does not harm UTF-8, whose
// longer sequences contain no ASCII bytes.
std::string HtmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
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

// Quotes a cell only when it needs it. A comma gives "a,b"; an inner quote is doubled, so a"b
// becomes "a""b"; text like =1+1 becomes "'=1+1", the apostrophe making a spreadsheet take it as
// text. A name starting with a minus gets the apostrophe too.
std::string CsvCell(std::string_view text) {
  const bool formula = FormulaLike(text);
  bool quoted = formula;
  for (const char c : text) quoted = quoted || c == ',' || c == '"' || ControlByte(static_cast<unsigned char>(c));
  if (!quoted) return std::string(text);
  std::string out = formula ? "\"'" : "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

namespace {

// Lists the outcomes under numbers first and then uses those numbers as row and column heads, so
// long names do not stretch the table. Returns an empty string when no case contributed to the
// table, and BatchText then ends without it.
std::string ConfusionText(const TBatchSummary& s) {
  const TShownOutcomes o = ConfusedOutcomes(s);
  if (o.shown.empty()) return {};
  std::string out = "\nТаблица ошибок (строки — истинный исход, столбцы — лучший):\n";
  if (!CappedNote(o).empty()) out += CappedNote(o) + "\n";
  for (std::size_t k = 0; k < o.shown.size(); ++k) {
    const TOutcomeCounts& c = o.shown[k];
    out += FormatC("%4zu  ", k + 1) + ShownControls(U(c.name)) + "  (полнота " + Ratio(c.hits, c.asTruth) +
           ", точность " + Ratio(c.hits, c.asTop) + ")\n";
  }
  // Columns as wide as the largest count needs, and a blank more.
  std::int32_t largest = static_cast<std::int32_t>(o.shown.size());
  // Takes in the pairs of outcomes that were cut from the list as well, so the columns may be
  // wider than the shown counts need, never narrower. The starting value covers the column numbers
  // themselves.
  for (const auto& [pair, count] : s.confusion) largest = std::max(largest, count);
  // One more than the digits, so that neighbours keep a blank between them: a largest count of
  // 1234 gives width 5, while 12 would need 3 and gets the minimum of 4.
  const int width = std::max(4, static_cast<int>(std::to_string(largest).size()) + 1);
  // Six blanks, the width of the row number and its two blanks below; change one and the heads no
  // longer stand over their columns.
  out += "      ";
  for (std::size_t k = 0; k < o.shown.size(); ++k) out += FormatC("%*zu", width, k + 1);
  out += "\n";
  for (std::size_t i = 0; i < o.shown.size(); ++i) {
    out += FormatC("%4zu  ", i + 1);
    for (const TOutcomeCounts& top : o.shown) {
      const std::int32_t n = Count(s, o.shown[i].name, top.name);
      // Zeros are printed as dots so that the real errors stand out.
      out += n == 0 ? FormatC("%*s", width, ".") : FormatC("%*d", width, n);
    }
    out += "\n";
  }
  return out;
}

// The line about the rules, empty when every one is the default.
std::string RulesLine(const TBatchHeading& h) {
  if (h.stopRule == TStopRule::End && h.questionOrder == TQuestionOrder::Significance && h.settleOutcomes) return {};
  return "Порядок вопросов: " + QuestionOrderText(h.questionOrder) + "; завершать консультацию: " +
         StopRuleText(h.stopRule) + "; фиксировать исходы у 0 и 1: " + (h.settleOutcomes ? "да" : "нет");
}

// The share is of the cases actually consulted, so the refused ones are taken off. The mean is
// added only if some case was stopped, as there is nothing to average otherwise.
std::string StoppedLine(const TBatchHeading& h, const TBatchSummary& s) {
  if (h.stopRule == TStopRule::End) return {};
  std::string line = "Остановлено правилом: " + Share(s.stopped, s.cases - s.refused);
  if (s.stopped > 0) line += FormatC(", ответов до остановки в среднем: %.2f", s.meanToStop);
  return line;
}

}  // namespace

// Case names and refusal reasons are printed as UTF-8 already, while top, second and truth are
// Windows-1251 and must go through U before ShownControls, which would otherwise show their bytes
// as \x codes.
std::string BatchText(const TBatchHeading& h, const std::vector<TCaseResult>& results, const TBatchSummary& s) {
  std::string out = "База знаний: " + h.baseName + FormatC(" (свидетельств: %d, исходов: %d)\n", h.evidences, h.outcomes);
  out += "Случаи: " + h.casesName + FormatC(" (%d)\n", s.cases);
  out += "Свидетельства, которых нет в случае: " + Missing(h) + "; надёжный исход — от " +
         FormatC("%g", static_cast<double>(h.reliable)) + "\n";
  if (const std::string rules = RulesLine(h); !rules.empty()) out += rules + "\n";
  out += "\n";
  for (std::size_t k = 0; k < results.size(); ++k) {
    const TCaseResult& r = results[k];
    out += FormatC("%zu. ", k + 1) + ShownControls(r.name) + FormatC(" (строка %d)\n", r.row);
    // A refused case has no outcome to show, so the loop leaves before any of the result fields
    // are read.
    if (r.refused) {
      out += "   отвергнут: " + ShownControls(r.reason) + "\n";
      continue;
    }
    out += "   лучший исход: " + ShownControls(U(r.top)) + " " + P(r.topProbability);
    // Ranks start at 1, so rank 1 means that the best outcome was the true one. Without a true
    // outcome no verdict is printed.
    if (r.hasTruth) out += r.trueRank == 1 ? " — верно" : " — неверно";
    out += FormatC("; ответов: %d\n", r.answered);
    if (!r.second.empty()) out += "   второй: " + ShownControls(U(r.second)) + " " + P(r.secondProbability) + "\n";
    if (r.hasTruth) {
      out += "   истинный исход: " + ShownControls(U(r.truth)) + " " + P(r.trueProbability) + FormatC(", место %d", r.trueRank) +
             ", надёжен: " + ReliableText(r) + "\n";
    }
  }
  out += "\nИтого: случаев " + std::to_string(s.cases) + ", отвергнуто " + std::to_string(s.refused) +
         ", с истинным исходом " + std::to_string(s.withTruth) + "\n";
  out += "Истинный исход первым: " + Share(s.top1, s.withTruth) + "\n";
  out += "Истинный исход среди первых трёх: " + Share(s.top3, s.withTruth) + "\n";
  // The scores are means over the cases with a true outcome; with none of them there is no score,
  // and a printed 0 would look like a perfect one.
  if (s.withTruth > 0) {
    out += "Оценка Брайера (среднее (1 − p)² истинного исхода): " + Number(s.brier) + "\n";
    out += "Логарифмическая потеря (среднее −ln p истинного исхода): " + Number(s.logLoss) + "\n";
    out += "   (" + LogLossNote(s) + ")\n";
  }
  out += "Ответов в среднем: " + FormatC("%.2f", s.meanAnswered) + "\n";
  if (const std::string stopped = StoppedLine(h, s); !stopped.empty()) out += stopped + "\n";
  out += "Истинный исход стал надёжным: " + Share(s.reachedReliable, s.withTruth);
  if (s.reachedReliable > 0) out += FormatC(", в среднем после %.2f ответов", s.meanToReliable);
  out += "\n";
  out += ConfusionText(s);
  return out;
}

namespace {

// Enough digits for the probability to read back as the very float, so that
// the log loss and the Brier score can be rebuilt from the rows.
std::string CsvP(float p) { return FormatC("%.9g", static_cast<double>(p)); }

}  // namespace

// Every row has the twelve columns of the header, so a change to the header must be matched in
// both the refused and the ordinary branch. The totals follow as lines starting with #, which a
// program reading the table has to skip.
std::string BatchCsv(const TBatchHeading&, const std::vector<TCaseResult>& results, const TBatchSummary& s) {
  std::string out =
      "case,row,refused,top,top_probability,correct,outcome,outcome_probability,outcome_rank,answered,"
      "reliable_after,reason\r\n";
  for (const TCaseResult& r : results) {
    out += CsvCell(r.name) + FormatC(",%d,", r.row) + (r.refused ? "1" : "0") + ",";
    if (r.refused) {
      // Eight commas lead from the fourth column, top, to the twelfth, reason, leaving all the
      // result columns empty.
      out += ",,,,,,,," + CsvCell(r.reason) + "\r\n";
      continue;
    }
    // The correct column has three states: 1, 0, and empty when the case names no true outcome.
    // Empty must not be read as wrong.
    out += CsvCell(U(r.top)) + "," + CsvP(r.topProbability) + "," + (r.hasTruth ? (r.trueRank == 1 ? "1" : "0") : "") + ",";
    if (r.hasTruth) {
      out += CsvCell(U(r.truth)) + "," + CsvP(r.trueProbability) + "," + std::to_string(r.trueRank);
    } else {
      // Two commas for three empty columns; the comma that ends the third comes with the answered
      // count below.
      out += ",,";
    }
    // The last comma leaves the reason column empty. reliable_after is empty both when there is no
    // true outcome and when it never became reliable, so the negative marker does not reach the
    // file.
    out += FormatC(",%d,", r.answered) + (r.hasTruth && r.reliableAfter >= 0 ? std::to_string(r.reliableAfter) : "") + ",\r\n";
  }
  out += FormatC("# cases %d, refused %d, with outcome %d, top1 %d, top3 %d, brier %.6f, log_loss %.6f, mean_answered %.4f, "
                 "reached_reliable %d, mean_to_reliable %.4f\r\n",
                 s.cases, s.refused, s.withTruth, s.top1, s.top3, s.brier, s.logLoss, s.meanAnswered, s.reachedReliable,
                 s.meanToReliable);
  out += FormatC("# log_loss counts outcome_probability 0 as %g; such cases: %d\r\n", kLogLossFloor, s.settledAtZero);
  return out;
}

namespace {

// The per-outcome figures, then the confusion table, both of the outcomes
// the cases name: they come before the cases, which may run to thousands.
std::string OutcomesHtml(const TBatchSummary& s) {
  // The same selection as in ConfusionText, so both reports show the same outcomes under the same
  // numbers.
  const TShownOutcomes o = ConfusedOutcomes(s);
  if (o.shown.empty()) return {};
  std::string out = "<h2>По исходам</h2>\n<p>Полнота — доля случаев исхода, в которых он вышел лучшим; точность — доля "
                    "случаев, где он вышел лучшим, в которых он и был истинным.";
  if (!CappedNote(o).empty()) out += " " + CappedNote(o);
  out += "</p>\n<table>\n<tr><th>№</th><th>Исход</th><th>Истинный</th><th>Лучший</th><th>Верно</th><th>Полнота</th>"
         "<th>Точность</th></tr>\n";
  for (std::size_t k = 0; k < o.shown.size(); ++k) {
    const TOutcomeCounts& c = o.shown[k];
    out += "<tr><td class=\"n\">" + std::to_string(k + 1) + "</td><td>" + HtmlEscaped(U(c.name)) + "</td><td class=\"n\">" +
           std::to_string(c.asTruth) + "</td><td class=\"n\">" + std::to_string(c.asTop) + "</td><td class=\"n\">" +
           std::to_string(c.hits) + "</td><td class=\"n\">" + Ratio(c.hits, c.asTruth) + "</td><td class=\"n\">" +
           Ratio(c.hits, c.asTop) + "</td></tr>\n";
  }
  out += "</table>\n";
  out += "<h2>Таблица ошибок</h2>\n<p>Строки — истинный исход, столбцы — лучший исход консультации (номера — как в "
         "таблице «По исходам»).</p>\n<table>\n<tr><th></th>";
  for (std::size_t k = 0; k < o.shown.size(); ++k) {
    // The name is cut to 12 while still in Windows-1251, where a byte is a character; cutting
    // after the conversion could split one. The full name stays in the title attribute.
    out += "<th title=\"" + HtmlEscaped(U(o.shown[k].name)) + "\">" + std::to_string(k + 1) + ". " +
           HtmlEscaped(U(o.shown[k].name.substr(0, 12))) + "</th>";
  }
  out += "</tr>\n";
  for (std::size_t i = 0; i < o.shown.size(); ++i) {
    out += "<tr><th>" + std::to_string(i + 1) + ". " + HtmlEscaped(U(o.shown[i].name)) + "</th>";
    for (std::size_t j = 0; j < o.shown.size(); ++j) {
      const std::int32_t n = Count(s, o.shown[i].name, o.shown[j].name);
      // Comparing positions is enough to find the diagonal, because no name is listed twice. The
      // class names are those styled in BatchHtml.
      const char* look = n == 0 ? "n" : (i == j ? "n hit" : "n miss");
      out += std::string("<td class=\"") + look + "\">" + (n == 0 ? "" : std::to_string(n)) + "</td>";
    }
    out += "</tr>\n";
  }
  out += "</table>\n";
  return out;
}

}  // namespace

namespace {

// A report page up to its own styles: the title (HTML already) and the
// styles every report shares.
std::string PageHead(const std::string& title) {
  // The style element is left open for the caller to add its own rules; the caller must then close
  // it and the head, and open the body.
  return "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
         "</title>\n<style>\n"
         "body { font-family: sans-serif; margin: 1.5em; color: #222; }\n"
         "table { border-collapse: collapse; margin: 0.5em 0 1.5em; }\n"
         "th, td { border: 1px solid #bbb; padding: 0.25em 0.6em; text-align: left; vertical-align: top; }\n"
         "th { background: #eee; }\n";
}

}  // namespace

// Gives the same figures as BatchText, with the curve and the outcome tables placed ahead of the
// list of cases. Text from the base or the cases passes through HtmlEscaped, with U applied first
// to outcome names.
std::string BatchHtml(const TBatchHeading& h, const std::vector<TCaseResult>& results, const TBatchSummary& s) {
  std::string out = PageHead("Проверка базы знаний " + HtmlEscaped(h.baseName)) +
      "td.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }\n"
      "tr.wrong td { background: #fde8e8; }\n"
      "tr.refused td { background: #f2f2f2; color: #777; }\n"
      "td.hit { background: #e3f4e3; font-weight: bold; }\n"
      "td.miss { background: #fde8e8; font-weight: bold; }\n"
      "</style>\n</head>\n<body>\n";
  out += "<h1>Проверка базы знаний на случаях</h1>\n<p>База знаний: <b>" + HtmlEscaped(h.baseName) + "</b>" +
         FormatC(" (свидетельств: %d, исходов: %d)", h.evidences, h.outcomes) + "<br>Случаи: <b>" + HtmlEscaped(h.casesName) +
         "</b>" + FormatC(" (%d)", s.cases) + "<br>Свидетельства, которых нет в случае: " + Missing(h) +
         "; надёжный исход — от " + FormatC("%g", static_cast<double>(h.reliable));
  if (const std::string rules = RulesLine(h); !rules.empty()) out += "<br>" + HtmlEscaped(rules);
  out += "</p>\n";

  out += "<h2>Итого</h2>\n<table>\n";
  // Inserts both strings as they are, so what is passed must already be valid HTML.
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
    row("Логарифмическая потеря (среднее −ln p истинного исхода; " + LogLossNote(s) + ")", Number(s.logLoss));
  }
  row("Ответов в среднем", FormatC("%.2f", s.meanAnswered));
  if (h.stopRule != TStopRule::End) {
    row("Остановлено правилом", Share(s.stopped, s.cases - s.refused));
    if (s.stopped > 0) row("Ответов до остановки в среднем", FormatC("%.2f", s.meanToStop));
  }
  row("Истинный исход стал надёжным", Share(s.reachedReliable, s.withTruth));
  if (s.reachedReliable > 0) row("Ответов до надёжного исхода в среднем", FormatC("%.2f", s.meanToReliable));
  out += "</table>\n";
  // The curve is empty when no accepted case has a true outcome and a recorded course; the heading
  // is then left out together with the plot.
  if (const std::vector<double> curve = TopShareCurve(results); !curve.empty()) {
    out += "<h2>Истинный исход первым по числу ответов</h2>\n" +
           TopSharePlot({{QuestionOrderText(h.questionOrder), curve}});
  }

  out += OutcomesHtml(s);
  out += "<h2>Случаи</h2>\n<table>\n<tr><th>№</th><th>Случай</th><th>Строка</th><th>Лучший исход</th><th>p</th>"
         "<th>Второй</th><th>p</th><th>Истинный исход</th><th>p</th><th>Место</th><th>Ответов</th><th>Надёжен</th></tr>\n";
  for (std::size_t k = 0; k < results.size(); ++k) {
    const TCaseResult& r = results[k];
    // The refused row fills three cells and spans the other nine, which makes the twelve of the
    // header; adding a column means changing the span too.
    if (r.refused) {
      out += "<tr class=\"refused\"><td class=\"n\">" + std::to_string(k + 1) + "</td><td>" + HtmlEscaped(r.name) +
             "</td><td class=\"n\">" + std::to_string(r.row) + "</td><td colspan=\"9\">отвергнут: " + HtmlEscaped(r.reason) +
             "</td></tr>\n";
      continue;
    }
    // Only a known and missed true outcome colours the row; a case without one stays plain.
    out += std::string("<tr") + (r.hasTruth && r.trueRank != 1 ? " class=\"wrong\"" : "") + "><td class=\"n\">" +
           std::to_string(k + 1) + "</td><td>" + HtmlEscaped(r.name) + "</td><td class=\"n\">" + std::to_string(r.row) +
           "</td><td>" + HtmlEscaped(U(r.top)) + "</td><td class=\"n\">" + P(r.topProbability) + "</td>";
    if (!r.second.empty()) {
      out += "<td>" + HtmlEscaped(U(r.second)) + "</td><td class=\"n\">" + P(r.secondProbability) + "</td>";
    } else {
      // Two cells stand in for the second outcome and its probability, and three below for the
      // true outcome, its probability and its rank, to keep the later columns in place.
      out += "<td>—</td><td></td>";
    }
    if (r.hasTruth) {
      out += "<td>" + HtmlEscaped(U(r.truth)) + "</td><td class=\"n\">" + P(r.trueProbability) + "</td><td class=\"n\">" +
             std::to_string(r.trueRank) + "</td>";
    } else {
      out += "<td>—</td><td></td><td></td>";
    }
    out += "<td class=\"n\">" + FormatC("ответов %d из %d", r.answered, h.evidences) + "</td><td>" + ReliableText(r) +
           "</td></tr>\n";
  }
  out += "</table>\n";
  out += "</body>\n</html>\n";
  return out;
}


// These words are written to the comparison CSV, so renaming one changes the file format. End
// shares the final return, which also gives a result for a value outside the enumeration.
const char* StopRuleOption(TStopRule rule) {
  switch (rule) {
    case TStopRule::Decided: return "decided";
    case TStopRule::Reliable: return "reliable";
    case TStopRule::End: break;
  }
  return "end";
}

const char* QuestionOrderOption(TQuestionOrder order) {
  return order == TQuestionOrder::Information ? "information" : "significance";
}

std::string StopRuleText(TStopRule rule) {
  switch (rule) {
    case TStopRule::Decided: return "когда лидер определён";
    case TStopRule::Reliable: return "когда исход достоверен";
    case TStopRule::End: break;
  }
  return "когда вопросы кончатся";
}

std::string QuestionOrderText(TQuestionOrder order) {
  return order == TQuestionOrder::Information ? "по ожидаемой информации" : "по значимости";
}

// Point k is the share of cases whose true outcome is first after k answers. A case with a shorter
// course keeps its last state to the end, so the denominator is the same at every point. Courses
// {0, 1} and {0, 0, 1} add up to {0, 1, 2} and give {0, 0.5, 1}.
std::vector<double> TopShareCurve(const std::vector<TCaseResult>& results) {
  std::size_t longest = 0;
  std::size_t counted = 0;
  for (const TCaseResult& r : results) {
    if (r.refused || !r.hasTruth || r.topAfter.empty()) continue;
    longest = std::max(longest, r.topAfter.size());
    ++counted;
  }
  std::vector<double> curve;
  if (counted == 0) return curve;
  curve.assign(longest, 0.0);
  for (const TCaseResult& r : results) {
    if (r.refused || !r.hasTruth || r.topAfter.empty()) continue;
    // The subtraction is sound only because cases with an empty topAfter were passed over; both
    // loops must apply the same filter, or the sums and counted would disagree.
    for (std::size_t k = 0; k < longest; ++k) curve[k] += r.topAfter[std::min(k, r.topAfter.size() - 1)];
  }
  for (double& share : curve) share /= static_cast<double>(counted);
  return curve;
}

std::string TopSharePlot(const std::vector<std::pair<std::string, std::vector<double>>>& curves) {
  // Plot area and margins in SVG user units; the legend sits on the right.
  constexpr double kLeft = 56, kTop = 16, kWidth = 480, kHeight = 240, kLegend = 220;
  static const char* const kColours[] = {"#1f6fb4", "#d9541e", "#2b9e3a", "#8c4bb5", "#b58b00", "#555555"};
  // At least 1, as x divides by it: a curve with only its starting point would otherwise divide 0
  // by 0. A curve of n points spans n - 1 answers, and an empty one counts as 0 instead of
  // wrapping round.
  std::size_t answers = 1;
  for (const auto& [name, curve] : curves) answers = std::max(answers, curve.size() > 0 ? curve.size() - 1 : 0);
  const auto x = [&](double k) { return kLeft + kWidth * k / static_cast<double>(answers); };
  // SVG counts y downwards, so the share is turned over: 1 lies at 16, the top edge, 0.5 at 136
  // and 0 at 256.
  const auto y = [&](double share) { return kTop + kHeight * (1.0 - share); };
  std::string out = FormatC("<svg width=\"%.0f\" height=\"%.0f\" "
                            "viewBox=\"0 0 %.0f %.0f\" role=\"img\" font-family=\"sans-serif\" font-size=\"12\">\n",
                            kLeft + kWidth + kLegend, kTop + kHeight + 44, kLeft + kWidth + kLegend, kTop + kHeight + 44);
  out += "<title>Доля случаев с истинным исходом на первом месте после данного числа ответов</title>\n";
  for (int q = 0; q <= 4; ++q) {
    const double share = q / 4.0;
    out += FormatC("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>"
                   "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%d %%</text>\n",
                   kLeft, y(share), kLeft + kWidth, y(share), kLeft - 6, y(share) + 4, q * 25);
  }
  // Widens the spacing until at most eleven labels are left, going 1, 2, 3, 4, 5, 10, 20 and so
  // on. With 37 answers, steps 1, 2 and 3 give 37, 18 and 12, all over 10; step 4 gives 9, so the
  // labels run 0, 4, up to 36.
  std::size_t step = 1;
  while (answers / step > 10) step = step < 5 ? step + 1 : step * 2;
  for (std::size_t k = 0; k <= answers; k += step) {
    out += FormatC("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#999\"/>"
                   "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%zu</text>\n",
                   x(static_cast<double>(k)), kTop + kHeight, x(static_cast<double>(k)), kTop + kHeight + 4,
                   x(static_cast<double>(k)), kTop + kHeight + 18, k);
  }
  out += FormatC("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" stroke=\"#999\"/>\n", kLeft,
                 kTop, kWidth, kHeight);
  out += FormatC("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">Ответов дано</text>\n", kLeft + kWidth / 2,
                 kTop + kHeight + 36);
  for (std::size_t i = 0; i < curves.size(); ++i) {
    // After the sixth curve the colours start again from the first.
    const char* colour = kColours[i % (sizeof kColours / sizeof *kColours)];
    const std::vector<double>& curve = curves[i].second;
    out += std::string("<polyline fill=\"none\" stroke-width=\"2\" stroke=\"") + colour + "\" points=\"";
    for (std::size_t k = 0; k < curve.size(); ++k) {
      out += FormatC("%s%.1f,%.1f", k == 0 ? "" : " ", x(static_cast<double>(k)), y(curve[k]));
    }
    out += "\"><title>" + HtmlEscaped(curves[i].first) + "</title></polyline>\n";
    // One legend line per curve, 20 units apart, in the order given.
    const double ly = kTop + 14 + 20.0 * static_cast<double>(i);
    out += FormatC("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke-width=\"2\" stroke=\"%s\"/>",
                   kLeft + kWidth + 12, ly - 4, kLeft + kWidth + 36, ly - 4, colour);
    out += FormatC("<text x=\"%.1f\" y=\"%.1f\">", kLeft + kWidth + 42, ly) + HtmlEscaped(curves[i].first) + "</text>\n";
  }
  out += "</svg>\n";
  return out;
}

namespace {

// Pads UTF-8 text to width characters.
std::string Pad(const std::string& text, std::size_t width) {
  // Counts the bytes that are not UTF-8 continuations, that is, the characters. The dash takes
  // three bytes but one column, and padding by size would shift everything after it. Text that
  // fills the width still gets one blank, so that columns never run together.
  std::size_t characters = 0;
  for (const char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return characters >= width ? text + " " : text + std::string(width - characters, ' ');
}

std::string Percent(std::int32_t part, std::int32_t whole) {
  return whole == 0 ? "—" : FormatC("%.1f %%", 100.0 * part / whole);
}

// The answers of a row against those of the first (the full consultation in
// the seed's order).
std::string OfFull(const std::vector<TCompareRow>& rows, const TCompareRow& row) {
  // Needs at least one row; the callers use it only while looping over rows. The first row is the
  // measure for the others and so shows 100 %: with 10 answers there, a row of 6.5 shows 65 %. A
  // mean of 0 gives a dash.
  const double full = rows.front().summary.meanAnswered;
  return full > 0 ? FormatC("%.0f %%", 100.0 * row.summary.meanAnswered / full) : "—";
}

}  // namespace

std::string CompareText(const TBatchHeading& h, const std::vector<TCompareRow>& rows) {
  // The case count is taken from the first row for the whole report; with no rows it is 0 and only
  // the heading and column titles are printed.
  const std::int32_t cases = rows.empty() ? 0 : rows.front().summary.cases;
  std::string out = "База знаний: " + h.baseName + FormatC(" (свидетельств: %d, исходов: %d)\n", h.evidences, h.outcomes);
  out += "Случаи: " + h.casesName + FormatC(" (%d)\n", cases);
  out += "Свидетельства, которых нет в случае: " + Missing(h) + "; надёжный исход — от " +
         FormatC("%g", static_cast<double>(h.reliable)) + "; фиксировать исходы у 0 и 1: " +
         (h.settleOutcomes ? "да" : "нет") + "\n\n";
  // The widths here and in the loop below must be the same, column by column, for the titles to
  // stand over their figures.
  out += Pad("Порядок вопросов", 26) + Pad("Завершать консультацию", 25) + Pad("Первым", 9) + Pad("Среди трёх", 11) +
         Pad("Брайер", 10) + Pad("Лог. потеря", 12) + Pad("Ответов", 9) + "От полной\n";
  for (const TCompareRow& row : rows) {
    const TBatchSummary& s = row.summary;
    out += Pad(QuestionOrderText(row.questionOrder), 26) + Pad(StopRuleText(row.stopRule), 25) +
           Pad(Percent(s.top1, s.withTruth), 9) + Pad(Percent(s.top3, s.withTruth), 11) +
           Pad(s.withTruth > 0 ? FormatC("%.4f", s.brier) : "—", 10) +
           Pad(s.withTruth > 0 ? FormatC("%.4f", s.logLoss) : "—", 12) + Pad(FormatC("%.2f", s.meanAnswered), 9) +
           OfFull(rows, row) + "\n";
  }
  return out;
}

std::string CompareCsv(const std::vector<TCompareRow>& rows) {
  std::string out = "order,stop,cases,refused,with_outcome,top1,top3,brier,log_loss,mean_answered\r\n";
  for (const TCompareRow& row : rows) {
    const TBatchSummary& s = row.summary;
    // The option words hold neither commas nor quotes, so CsvCell is not needed. The scores are
    // written even when with_outcome is 0, where the text and HTML reports show a dash; a reader
    // should look at that column first.
    out += std::string(QuestionOrderOption(row.questionOrder)) + "," + StopRuleOption(row.stopRule) +
           FormatC(",%d,%d,%d,%d,%d,%.6f,%.6f,%.4f\r\n", s.cases, s.refused, s.withTruth, s.top1, s.top3, s.brier,
                   s.logLoss, s.meanAnswered);
  }
  return out;
}

std::string CompareHtml(const TBatchHeading& h, const std::vector<TCompareRow>& rows) {
  const std::int32_t cases = rows.empty() ? 0 : rows.front().summary.cases;
  std::string out = PageHead("Сравнение правил на базе " + HtmlEscaped(h.baseName)) +
      "td.n { text-align: right; font-variant-numeric: tabular-nums; }\n"
      "</style>\n</head>\n<body>\n";
  out += "<h1>Сравнение порядков вопросов и правил остановки</h1>\n<p>База знаний: <b>" + HtmlEscaped(h.baseName) + "</b>" +
         FormatC(" (свидетельств: %d, исходов: %d)", h.evidences, h.outcomes) + "<br>Случаи: <b>" + HtmlEscaped(h.casesName) +
         "</b>" + FormatC(" (%d)", cases) + "<br>Свидетельства, которых нет в случае: " + HtmlEscaped(Missing(h)) +
         "; фиксировать исходы у 0 и 1: " + (h.settleOutcomes ? "да" : "нет") + "</p>\n";
  out += "<table>\n<tr><th>Порядок вопросов</th><th>Завершать консультацию</th><th>Первым</th><th>Среди трёх</th>"
         "<th>Брайер</th><th>Лог. потеря</th><th>Ответов</th><th>От полной</th></tr>\n";
  for (const TCompareRow& row : rows) {
    const TBatchSummary& s = row.summary;
    out += "<tr><td>" + QuestionOrderText(row.questionOrder) + "</td><td>" + StopRuleText(row.stopRule) +
           "</td><td class=\"n\">" + Percent(s.top1, s.withTruth) + "</td><td class=\"n\">" +
           Percent(s.top3, s.withTruth) + "</td><td class=\"n\">" +
           (s.withTruth > 0 ? FormatC("%.4f", s.brier) : "—") + "</td><td class=\"n\">" +
           (s.withTruth > 0 ? FormatC("%.4f", s.logLoss) : "—") + "</td><td class=\"n\">" +
           FormatC("%.2f", s.meanAnswered) + "</td><td class=\"n\">" + OfFull(rows, row) + "</td></tr>\n";
  }
  out += "</table>\n";
  // One curve for each question order, taken from rows that ran to the end of the questions. A
  // consultation stopped early would be drawn with its last state carried on, which says nothing
  // of how the order does over the later answers.
  std::vector<std::pair<std::string, std::vector<double>>> curves;
  for (const TCompareRow& row : rows) {
    if (row.stopRule != TStopRule::End) continue;
    std::vector<double> curve = TopShareCurve(row.results);
    if (!curve.empty()) curves.emplace_back(QuestionOrderText(row.questionOrder), std::move(curve));
  }
  if (!curves.empty()) {
    out += "<h2>Истинный исход первым по числу ответов</h2>\n<p>Полные консультации, по линии на порядок "
           "вопросов: доля случаев, где истинный исход первый после данного числа ответов.</p>\n" +
           TopSharePlot(curves);
  }
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace okb
