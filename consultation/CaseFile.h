// Case files: consultations kept as rows of a CSV table (RFC 4180), one case
// per row, so that a consultation can be reopened and a knowledge base run on
// many known cases. UTF-8 text; a file saved by a spreadsheet is read too (";"
// or a tab as separator, Windows-1251 when the bytes are not UTF-8, a BOM).
//
//   # base: car.okb sha256:<64 hex digits>       (optional comment lines)
//   # scale: -5,5
//   case,№3,№0,№5,off,method,outcome
//   Слабый аккумулятор,5,4,-3,7 9,cf,Разряжен аккумулятор
//
// Columns: "case" first (the case's name), then any of: an evidence by its
// number in the base ("№12" or "12"), "outcome" (the true outcome's name),
// "method" ("p" or "cf" for the whole row, or one of them per answered cell in
// column order), "off" (numbers of switched-off evidences). A cell holds an
// answer as the user would type it on that method (a decimal comma reads as
// a point); an empty cell is no answer. Evidence columns stand in the order
// the answers were given. Qt-free; texts here are UTF-8 unless named cp1251.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Preferences.h"

namespace okb {

enum class TCaseMethod : std::uint8_t { Unset, Probability, Certainty };

struct TCaseAnswer {
  std::int32_t evidence = 0;  // the evidence's number in the base
  std::string text;           // a number as the answer field reads it
  TCaseMethod method = TCaseMethod::Unset;
  std::int32_t column = 0;    // the cell's column, from 1
};

struct TCase {
  std::string name;
  std::int32_t row = 0;  // the file's line on which the case's row begins
  std::vector<TCaseAnswer> answers;  // in column order
  std::vector<std::int32_t> off;
  std::int32_t offColumn = 0;
  std::string outcome;  // empty: no true outcome given
  std::int32_t outcomeColumn = 0;
};

struct TCaseFile {
  std::vector<TCase> cases;
  // From a "# base:" comment line; empty when the file has none.
  std::string baseName;
  std::string baseDigest;  // 64 lower-case hex digits
  std::int32_t baseRow = 0;
  // From a "# scale: NO,YES" comment line: the certainty scale the answers
  // given as coefficients were typed on.
  bool hasScale = false;
  float scaleNo = 0.0f;
  float scaleYes = 0.0f;
  std::int32_t scaleRow = 0;
};

// What a reading of cases (or a check of them against a base) came to. The
// reason is the programs' message unchanged; the code lets a caller tell the
// kinds apart without reading the words.
enum class TCaseCode : std::uint8_t {
  kOk,
  kCancelled,   // the progress callback stopped the reading: nothing to report
  kUnreadable,  // the file cannot be opened or read: the system's reason
  kTooLarge,    // over kCaseFileLimit, a line over kCaseLineLimit, cases over the memory bound
  kNoMemory,    // memory ran out within those bounds
  kEmpty,       // no header, or no case after it
  kMalformed,   // the table: quoting, the header, a "# base:" or "# scale:" line, a cell
  kMismatch,    // the cases do not fit the base or what is asked of them
};

// The name of a code, "kMalformed", for logs and tests.
const char* CaseCodeName(TCaseCode code);

// A reading's result, of the same shape as a load's (TResult): the code,
// where (line 0: the file as a whole; column 0: the row as a whole) and the
// reason in words.
struct TCaseFileResult {
  TCaseCode code = TCaseCode::kOk;
  std::int32_t line = 0;
  std::int32_t column = 0;
  std::string reason;
  bool Ok() const { return code == TCaseCode::kOk; }
  bool Cancelled() const { return code == TCaseCode::kCancelled; }
  // "строка R, столбец C: reason" (the parts that are 0 left out).
  std::string Text() const;
};

// A fault of code at line and column.
TCaseFileResult CaseFault(TCaseCode code, std::int32_t line, std::int32_t column, std::string reason);

// Longest physical line and largest file a reader takes.
constexpr std::size_t kCaseLineLimit = 10u << 20;
constexpr std::size_t kCaseFileLimit = 256u << 20;
// Most memory the cases read may take (the TCase records with their texts
// and answers); a file of more cases is refused with a message instead of
// taking the machine's memory.
constexpr std::size_t kCaseMemoryLimit = 512u << 20;

// Told how far a reading has come: done of total units (bytes read, then
// bytes parsed). Returning false stops the reading with kCancelled.
using TCaseProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Parses the bytes of a case file: kOk, or the first fault with file left as
// it was. A lack of memory is a fault too.
TCaseFileResult ParseCaseFile(std::string_view bytes, TCaseFile& file, const TCaseProgress& progress = {},
                          std::size_t memoryLimit = kCaseMemoryLimit);
// Reads and parses the file at path (a name in the system's encoding), never
// holding more than kCaseFileLimit bytes nor a line over kCaseLineLimit, nor
// cases over kCaseMemoryLimit.
TCaseFileResult ReadCaseFile(const std::string& path, TCaseFile& file, const TCaseProgress& progress = {});

// The memory a case takes in a TCaseFile, as the reader counts it against
// kCaseMemoryLimit.
std::size_t CaseMemory(const TCase& c);

// The SHA-256 of a file's bytes as 64 lower-case hex digits; empty, with
// errorNumber set, when it cannot be read.
std::string FileDigest(const std::string& path, int* errorNumber = nullptr);

// The text of a cell that, typed into the answer field by the method given,
// gives back exactly the answer (0..1) a consultation step holds.
std::string AnswerCellText(float answer, bool asCertainty, const TPreferences& preferences);

// The answer (0..1) a typed value gives on the certainty scale in force, as
// the answer field converts it.
float CertaintyAnswer(float value, const TPreferences& preferences);

// A case file of the cases given: the comment line "# base:" when baseName is
// not empty, a header of the evidence columns in the order of the first
// case's answers followed by those of the others not seen yet, then the
// columns "off", "method" and "outcome". Comma-separated, CR LF line ends.
// With scale, also the line "# scale:" of its responseNo and responseYes.
std::string WriteCaseFile(const std::vector<TCase>& cases, const std::string& baseName,
                          const std::string& baseDigest, const TPreferences* scale = nullptr);

}  // namespace okb
