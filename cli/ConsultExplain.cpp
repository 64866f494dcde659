/*
 * Prints the tables that explain a consultation as UTF-8 text. RunExplainCommand chooses the table
 * by the command's name, and for a command about one outcome first looks its row up in the
 * session's current result list. PrintLedgers builds the same ledger as :how for every outcome in
 * that list.
 */
#include "ConsultExplain.h"

#include <charconv>
#include <ostream>

#include "Cp1251.h"
#include "Explanation.h"

namespace okb::cli {

namespace {

void Print(const TExplanationTable& table, std::ostream& out) {
  for (const std::string& line : TableLines(table)) out << Cp1251ToUtf8(line) << '\n';
}

// The outcome at row text of :results (from 1), or none.
const THypotheses* OutcomeAtRow(const TConsultationSession& session, std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  long row = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), row);
  const auto& items = session.ResultList().items;
  // "2x" leaves end short of the text and is refused. Row 0 and negative rows are turned away
  // before the cast to size_t, which would make a negative one huge. With three results, "3" gives
  // items[2].
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || row < 1 ||
      static_cast<std::size_t>(row) > items.size()) {
    return nullptr;
  }
  return items[static_cast<std::size_t>(row - 1)];
}

}  // namespace

bool IsExplainCommand(std::string_view name) { return name == ":why" || name == ":how" || name == ":whatif"; }

bool RunExplainCommand(const TConsultationSession& session, std::string_view name, std::string_view rest,
                       std::ostream& out, std::string& message) {
  if (name == ":why") {
    Print(WhyTable(session), out);
    return true;
  }
  const THypotheses* outcome = OutcomeAtRow(session, rest);
  if (outcome == nullptr) {
    message = "Команде " + std::string(name) + " нужен номер строки результата (от 1 до " +
              std::to_string(session.ResultList().items.size()) + ", как в :results)";
    return false;
  }
  // A name other than :why and :how ends up as the what-if table, so callers must ask
  // IsExplainCommand first.
  Print(name == ":how" ? LedgerTable(session, *outcome) : WhatIfTable(session, *outcome), out);
  return true;
}

void PrintLedgers(const TConsultationSession& session, std::ostream& out) {
  for (const THypotheses* outcome : session.ResultList().items) {
    out << '\n';
    Print(LedgerTable(session, *outcome), out);
  }
}

}  // namespace okb::cli
