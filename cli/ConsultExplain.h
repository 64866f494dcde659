// The explanation commands of `okb consult` (:why, :how N, :whatif N) and the
// ledgers --explain prints at the end: the tables of the explanation module
// as plain UTF-8 text, the same figures the window shows.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "ConsultationSession.h"

namespace okb::cli {

// Whether name is one of the explanation commands.
bool IsExplainCommand(std::string_view name);

// Runs :why, :how N or :whatif N (N the outcome's row of :results, from 1)
// on the session as it stands, writing the table to out. Changes nothing of
// the session. False with a message (UTF-8) for a missing or wrong N.
bool RunExplainCommand(const TConsultationSession& session, std::string_view name, std::string_view rest,
                       std::ostream& out, std::string& message);

// The ledger of every outcome, in the result list's order.
void PrintLedgers(const TConsultationSession& session, std::ostream& out);

}  // namespace okb::cli
