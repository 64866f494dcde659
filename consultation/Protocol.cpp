/*
 * Builds the protocol as a flat list of lines in a fixed order: heading, base and description,
 * state of the consultation, processed evidences, results. The session is only read, and its rows
 * are copied as it gives them. Line ends are added separately by JoinLinesCrLf, so the list itself
 * holds none of its own.
 */
#include "Protocol.h"

#include "CFormat.h"

namespace okb {

namespace {

const std::string& Rule() { return OKB_TEXT("-----------------------"); }

}  // namespace

std::vector<std::string> BuildProtocol(const TConsultationSession& session,
                                       std::string_view dateTime,
                                       const std::vector<std::string>& descriptionLines) {
  std::vector<std::string> lines;
  lines.push_back(OKB_TEXT("Протокол консультации с Ostrel"));
  lines.push_back("(" + std::string(dateTime) + ")");
  lines.emplace_back();
  lines.push_back(Rule());
  lines.push_back(OKB_TEXT("База знаний:"));
  lines.push_back(session.KnowledgeBaseLabel());
  lines.emplace_back();
  // An empty description leaves two blank lines here, one from each side.
  lines.insert(lines.end(), descriptionLines.begin(), descriptionLines.end());
  lines.emplace_back();
  lines.push_back(Rule());
  // A consultation not yet started gets neither a state line nor the blank after it.
  if (session.ConsultationStarted()) {
    // Tested before the stop reason, so a running consultation is reported as unfinished whatever
    // that reason holds.
    if (session.ConsultationActive()) {
      lines.push_back(OKB_TEXT("Консультация не была завершена"));
    } else if (session.StopReason() == TStopReason::Decided) {
      lines.push_back(OKB_TEXT("Консультация завершена: лидер определён"));
    } else if (session.StopReason() == TStopReason::Reliable) {
      lines.push_back(OKB_TEXT("Консультация завершена: исход достоверен"));
    } else {
      lines.push_back(OKB_TEXT("Консультация завершена"));
    }
    lines.emplace_back();
  }
  const std::vector<std::string>& processed = session.ProcessedRows();
  if (!processed.empty()) {
    lines.push_back(OKB_TEXT("Обработанные свидетельства:"));
    lines.insert(lines.end(), processed.begin(), processed.end());
  } else {
    // Stands in for both the heading and the list.
    lines.push_back(OKB_TEXT("Ни одно свидетельство не было обработано"));
  }
  lines.emplace_back();
  lines.push_back(Rule());
  lines.push_back(OKB_TEXT("Результат консультации:"));
  const std::vector<std::string>& results = session.ResultRows();
  lines.insert(lines.end(), results.begin(), results.end());
  return lines;
}

std::vector<std::string> BuildProtocol(const TConsultationSession& session,
                                       std::string_view dateTime) {
  return BuildProtocol(session, dateTime, session.DescriptionLines());
}

std::string ProtocolDateTime(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  // Only an exact 00:00:00 drops the time; one second later it is printed in full.
  if (local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0) {
    return FormatC("%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  }
  // tm_year counts from 1900 and tm_mon from 0, hence the additions.
  return FormatC("%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

// An empty line becomes a bare CR LF, and an empty list gives an empty string.
std::string JoinLinesCrLf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

}  // namespace okb
