// A small CSV reader of our own: the packaged C++ CSV libraries either read
// whole lines without a bound, stop at the first quoted line break, or cannot
// name the row and column of a fault; a case file needs all three, and the
// grammar (RFC 4180 with a chosen separator) is a page of code.
#include "CaseFile.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>

#include "CFormat.h"
#include "Cp1251.h"
#include "FileReasons.h"
#include "NumberParsers.h"

namespace okb {

namespace {

// ParseHeader and ParseRow strip this prefix before reading a number, so "№12" and "12" name the
// same evidence.
constexpr std::string_view kNumberSign = "\xE2\x84\x96";  // "№" in UTF-8

// Shortens a text taken from the file for use in a fault message: up to 40 bytes are kept. When
// the text is cut, the last multi-byte character goes whole, complete or not: 50 Cyrillic letters
// (100 bytes) are cut to 40 bytes, then to 38, which shows 19 letters and an ellipsis.
std::string Quoted(std::string_view text) {
  constexpr std::size_t kShown = 40;
  std::string shown(text.substr(0, kShown));
  // Do not cut a UTF-8 character in two.
  while (!shown.empty() && shown.size() < text.size() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80) {
    shown.pop_back();
  }
  // The loop above has removed the continuation bytes; their lead byte, left alone, would be
  // invalid UTF-8 in the message.
  if (!shown.empty() && shown.size() < text.size() && static_cast<unsigned char>(shown.back()) >= 0xC0) shown.pop_back();
  if (shown.size() < text.size()) shown += "…";
  return "«" + shown + "»";
}

// Strips blanks and tabs but leaves line breaks, which ParseCases relies on when it looks for a
// file of nothing but empty lines. The result is a view into the argument's text, so that text
// must outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Lowers ASCII letters alone and independently of the locale; bytes from 0x80 up pass unchanged,
// so UTF-8 text stays valid.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Decides in ParseCases whether the file is taken as UTF-8 or as Windows-1251, so it is strict:
// truncated sequences, overlong forms, surrogates and codes above 0x10FFFF are all refused. An
// empty text is valid.
bool ValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    // The smallest code that needs this many bytes; a lower decoded code is an overlong form, as
    // 0xC0 0x80 is for zero.
    char32_t min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      n = 1;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      min = 0x10000;
    } else {
      return false;
    }
    // The sequence's last byte would be at i + n, so this keeps the reads below inside the text.
    if (i + n >= s.size()) return false;
    // The mask keeps the lead byte's payload: 5, 4 or 3 bits for n = 1, 2 or 3. For "№" (E2 84 96)
    // the code goes 0x2, then 0x84, then 0x2116.
    char32_t code = c & (0x3F >> n);
    for (std::size_t k = 1; k <= n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      code = (code << 6) | (t & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// A whole decimal number, as a case's cell must hold: blanks around it
// allowed, a decimal comma read as a point. The normalized text, or empty.
std::string NumberText(std::string_view cell) {
  std::string text(Trim(cell));
  for (char& c : text) {
    if (c == ',') c = '.';
  }
  // The sign is set aside because std::from_chars refuses a leading plus. The returned text still
  // carries it, so whoever parses that text must deal with the plus again, as ParseScaleComment
  // does.
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // Requiring a digit or a point first keeps out "inf" and "nan", which std::from_chars would
  // accept, and a second sign as in "+-5".
  if (digits.empty() || !((digits.front() >= '0' && digits.front() <= '9') || digits.front() == '.')) return {};
  double value = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The whole text must be consumed: "1,5" becomes "1.5" and passes, while "1,234.5" becomes
  // "1.234.5", stops at the second point and is refused. A number outside a double's range, such
  // as 1e999, is refused too.
  if (ec != std::errc() || ptr != digits.data() + digits.size() || !std::isfinite(value)) return {};
  return text;
}

// Reads an unsigned decimal number. The limit of nine digits keeps the largest, 999999999, within
// 32 bits. Signs, blanks and an empty text are refused; leading zeros are accepted, so "012" gives
// 12.
bool ParseCount(std::string_view s, std::int32_t& value) {
  if (s.empty() || s.size() > 9) return false;
  for (const char c : s) {
    if (c < '0' || c > '9') return false;
  }
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && ptr == s.data() + s.size();
}

// One cell as read: quotes are resolved, but blanks around the text are kept for the parsers to
// trim. Columns count from 1, as fault messages show them.
struct TCell {
  std::string text;
  std::int32_t column = 0;
};

// The row is the physical line on which the record begins; a quoted cell may carry the record over
// several lines.
struct TRecord {
  std::int32_t row = 0;
  std::vector<TCell> cells;
};

// Records of RFC 4180 with a given separator; comment lines ("#" first) and
// empty lines between records are handed out apart.
class TCsvReader {
 public:
  explicit TCsvReader(std::string_view text) : text_(text) {}

  enum class TItem { Record, Comment, End, Fault };

  // Hands out the next item and moves past it. The separator comes with each call because
  // ParseCases learns it only on reaching the header. Comment fills comment, Record fills record,
  // and Fault fills fault; a record left half filled by a fault must not be used.
  TItem Next(char separator, TRecord& record, std::string& comment, TCaseFileResult& fault) {
    for (;;) {
      if (pos_ >= text_.size()) return TItem::End;
      const char c = text_[pos_];
      if (c == '\r' || c == '\n') {
        SkipLineEnd();
        continue;
      }
      // The sign is looked for only where a record would start. A first cell that really begins
      // with "#" must therefore be quoted, as CsvCell does when writing.
      if (c == '#') {
        const std::size_t end = text_.find_first_of("\r\n", pos_);
        comment.assign(text_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_));
        pos_ = end == std::string_view::npos ? text_.size() : end;
        // Taken before the line end is skipped, since that moves line_ to the next line.
        commentRow_ = line_;
        if (pos_ < text_.size()) SkipLineEnd();
        return TItem::Comment;
      }
      break;
    }
    record.row = line_;
    record.cells.clear();
    std::int32_t column = 1;
    for (;;) {
      TCell cell;
      cell.column = column;
      if (pos_ < text_.size() && text_[pos_] == '"') {
        // An unclosed quote swallows the rest of the file, so the fault names the line where the
        // quote opened instead of the last line.
        const std::int32_t startRow = line_;
        ++pos_;
        for (;;) {
          if (pos_ >= text_.size()) {
            fault = CaseFault(TCaseCode::kMalformed, startRow, column, "кавычка не закрыта до конца файла");
            return TItem::Fault;
          }
          const char ch = text_[pos_];
          if (ch == '"') {
            // A doubled quote inside a quoted cell stands for one quote; a single one closes the
            // cell.
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
              cell.text += '"';
              pos_ += 2;
              continue;
            }
            ++pos_;
            break;
          }
          // Line breaks inside quotes belong to the cell but still count as physical lines, so
          // that later faults name the right row. A "\r\n" pair counts once, by its "\n".
          if (ch == '\n') ++line_;
          cell.text += ch;
          ++pos_;
        }
        if (pos_ < text_.size() && text_[pos_] != separator && text_[pos_] != '\r' && text_[pos_] != '\n') {
          fault = CaseFault(TCaseCode::kMalformed, line_, column,
                            "после закрывающей кавычки должен стоять разделитель или конец строки");
          return TItem::Fault;
        }
      } else {
        // In a cell that does not begin with a quote, any quotes further on are ordinary
        // characters.
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != separator && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
        cell.text.assign(text_.substr(start, pos_ - start));
      }
      record.cells.push_back(std::move(cell));
      // A separator promises another cell even at the end of the line or the file: "a,b," gives
      // three cells, the last one empty.
      if (pos_ < text_.size() && text_[pos_] == separator) {
        ++pos_;
        ++column;
        continue;
      }
      if (pos_ < text_.size()) SkipLineEnd();
      return TItem::Record;
    }
  }

  // Meaningful after Next has returned a comment.
  std::int32_t CommentRow() const { return commentRow_; }
  std::size_t Position() const { return pos_; }
  std::int32_t Line() const { return line_; }

 private:
  // Must be called with pos_ on a line-end character. "\r\n", a lone "\n" and a lone "\r" each
  // count as one line end.
  void SkipLineEnd() {
    if (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
  }

  // A view: the text given to the constructor must outlive the reader.
  std::string_view text_;
  std::size_t pos_ = 0;
  std::int32_t line_ = 1;
  std::int32_t commentRow_ = 0;
};

// The separator of a header that begins with "case": the character after it.
bool HeaderSeparator(std::string_view text, std::size_t at, char& separator) {
  std::string_view rest = text.substr(at);
  bool quoted = false;
  if (!rest.empty() && rest.front() == '"') {
    quoted = true;
    rest.remove_prefix(1);
  }
  if (rest.size() < 4 || Lower(rest.substr(0, 4)) != "case") return false;
  rest.remove_prefix(4);
  if (quoted) {
    if (rest.empty() || rest.front() != '"') return false;
    rest.remove_prefix(1);
  }
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  // A header of one column shows no separator, so a comma is assumed.
  if (rest.empty() || rest.front() == '\r' || rest.front() == '\n') {
    separator = ',';
    return true;
  }
  if (rest.front() == ',' || rest.front() == ';' || rest.front() == '\t') {
    separator = rest.front();
    return true;
  }
  return false;
}

// Splits at runs of separators, so no empty words arise: "1, 2;;3" split at blanks, commas and
// semicolons gives three words. The words are views into s.
std::vector<std::string_view> Words(std::string_view s, std::string_view separators) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t start = s.find_first_not_of(separators, i);
    if (start == std::string_view::npos) break;
    const std::size_t end = s.find_first_of(separators, start);
    words.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    i = end == std::string_view::npos ? s.size() : end;
  }
  return words;
}

// Reads the two ends of the certainty scale, the "no" end first. The comma separates words here,
// so "-5,5" is -5 and 5, while decimal commas, as in "-0,5;0,5", give four words and are refused.
// The ends may run downwards, as in "5,-5".
bool ParseScaleComment(std::string_view rest, std::int32_t row, TCaseFile& file, TCaseFileResult& fault) {
  const std::vector<std::string_view> ends = Words(rest, " \t,;");
  double no = 0;
  double yes = 0;
  const auto number = [](std::string_view word, double& value) {
    const std::string text = NumberText(word);
    if (text.empty()) return false;
    // NumberText has already checked the text as a number; only a leading plus has to be stepped
    // over for std::from_chars.
    std::from_chars(text.data() + (text.front() == '+' ? 1 : 0), text.data() + text.size(), value);
    // The bound lies just under the largest float, so the casts to float below stay finite.
    return std::fabs(value) <= 3.4e38;
  };
  // Ends that differ only below a float's precision would be written back as
  // one number twice, which this very check then refuses.
  if (ends.size() != 2 || !number(ends[0], no) || !number(ends[1], yes) ||
      static_cast<float>(no) == static_cast<float>(yes)) {
    fault = CaseFault(TCaseCode::kMalformed, row, 0,
                      "строка «# scale:» должна назвать два разных конца шкалы, например «# scale: -5,5»");
    return false;
  }
  file.hasScale = true;
  file.scaleNo = static_cast<float>(no);
  file.scaleYes = static_cast<float>(yes);
  file.scaleRow = row;
  return true;
}

// Interprets a comment found above the header; the text must still begin with its "#". A "scale:"
// line goes to ParseScaleComment, a "base:" line gives a name and a digest, and any other comment
// succeeds without effect. False means that fault is filled.
bool ParseBaseComment(std::string_view comment, std::int32_t row, TCaseFile& file, TCaseFileResult& fault) {
  std::string_view rest = Trim(comment.substr(1));
  if (Lower(rest.substr(0, 6)) == "scale:") return ParseScaleComment(Trim(rest.substr(6)), row, file, fault);
  if (Lower(rest.substr(0, 5)) != "base:") return true;  // another comment
  rest = Trim(rest.substr(5));
  // The last occurrence counts, so a base name may itself contain "sha256:". The word must follow
  // a blank or stand first, which leaves the name empty.
  const std::size_t at = rest.rfind("sha256:");
  if (at == std::string_view::npos || (at > 0 && rest[at - 1] != ' ')) {
    fault = CaseFault(TCaseCode::kMalformed, row, 0, "в строке «# base:» нет контрольной суммы «sha256:»");
    return false;
  }
  // The digest is lowered to the form FileDigest produces, so that the two can be compared as
  // plain strings.
  const std::string digest = Lower(Trim(rest.substr(at + 7)));
  bool hex = digest.size() == 64;
  for (const char c : digest) hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  if (!hex) {
    fault = CaseFault(TCaseCode::kMalformed, row, 0,
                      "контрольная сумма «sha256:» должна состоять из 64 шестнадцатеричных цифр");
    return false;
  }
  file.baseName = std::string(Trim(rest.substr(0, at)));
  file.baseDigest = digest;
  file.baseRow = row;
  return true;
}

enum class TColumnKind { Case, Evidence, Outcome, Method, Off };
// The meaning of one column, at the same index as the record's cells. The evidence number has a
// meaning for the kind Evidence alone.
struct TColumn {
  TColumnKind kind = TColumnKind::Case;
  std::int32_t evidence = 0;
};

// Turns the header into one TColumn per cell, in order, which ParseRow then indexes by cell
// position. Names are trimmed and matched in any letter case, and no column may occur twice.
bool ParseHeader(const TRecord& header, std::vector<TColumn>& columns, TCaseFileResult& fault) {
  std::map<std::string, std::int32_t> seen;
  for (const TCell& cell : header.cells) {
    const std::string_view name = Trim(cell.text);
    const std::string lower = Lower(name);
    TColumn column;
    std::string key;
    if (cell.column == 1) {
      if (lower != "case") {
        fault = CaseFault(TCaseCode::kMalformed, header.row, 1, "первый столбец заголовка должен называться «case»");
        return false;
      }
      key = "case";
    } else if (lower == "case" || lower == "outcome" || lower == "method" || lower == "off") {
      // A second "case" column gets a kind here but is then refused as a repetition, since the
      // first column has already taken that key.
      column.kind = lower == "case"      ? TColumnKind::Case
                    : lower == "outcome" ? TColumnKind::Outcome
                    : lower == "method"  ? TColumnKind::Method
                                         : TColumnKind::Off;
      key = lower;
    } else {
      std::string_view number = name;
      if (number.substr(0, kNumberSign.size()) == kNumberSign) number = Trim(number.substr(kNumberSign.size()));
      if (!ParseCount(number, column.evidence)) {
        fault = CaseFault(TCaseCode::kMalformed, header.row, cell.column,
                 "неизвестный столбец " + Quoted(name) +
                     ": ожидались case, outcome, method, off или номер свидетельства (№12 или 12)");
        return false;
      }
      column.kind = TColumnKind::Evidence;
      // The key is built from the parsed number, not from the text, so "№12", "12" and "012" are
      // recognized as the same column.
      key = "№" + std::to_string(column.evidence);
    }
    const auto [it, added] = seen.emplace(key, cell.column);
    if (!added) {
      fault = CaseFault(TCaseCode::kMalformed, header.row, cell.column,
               "столбец " + Quoted(key) + " повторяется (он уже есть в столбце " + std::to_string(it->second) + ")");
      return false;
    }
    columns.push_back(column);
  }
  return true;
}

// Leaves method unchanged when the word is neither "p" nor "cf".
bool ParseMethodWord(std::string_view word, TCaseMethod& method) {
  const std::string lower = Lower(word);
  if (lower == "p") {
    method = TCaseMethod::Probability;
    return true;
  }
  if (lower == "cf") {
    method = TCaseMethod::Certainty;
    return true;
  }
  return false;
}

// Builds a case from one record with the help of the header's columns. A row may be shorter than
// the header; the missing cells then count as not given. A longer row is refused, even if the
// extra cell is empty. The ordinal, from 1, serves as the name of a case without one.
bool ParseRow(const TRecord& record, const std::vector<TColumn>& columns, std::size_t ordinal, TCase& c,
              TCaseFileResult& fault) {
  if (record.cells.size() > columns.size()) {
    fault = CaseFault(TCaseCode::kMalformed, record.row, static_cast<std::int32_t>(columns.size() + 1),
             "лишняя ячейка: в заголовке " + std::to_string(columns.size()) + " столбцов");
    return false;
  }
  c.row = record.row;
  // Both cells are checked after the loop, because they depend on the row's complete set of
  // answers and may stand to the left of some of them.
  const TCell* method = nullptr;
  const TCell* off = nullptr;
  // As many answers as the row has, not the doubling of a growing vector:
  // a file of many cases holds most of its memory in them.
  std::size_t answered = 0;
  for (std::size_t k = 0; k < record.cells.size(); ++k) {
    if (columns[k].kind == TColumnKind::Evidence && !Trim(record.cells[k].text).empty()) ++answered;
  }
  c.answers.reserve(answered);
  for (std::size_t k = 0; k < record.cells.size(); ++k) {
    const TCell& cell = record.cells[k];
    const std::string_view text = Trim(cell.text);
    switch (columns[k].kind) {
      case TColumnKind::Case:
        c.name = std::string(text);
        break;
      case TColumnKind::Outcome:
        c.outcome = std::string(text);
        c.outcomeColumn = cell.column;
        break;
      case TColumnKind::Method:
        if (!text.empty()) method = &cell;
        break;
      case TColumnKind::Off:
        if (!text.empty()) off = &cell;
        break;
      case TColumnKind::Evidence: {
        // An empty cell means that the case lacks this evidence; no answer is stored for it.
        if (text.empty()) break;
        TCaseAnswer answer;
        answer.evidence = columns[k].evidence;
        answer.column = cell.column;
        answer.text = NumberText(text);
        if (answer.text.empty()) {
          fault = CaseFault(TCaseCode::kMalformed, record.row, cell.column, "ответ " + Quoted(text) + " — не число");
          return false;
        }
        c.answers.push_back(std::move(answer));
        break;
      }
    }
  }
  if (c.name.empty()) c.name = "Случай " + std::to_string(ordinal);
  if (method != nullptr) {
    const std::vector<std::string_view> words = Words(method->text, " \t,;");
    std::vector<TCaseMethod> methods(words.size());
    // One word applies to the whole row; otherwise there must be one word for each answer, in
    // column order. With three answers, "p" and "p cf p" are valid, but "p cf" is not.
    bool valid = words.size() == 1 || words.size() == c.answers.size();
    for (std::size_t k = 0; valid && k < words.size(); ++k) valid = ParseMethodWord(words[k], methods[k]);
    if (!valid) {
      fault = CaseFault(TCaseCode::kMalformed, record.row, method->column,
               "способ ответа " + Quoted(Trim(method->text)) +
                   ": ожидалось p или cf, либо по одному из них на каждый ответ строки (ответов: " +
                   std::to_string(c.answers.size()) + ")");
      return false;
    }
    // Without a method cell this line is not reached, and the answers keep the method they were
    // created with.
    for (std::size_t k = 0; k < c.answers.size(); ++k) c.answers[k].method = methods[words.size() == 1 ? 0 : k];
  }
  if (off != nullptr) {
    c.offColumn = off->column;
    std::set<std::int32_t> answered;
    for (const TCaseAnswer& a : c.answers) answered.insert(a.evidence);
    // Blanks split the words here, so "№12" is accepted but "№ 12" is not, unlike in a header
    // cell.
    for (const std::string_view word : Words(off->text, " \t,;")) {
      std::string_view number = word;
      if (number.substr(0, kNumberSign.size()) == kNumberSign) number.remove_prefix(kNumberSign.size());
      std::int32_t value = 0;
      if (!ParseCount(number, value)) {
        fault = CaseFault(TCaseCode::kMalformed, record.row, off->column,
                          "в столбце off " + Quoted(word) + " — не номер свидетельства");
        return false;
      }
      // An evidence cannot be switched off and answered in the same case, so the contradiction is
      // refused instead of choosing one side.
      if (answered.count(value) != 0) {
        fault = CaseFault(TCaseCode::kMalformed, record.row, off->column,
                 "свидетельство №" + std::to_string(value) + " и отключено, и имеет ответ");
        return false;
      }
      c.off.push_back(value);
    }
  }
  return true;
}

// The first physical line longer than the limit, from 1; 0 for none.
std::int32_t OverlongLine(std::string_view bytes, std::size_t limit, std::size_t& start) {
  std::int32_t line = 1;
  std::size_t lineStart = 0;
  for (;;) {
    const std::size_t end = bytes.find('\n', lineStart);
    // The length leaves out the "\n" but includes a "\r" before it. A last line without a line end
    // is measured up to the end of the text.
    const std::size_t length = (end == std::string_view::npos ? bytes.size() : end) - lineStart;
    if (length > limit) {
      start = lineStart;
      return line;
    }
    if (end == std::string_view::npos) return 0;
    lineStart = end + 1;
    ++line;
  }
}

std::string LineTooLong(std::size_t limit) {
  return "строка длиннее " + std::to_string(limit >> 20) + " МБ; так длинных строк в файле случаев не бывает";
}

// Opens path for reading without waiting for a writer: a named pipe nobody
// writes to reads as empty instead of holding the caller for ever.
int OpenForReading(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // With the file open, blocking reads are restored, so that a pipe with a slow writer is waited
  // for instead of failing with EAGAIN.
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The shortest decimal text that reads back as the same float, with a point whatever the locale:
// 0.1f gives "0.1", not "0.100000001".
std::string Shortest(float value) {
  std::array<char, 64> buffer{};
  const auto [ptr, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return ec == std::errc() ? std::string(buffer.data(), ptr) : FormatC("%.9g", static_cast<double>(value));
}

// Stricter than ==: it tells 0.0 from -0.0, and it finds a NaN equal to an identical NaN.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A text that the answer field reads as exactly value.
std::string TextReadingAs(float value, float min, float max) {
  for (const std::string& text : {Shortest(value), FormatC("%.9g", static_cast<double>(value)),
                                  FormatC("%.17g", static_cast<double>(value))}) {
    int code = 0;
    const float read = ParseFloatInRange(text.c_str(), min, max, code);
    if (code == kParseOk && SameBits(read, value)) return text;
  }
  return FormatC("%.17g", static_cast<double>(value));
}

}  // namespace

const char* CaseCodeName(TCaseCode code) {
  switch (code) {
    case TCaseCode::kOk: return "kOk";
    case TCaseCode::kCancelled: return "kCancelled";
    case TCaseCode::kUnreadable: return "kUnreadable";
    case TCaseCode::kTooLarge: return "kTooLarge";
    case TCaseCode::kNoMemory: return "kNoMemory";
    case TCaseCode::kEmpty: return "kEmpty";
    case TCaseCode::kMalformed: return "kMalformed";
    case TCaseCode::kMismatch: return "kMismatch";
  }
  // Reached for a value outside the enumerators. With no default label in the switch, a compiler
  // can warn when a new code is left out.
  return "?";
}

// A line or column of 0 means that the place is unknown or does not apply; Text then leaves it
// out.
TCaseFileResult CaseFault(TCaseCode code, std::int32_t line, std::int32_t column, std::string reason) {
  TCaseFileResult result;
  result.code = code;
  result.line = line;
  result.column = column;
  result.reason = std::move(reason);
  return result;
}

std::string TCaseFileResult::Text() const {
  std::string text;
  if (line > 0) text += "строка " + std::to_string(line);
  if (column > 0) text += (text.empty() ? "столбец " : ", столбец ") + std::to_string(column);
  if (!text.empty()) text += ": ";
  return text + reason;
}

namespace {

// A string's own block, when it has one, with the allocator's header.
std::size_t HeapOf(const std::string& s) {
  constexpr std::size_t kHeader = 16;
  return s.capacity() > std::string().capacity() ? s.capacity() + 1 + kHeader : 0;
}

// Counts capacity, not size, since the reserved room is occupied as well. Blocks owned by the
// elements are not included; CaseMemory adds those of the answers' texts.
template <class T>
std::size_t HeapOf(const std::vector<T>& v) {
  constexpr std::size_t kHeader = 16;
  return v.capacity() > 0 ? v.capacity() * sizeof(T) + kHeader : 0;
}

// Whole units, rounded down; below one megabyte it changes to kilobytes so that a small limit is
// not shown as 0.
std::string MegabytesText(std::size_t bytes) {
  return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " МБ" : std::to_string(bytes >> 10) + " КБ";
}

std::string MemoryExhausted() {
  return "не хватает памяти, чтобы прочитать файл случаев; разделите его на части поменьше";
}

// Declared ahead because ParseCaseFile, which wraps it to catch a lack of memory, comes before the
// definition.
bool ParseCases(std::string_view bytes, TCaseFile& file, TCaseFileResult& fault, const TCaseProgress& progress,
                std::size_t memoryLimit);

}  // namespace

// Estimates what a case occupies, its own object included. ParseCases adds these figures up and
// compares the sum with its memory limit.
std::size_t CaseMemory(const TCase& c) {
  std::size_t bytes = sizeof(TCase) + HeapOf(c.name) + HeapOf(c.outcome) + HeapOf(c.answers) + HeapOf(c.off);
  for (const TCaseAnswer& a : c.answers) bytes += HeapOf(a.text);
  return bytes;
}

// Parses text already in memory. On any fault file keeps its former contents, because ParseCases
// fills a local table and hands it over at the very end.
TCaseFileResult ParseCaseFile(std::string_view bytes, TCaseFile& file, const TCaseProgress& progress,
                          std::size_t memoryLimit) {
  // Within the bounds a case file is read in, memory may still run out on
  // a small machine: that is a message, as any other fault of the file.
  TCaseFileResult result;
  try {
    ParseCases(bytes, file, result, progress, memoryLimit);
  } catch (const std::bad_alloc&) {
    result = CaseFault(TCaseCode::kNoMemory, 0, 0, MemoryExhausted());
  }
  return result;
}

namespace {

// The steps depend on their order: the line limit, the byte order mark, the encoding, then
// comments, header and rows. False means that fault is filled and file is untouched.
bool ParseCases(std::string_view bytes, TCaseFile& file, TCaseFileResult& fault, const TCaseProgress& progress,
                std::size_t memoryLimit) {
  std::size_t longStart = 0;
  // ReadCases makes the same check while reading, but ParseCaseFile can also be given bytes that
  // did not come that way.
  if (const std::int32_t line = OverlongLine(bytes, kCaseLineLimit, longStart)) {
    fault = CaseFault(TCaseCode::kTooLarge, line, 0, LineTooLong(kCaseLineLimit));
    return false;
  }
  // Left in place, the mark would stand before "case" and the header would not be recognized.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // Owns the converted text that bytes, and through it the reader, then point into; it must live
  // as long as they do.
  std::string converted;
  // The choice is made for the whole file: a single invalid sequence makes all of it be read as
  // Windows-1251.
  if (!ValidUtf8(bytes)) {
    converted = Cp1251ToUtf8(bytes);
    bytes = converted;
  }
  if (Trim(bytes).find_first_not_of("\r\n") == std::string_view::npos) {
    fault = CaseFault(TCaseCode::kEmpty, 0, 0, "файл пуст: в нём нет даже заголовка");
    return false;
  }

  TCaseFile result;
  TCsvReader reader(bytes);
  TRecord record;
  std::string comment;
  std::vector<TColumn> columns;
  char separator = ',';
  bool haveHeader = false;
  // A row per line at most: reserved at once, within the memory bound, so
  // that the table never doubles (and copies) on the way.
  const std::size_t lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
  // The second bound matters for a file of many empty lines, which would otherwise reserve far
  // more cases than the limit allows.
  result.cases.reserve(std::min(lines, memoryLimit / sizeof(TCase)));
  std::size_t memory = 0;
  constexpr std::size_t kProgressEvery = 4096;
  for (;;) {
    // Asks once the table holds 4095 cases, then 8191 and so on; a file with fewer reports nothing
    // here. False from the callback cancels the parsing.
    if (progress && result.cases.size() % kProgressEvery == kProgressEvery - 1 &&
        !progress(reader.Position(), bytes.size())) {
      fault = CaseFault(TCaseCode::kCancelled, 0, 0, "чтение файла случаев прервано");
      return false;
    }
    // The separator is known once the header's first column is: the
    // character after "case".
    if (!haveHeader) {
      std::size_t at = reader.Position();
      while (at < bytes.size() && (bytes[at] == '\r' || bytes[at] == '\n')) ++at;
      // Runs before each item until the header is read. A comment line is left to Next, and so is
      // the end of the text.
      if (at < bytes.size() && bytes[at] != '#' && !HeaderSeparator(bytes, at, separator)) {
        // The reader still stands before the empty lines, so they are counted here, "\r\n" once.
        // For "\r\n\r\ncases" the count goes from 1 to 3, the row of the faulty header.
        std::int32_t row = reader.Line();
        for (std::size_t k = reader.Position(); k < at; ++k) {
          if (bytes[k] == '\n' || (bytes[k] == '\r' && (k + 1 >= at || bytes[k + 1] != '\n'))) ++row;
        }
        fault = CaseFault(TCaseCode::kMalformed, row, 1,
                          "первый столбец заголовка должен называться «case», а за ним — разделитель (, ; или табуляция)");
        return false;
      }
    }
    const TCsvReader::TItem item = reader.Next(separator, record, comment, fault);
    if (item == TCsvReader::TItem::Fault) return false;
    if (item == TCsvReader::TItem::End) break;
    if (item == TCsvReader::TItem::Comment) {
      // Base and scale lines count above the header only; below it every comment is skipped
      // unread.
      if (!haveHeader && !ParseBaseComment(comment, reader.CommentRow(), result, fault)) return false;
      continue;
    }
    if (!haveHeader) {
      if (!ParseHeader(record, columns, fault)) return false;
      haveHeader = true;
      continue;
    }
    // A row of nothing but separators and blanks is no case. It is passed over before it can take
    // an ordinal.
    bool empty = true;
    for (const TCell& cell : record.cells) empty = empty && Trim(cell.text).empty();
    if (empty) continue;
    TCase c;
    if (!ParseRow(record, columns, result.cases.size() + 1, c, fault)) return false;
    // Measured before the case is moved into the table, which empties the local object.
    memory += CaseMemory(c);
    if (memory > memoryLimit) {
      fault = CaseFault(TCaseCode::kTooLarge, c.row, 0,
                        "случаев больше, чем программа держит в памяти (" + MegabytesText(memoryLimit) +
                            "): прочитано " + std::to_string(result.cases.size()) +
                            "; разделите файл на части поменьше");
      return false;
    }
    result.cases.push_back(std::move(c));
  }
  // Tested before the empty table, so that a file of comments alone is told that its header is
  // missing.
  if (!haveHeader) {
    fault = CaseFault(TCaseCode::kEmpty, 0, 0, "в файле нет заголовка (строки, что начинается со столбца «case»)");
    return false;
  }
  if (result.cases.empty()) {
    fault = CaseFault(TCaseCode::kEmpty, 0, 0, "в файле нет ни одного случая: за заголовком нет строк");
    return false;
  }
  // The one place where the caller's table changes.
  file = std::move(result);
  return true;
}

}  // namespace

namespace {

// Closes the file however the reading ends, a lack of memory included.
struct TOpenFile {
  int fd = -1;
  ~TOpenFile() {
    if (fd >= 0) close(fd);
  }
};

// Reads the whole file into memory within the size and line limits, then hands it to
// ParseCaseFile. Progress spans both steps. False means that fault is filled.
bool ReadCases(const std::string& path, TCaseFile& file, TCaseFileResult& fault, const TCaseProgress& progress) {
  TOpenFile opened{OpenForReading(path)};
  const int fd = opened.fd;
  if (fd < 0) {
    fault = CaseFault(TCaseCode::kUnreadable, 0, 0, ReadFailureReason(path, errno));
    return false;
  }
  struct stat info {};
  // A directory can be opened for reading, and only the later read would fail, so it is recognized
  // here.
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    fault = CaseFault(TCaseCode::kUnreadable, 0, 0, ReadFailureReason(path, EISDIR));
    return false;
  }
  std::string bytes;
  // Reading is half the work, parsing the other half; a pipe's size is not
  // known in advance, and counts as the largest file.
  const bool regular = S_ISREG(info.st_mode) && info.st_size > 0;
  const std::uint64_t expected =
      regular ? std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size), kCaseFileLimit) : kCaseFileLimit;
  // For an unknown size expected is the file limit, and reserving that much for a short pipe would
  // be waste.
  if (regular) bytes.reserve(static_cast<std::size_t>(expected));
  std::int32_t line = 1;
  std::size_t lineLength = 0;
  std::array<char, 1 << 16> chunk{};
  std::size_t chunks = 0;
  for (;;) {
    // Asks every 16 chunks, that is after at most 1 MB. The total is twice the expected size to
    // leave room for parsing, and the minimum keeps a file that grows meanwhile from running past
    // the first half.
    if (progress && ++chunks % 16 == 0 && !progress(std::min<std::uint64_t>(bytes.size(), expected), 2 * expected)) {
      fault = CaseFault(TCaseCode::kCancelled, 0, 0, "чтение файла случаев прервано");
      return false;
    }
    const ssize_t got = read(fd, chunk.data(), chunk.size());
    if (got < 0) {
      // A signal interrupted the read before any data came; it is simply repeated.
      if (errno == EINTR) continue;
      fault = CaseFault(TCaseCode::kUnreadable, 0, 0, ReadFailureReason(path, errno));
      return false;
    }
    if (got == 0) break;
    // A line over the limit is refused as it comes, without holding it.
    for (ssize_t k = 0; k < got; ++k) {
      if (chunk[static_cast<std::size_t>(k)] == '\n') {
        ++line;
        lineLength = 0;
      } else if (++lineLength > kCaseLineLimit) {
        fault = CaseFault(TCaseCode::kTooLarge, line, 0, LineTooLong(kCaseLineLimit));
        return false;
      }
    }
    // Checked against the bytes that really arrive, since a pipe has no size and a file may grow
    // after fstat.
    if (bytes.size() + static_cast<std::size_t>(got) > kCaseFileLimit) {
      fault = CaseFault(TCaseCode::kTooLarge, 0, 0, "файл больше " + std::to_string(kCaseFileLimit >> 20) + " МБ");
      return false;
    }
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
  // From here on the real size replaces the expected one, which for a pipe was just the limit.
  const std::uint64_t read = bytes.size();
  TCaseProgress parsing;
  if (progress) {
    // Parsing goes on from where reading stopped: for 10 MB read, it starts at 10 of 20. The
    // parser's own total is ignored.
    parsing = [&progress, read](std::uint64_t done, std::uint64_t) { return progress(read + done, 2 * read); };
  }
  fault = ParseCaseFile(bytes, file, parsing);
  return fault.Ok();
}

}  // namespace

// The outer guard catches a lack of memory while the bytes are being collected; ParseCaseFile has
// its own for the parsing.
TCaseFileResult ReadCaseFile(const std::string& path, TCaseFile& file, const TCaseProgress& progress) {
  TCaseFileResult result;
  try {
    ReadCases(path, file, result, progress);
  } catch (const std::bad_alloc&) {
    result = CaseFault(TCaseCode::kNoMemory, 0, 0, MemoryExhausted());
  }
  return result;
}

// The SHA-256 of a file's bytes as 64 lower-case hexadecimal digits, read in chunks so that the
// file's size does not matter. On failure the result is empty and errorNumber, if given, holds the
// cause; on success it is 0.
std::string FileDigest(const std::string& path, int* errorNumber) {
  if (errorNumber != nullptr) *errorNumber = 0;
  const int fd = OpenForReading(path);
  if (fd < 0) {
    if (errorNumber != nullptr) *errorNumber = errno;
    return {};
  }
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  bool ok = context != nullptr && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
  std::array<char, 1 << 16> chunk{};
  while (ok) {
    const ssize_t got = read(fd, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved at once, because the close below may change errno.
      if (errorNumber != nullptr) *errorNumber = errno;
      ok = false;
      break;
    }
    if (got == 0) break;
    ok = EVP_DigestUpdate(context.get(), chunk.data(), static_cast<std::size_t>(got)) == 1;
  }
  close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ok || EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
    // A failure inside the digest library sets no errno of the file, so a general input/output
    // error stands for it.
    if (errorNumber != nullptr && *errorNumber == 0) *errorNumber = EIO;
    return {};
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int k = 0; k < length; ++k) {
    // The high half of the byte comes first: 0x4F gives "4f".
    hex += kHex[digest[k] >> 4];
    hex += kHex[digest[k] & 15];
  }
  return hex;
}

// Maps a certainty coefficient to a probability: with the scale from -5 to 5 and "unknown" at 0,
// -5 gives 0, 0 gives 0.5, 2.5 gives 0.75 and 5 gives 1. The two ends of the scale must differ,
// since their distance is the divisor.
float CertaintyAnswer(float value, const TPreferences& preferences) {
  // As the answer field converts a coefficient, in the same precisions.
  const float width = preferences.responseYes - preferences.responseNo;
  // The width is rounded to float before it is widened again. AnswerCellText compares results of
  // this function bit by bit, so a change of precision here would change which texts it finds.
  return static_cast<float>((static_cast<double>(value) - preferences.responseUnknown) / static_cast<double>(width) +
                            0.5);
}

// The reverse of CertaintyAnswer: finds a text for a cell that, read back, gives exactly this
// answer. A probability is written directly; a coefficient is searched for, first by number of
// digits, then among neighbouring floats.
std::string AnswerCellText(float answer, bool asCertainty, const TPreferences& preferences) {
  if (!asCertainty) return TextReadingAs(answer, 0.0f, 1.0f);
  // The scale may run downwards, and ParseFloatInRange takes its bounds as smallest and largest.
  const float min = std::fmin(preferences.responseNo, preferences.responseYes);
  const float max = std::fmax(preferences.responseNo, preferences.responseYes);
  const double width = static_cast<double>(preferences.responseYes - preferences.responseNo);
  // With the scale from -5 to 5, an answer of 0.75 gives 2.5. One digit, "2", maps to 0.7 and
  // fails; two digits, "2.5", map back to 0.75 and are taken.
  const double exact = (static_cast<double>(answer) - 0.5) * width + preferences.responseUnknown;
  // Many coefficients give the same answer: the one of fewest digits is the
  // one the user typed, as a rule.
  for (int digits = 1; digits <= 9; ++digits) {
    const std::string text = FormatC("%.*g", digits, exact);
    int code = 0;
    const float value = ParseFloatInRange(text.c_str(), min, max, code);
    if (code == kParseOk && SameBits(CertaintyAnswer(value, preferences), answer)) return text;
  }
  const auto guess = static_cast<float>(exact);
  // The coefficient that maps back to the answer is the nearest one or a
  // neighbour a few steps away, so the search is short.
  constexpr int kSteps = 8;
  // The search widens by one float on each side per round, from the guess itself up to eight steps
  // away, and leaves out candidates beyond the scale.
  float below = guess;
  float above = guess;
  for (int k = 0; k <= kSteps; ++k) {
    for (const float candidate : {above, below}) {
      if (candidate >= min && candidate <= max && SameBits(CertaintyAnswer(candidate, preferences), answer)) {
        return TextReadingAs(candidate, min, max);
      }
    }
    below = std::nextafter(below, -INFINITY);
    above = std::nextafter(above, INFINITY);
  }
  // No coefficient gives the same bits, so the nearest one within the scale is written; the answer
  // read back may then differ slightly.
  return TextReadingAs(std::fmin(std::fmax(guess, min), max), min, max);
}

namespace {

// Quotes a cell where the reader would otherwise take part of it for structure, and doubles the
// quotes inside: a"b becomes "a""b". A leading "#" matters in the first cell alone, where the line
// would be read as a comment.
std::string CsvCell(std::string_view text, bool first) {
  const bool quote = text.find_first_of(",\";\t\r\n") != std::string_view::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' ')) || (first && !text.empty() && text.front() == '#');
  if (!quote) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// Writes the comma-separated form that ParseCaseFile reads: the base and scale comments, a header,
// then a row for each case. Evidence columns come in order of first appearance: answers to 3 and 1
// in one case and to 1 and 7 in the next give №3, №1, №7.
std::string WriteCaseFile(const std::vector<TCase>& cases, const std::string& baseName,
                          const std::string& baseDigest, const TPreferences* scale) {
  std::string out;
  if (!baseName.empty() || !baseDigest.empty()) {
    std::string name = baseName;
    for (char& c : name) {
      // A line break would end the comment, and the rest of the name would be read as the header.
      if (c == '\r' || c == '\n') c = ' ';
    }
    out += "# base: " + name + " sha256:" + baseDigest + "\r\n";
  }
  // Shortest writes a decimal point, so the comma between the ends cannot be mistaken for part of
  // a number.
  if (scale != nullptr) out += "# scale: " + Shortest(scale->responseNo) + "," + Shortest(scale->responseYes) + "\r\n";
  std::vector<std::int32_t> evidences;
  std::map<std::int32_t, std::size_t> place;
  for (const TCase& c : cases) {
    for (const TCaseAnswer& a : c.answers) {
      // The insertion succeeds at an evidence's first appearance alone; place then holds its
      // column index for all the rows.
      if (place.emplace(a.evidence, evidences.size()).second) evidences.push_back(a.evidence);
    }
  }
  out += "case";
  for (const std::int32_t e : evidences) out += ",№" + std::to_string(e);
  out += ",off,method,outcome\r\n";
  for (const TCase& c : cases) {
    // One slot per evidence column, null where the case has no answer. If a case answers an
    // evidence twice, the later answer takes the slot.
    std::vector<const TCaseAnswer*> cells(evidences.size(), nullptr);
    for (const TCaseAnswer& a : c.answers) cells[place[a.evidence]] = &a;
    out += CsvCell(c.name, true);
    std::string methods;
    bool mixed = false;
    TCaseMethod firstMethod = TCaseMethod::Unset;
    // The methods are gathered in column order, not in the order of c.answers, because ParseRow
    // assigns the words to the answers by column.
    for (const TCaseAnswer* a : cells) {
      out += ',';
      if (a == nullptr) continue;
      out += CsvCell(a->text, false);
      if (firstMethod == TCaseMethod::Unset) firstMethod = a->method;
      mixed = mixed || a->method != firstMethod;
      if (!methods.empty()) methods += ' ';
      methods += a->method == TCaseMethod::Probability ? "p" : "cf";
    }
    out += ',';
    // Separated by blanks, so that the cell needs no quotes.
    for (std::size_t k = 0; k < c.off.size(); ++k) out += (k == 0 ? "" : " ") + std::to_string(c.off[k]);
    out += ',';
    if (firstMethod != TCaseMethod::Unset) {
      // A single word when the answers share a method, otherwise one for each answer, such as "p
      // cf p". A case without answers leaves the cell empty.
      out += mixed ? methods : std::string(firstMethod == TCaseMethod::Probability ? "p" : "cf");
    }
    out += ',' + CsvCell(c.outcome, false) + "\r\n";
  }
  return out;
}

}  // namespace okb
