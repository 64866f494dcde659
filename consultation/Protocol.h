// The consultation protocol: the lines of the text file the consultation
// program saves on the user's command, built from the session's state at that
// moment. Every line is Windows-1251; a file ends every line with CR LF.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "ConsultationSession.h"

namespace okb {

// The protocol's lines. dateTime fills the heading's "(%s)": the window
// formats the local date and time in the user's locale (and converts it to
// Windows-1251); okb uses ProtocolDateTime. descriptionLines are the
// description as shown: the window passes its memo's wrapped lines.
std::vector<std::string> BuildProtocol(const TConsultationSession& session,
                                       std::string_view dateTime,
                                       const std::vector<std::string>& descriptionLines);
// The same with the description lines as they are in the base.
std::vector<std::string> BuildProtocol(const TConsultationSession& session,
                                       std::string_view dateTime);

// The local date and time in the C conventions: "YYYY-MM-DD HH:MM:SS", the
// time left out when it is exactly midnight.
std::string ProtocolDateTime(std::time_t when);

// The lines joined, each followed by CR LF (the last one too).
std::string JoinLinesCrLf(const std::vector<std::string>& lines);

}  // namespace okb
