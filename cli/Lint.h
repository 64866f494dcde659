// okb lint: the check of okb check, then the warnings about a base that
// loads; and the notice both commands give for a text written in UTF-8.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

class TOstrel;

namespace okb::cli {

extern const char kLintHelp[];

// The text engine's file object holds after a load that read it (plain or
// protected), from its first byte; false when it cannot be had again.
bool ReadLoadedText(TOstrel& engine, std::string& text);

// When the loaded text is UTF-8 rather than Windows-1251, prints the notice
// to err and returns true; then no fault of the garbled text is reported.
bool ReportUtf8Text(TOstrel& engine, const std::string& file, std::ostream& err);

// The same notice for a text at hand (the whole text of a base).
bool ReportUtf8Bytes(std::string_view text, const std::string& file, std::ostream& err);

// The same notice from the texts a loaded base holds (its description,
// evidences and outcome names), for the commands that go on with the base.
bool ReportUtf8Names(const TOstrel& engine, const std::string& file, std::ostream& err);

// How many warnings of one kind are printed before the rest are counted in
// a note: a generated base can give a hundred thousand of one kind.
constexpr std::size_t kWarningsShownPerKind = 10;

struct TLintPrinting {
  bool all = false;           // every warning, none counted in a note
  bool namedSummary = false;  // the closing line begins with the file (several files)
};

// Prints the warnings of the loaded base, one per line as
// "FILE:LINE:COLUMN: text", at most kWarningsShownPerKind of a kind unless
// printing.all, a note for each kind with more, then their number; the exit
// status (0 also with warnings).
int PrintWarnings(TOstrel& engine, const std::string& file, std::ostream& out, std::ostream& err,
                  const TLintPrinting& printing = {});

}  // namespace okb::cli
