/*
 * Reads, edits and writes INI files in a single-byte code page while keeping comments, blank lines
 * and the order of lines. Load checks and reads the file and hands its bytes to Parse, which
 * splits them into sections of lines; Serialize turns these back into text for Save. Values stay
 * in their raw form in memory: reads decode them and writes encode them. Names match without
 * regard to letter case through one fold table, and each section has a key index that is built at
 * its first key lookup and kept up to date by writes.
 */
#include "IniFile.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "AtomicFile.h"

namespace okb {

namespace {

// Upper-case partner of every Windows-1251 byte that is a letter with one.
constexpr std::array<unsigned char, 256> MakeFoldTable() {
  // Every byte first maps to itself, so digits, signs and letters without a partner compare
  // exactly.
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 'a' + 'A');
  for (int c = 0xE0; c <= 0xFF; ++c) t[c] = static_cast<unsigned char>(c - 0x20);  // а..я
  // The Cyrillic letters outside А..я, as lower/upper pairs of the code page.
  constexpr unsigned char pairs[][2] = {
      {0xB8, 0xA8},  // ё Ё
      {0x90, 0x80},  // ђ Ђ
      {0x83, 0x81},  // ѓ Ѓ
      {0x9A, 0x8A},  // љ Љ
      {0x9C, 0x8C},  // њ Њ
      {0x9D, 0x8D},  // ќ Ќ
      {0x9E, 0x8E},  // ћ Ћ
      {0x9F, 0x8F},  // џ Џ
      {0xA2, 0xA1},  // ў Ў
      {0xBC, 0xA3},  // ј Ј
      {0xB4, 0xA5},  // ґ Ґ
      {0xBA, 0xAA},  // є Є
      {0xBF, 0xAF},  // ї Ї
      {0xB3, 0xB2},  // і І
      {0xBE, 0xBD},  // ѕ Ѕ
  };
  for (const auto& p : pairs) t[p[0]] = p[1];
  return t;
}

constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

bool Enclosed(std::string_view s) { return s.size() >= 2 && IsQuote(s.front()) && s.front() == s.back(); }

// The value a reader gets from the text after '='.
std::string DecodeValue(std::string_view raw) {
  // The order matters. Blanks outside the quotes go first, while those inside stay: the raw text [
  // " a " ] reads as [ a ] with its inner blanks. The quotes are removed before the length is cut,
  // so the pair added by EncodeValue takes nothing from a value of full length.
  std::string_view v = Trim(raw);
  if (Enclosed(v)) v = v.substr(1, v.size() - 2);
  const std::size_t nul = v.find('\0');
  if (nul != std::string_view::npos) v = v.substr(0, nul);
  if (v.size() > TIniFile::kMaxValueLength) v = v.substr(0, TIniFile::kMaxValueLength);
  return std::string(v);
}

// The text after '=' that reads back as value.
std::string EncodeValue(std::string_view value) {
  // DecodeValue trims blanks and removes one pair of quotes, so a value that would lose something
  // gets an extra pair: 'x' is written as "'x'" and reads back as 'x'.
  const bool needsQuotes =
      !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) || Enclosed(value));
  if (!needsQuotes) return std::string(value);
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  out += value;
  out += '"';
  return out;
}

bool HoldsBreak(std::string_view s) {
  // The length is given explicitly because a view built from the bare literal would end before the
  // NUL.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsWritableName(std::string_view name) {
  // Parse trims names, so one with blanks at its edges could not be found again after saving and
  // loading.
  return !name.empty() && !HoldsBreak(name) && Trim(name).size() == name.size();
}

bool ParseInteger(std::string_view text, std::int32_t& out) {
  // A prefix without digits, "0x", falls through to the decimal branch and is refused there at the
  // 'x'. So is a signed form such as "-0x10".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    std::string_view digits = text.substr(2);
    if (digits.size() > 8) return false;
    std::uint32_t v = 0;
    for (char c : digits) {
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return false;
      v = v * 16 + static_cast<std::uint32_t>(d);
    }
    // Eight hexadecimal digits cover the whole 32-bit pattern, sign included.
    out = static_cast<std::int32_t>(v);
    // 0xFFFFFFFF becomes -1. Nine digits or more are refused above, even when the leading ones are
    // zeros.
    return true;
  }
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    // Checked after each digit, so v can't overflow 64 bits however long the text is. The limit is
    // one above the largest positive value to let -2147483648 through; the same number without a
    // minus is refused below.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

}  // namespace

// Comparing sizes first is sound because folding replaces one byte by one byte.
bool TIniFile::NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (kFold[static_cast<unsigned char>(a[i])] != kFold[static_cast<unsigned char>(b[i])]) return false;
  }
  return true;
}

// Refuses what would not read back whole: a break would split the line, and DecodeValue cuts at a
// NUL and at the length limit. Blanks at the edges are allowed, since EncodeValue quotes them.
bool TIniFile::IsWritableValue(std::string_view value) {
  return !HoldsBreak(value) && value.size() <= kMaxValueLength;
}

bool TIniFile::Load(const std::string& path) {
  // Cleared before any check, so a failed load leaves no sections from an earlier one.
  sections_.clear();
  struct stat st {};
  // The kind is checked before opening, since opening a named pipe could wait for a writer.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileSize) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[65536];
  // The last, partly filled block makes read fail, yet its bytes count; gcount() keeps them from
  // being dropped.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > kMaxFileSize) return false;  // grew while being read
  }
  if (in.bad()) return false;
  Parse(bytes);
  return true;
}

void TIniFile::Parse(std::string_view bytes) {
  sections_.clear();
  sections_.push_back(TSection{});  // lines before the first section
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(pos, end - pos);
    pos = end;
    // CR LF, a lone CR and a lone LF each end one line. A break at the very end of the text adds
    // no empty line after it.
    if (pos < bytes.size() && bytes[pos] == '\r') {
      ++pos;
      if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    } else if (pos < bytes.size()) {
      ++pos;  // a lone LF
    }

    std::string_view body = Trim(line);
    if (!body.empty() && body.front() == '[') {
      std::string_view name = body.substr(1);
      const std::size_t close = name.find(']');
      // Without a closing bracket the rest of the line is the name.
      if (close != std::string_view::npos) name = name.substr(0, close);
      TSection section;
      section.hasHeader = true;
      section.name = std::string(Trim(name));
      sections_.push_back(std::move(section));
      continue;
    }
    TLine entry;
    const std::size_t eq = body.find('=');
    // A line that starts with '=' or ';' or has no '=' is no key and is kept word for word. "Size
    // = 10" gives the key "Size" and the raw value " 10", and is saved as "Size= 10".
    if (eq != std::string_view::npos && eq > 0 && body.front() != ';') {
      std::string_view key = Trim(body.substr(0, eq));
      if (!key.empty()) {
        entry.isKey = true;
        entry.key = std::string(key);
        entry.value = std::string(body.substr(eq + 1));
      }
    }
    if (!entry.isKey) entry.value = std::string(line);
    sections_.back().lines.push_back(std::move(entry));
  }
  // The headerless section stays only when it has lines, so empty input leaves no sections at all.
  if (sections_.front().lines.empty()) sections_.erase(sections_.begin());
}

// Every line ends in CR LF here, whichever break it was read with.
std::string TIniFile::Serialize() const {
  std::string out;
  for (const TSection& section : sections_) {
    if (section.hasHeader) {
      out += '[';
      out += section.name;
      out += "]\r\n";
    }
    for (const TLine& line : section.lines) {
      if (line.isKey) {
        out += line.key;
        out += '=';
      }
      out += line.value;
      out += "\r\n";
    }
  }
  return out;
}

bool TIniFile::Save(const std::string& path, int* errorNumber) const {
  const std::string bytes = Serialize();
  return WriteFileAtomically(path, bytes.data(), bytes.size(), errorNumber) == 0;
}

const TIniFile::TSection* TIniFile::FindSection(std::string_view section) const {
  // Of sections with the same name the first is found. Testing hasHeader keeps the lines before
  // the first header from answering to an empty name.
  for (const TSection& s : sections_) {
    if (s.hasHeader && NamesEqual(s.name, section)) return &s;
  }
  return nullptr;
}

TIniFile::TSection* TIniFile::FindSection(std::string_view section) {
  return const_cast<TSection*>(static_cast<const TIniFile*>(this)->FindSection(section));
}

// Uses the same table as NamesEqual, so two names share an index entry exactly when they compare
// equal.
std::string TIniFile::Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(kFold[static_cast<unsigned char>(c)]);
  return folded;
}

// Fills the section's index even through a const reference, so lookups on a const object can
// change it. keysEnd is one past the last key line, or 0 when there is none.
void TIniFile::IndexKeys(const TSection& section) {
  if (section.indexed) return;
  section.keyLines.clear();
  section.keysEnd = 0;
  for (std::size_t i = 0; i < section.lines.size(); ++i) {
    const TLine& line = section.lines[i];
    if (!line.isKey) continue;
    section.keyLines.emplace(Folded(line.key), i);  // the first of repeated keys wins
    section.keysEnd = i + 1;
  }
  section.indexed = true;
}

const TIniFile::TLine* TIniFile::FindKey(std::string_view section, std::string_view key) const {
  const TSection* s = FindSection(section);
  if (!s) return nullptr;
  IndexKeys(*s);
  const auto found = s->keyLines.find(Folded(key));
  return found == s->keyLines.end() ? nullptr : &s->lines[found->second];
}

// A section with a header but no key lines counts as missing.
bool TIniFile::SectionExists(std::string_view section) const {
  const TSection* s = FindSection(section);
  if (!s) return false;
  for (const TLine& line : s->lines) {
    if (line.isKey) return true;
  }
  return false;
}

bool TIniFile::KeyExists(std::string_view section, std::string_view key) const {
  return FindKey(section, key) != nullptr;
}

// The fallback is for a missing key; a key with nothing after '=' reads as empty text.
std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view fallback) const {
  const TLine* line = FindKey(section, key);
  if (!line) return std::string(fallback);
  return DecodeValue(line->value);
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key,
                                   std::int32_t fallback) const {
  const TLine* line = FindKey(section, key);
  if (!line) return fallback;
  std::int32_t value = 0;
  // A value that is no integer or is out of range gives the fallback, just as a missing key does.
  return ParseInteger(DecodeValue(line->value), value) ? value : fallback;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
  // Any nonzero number is true; a word such as "yes" does not parse and gives the fallback.
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

bool TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // All checks come before the first change, so a refused write alters nothing. The characters
  // barred here would make Parse end a name early or take the key line for a header or a comment.
  if (!IsWritableName(section) || section.find(']') != std::string_view::npos) return false;
  if (!IsWritableName(key) || key.find('=') != std::string_view::npos || key.front() == '[' ||
      key.front() == ';')
    return false;
  if (!IsWritableValue(value)) return false;

  TSection* s = FindSection(section);
  if (!s) {
    if (!sections_.empty()) {
      TSection& last = sections_.back();
      // Sets a new section off with one blank line unless the last one already ends in one. The
      // line goes to the end, so indexed positions there don't shift.
      const bool endsBlank = !last.lines.empty() && !last.lines.back().isKey && last.lines.back().value.empty();
      if (!endsBlank && (last.hasHeader || !last.lines.empty())) last.lines.push_back(TLine{});
    }
    TSection added;
    added.hasHeader = true;
    added.name = std::string(section);
    sections_.push_back(std::move(added));
    s = &sections_.back();
  }
  IndexKeys(*s);
  std::string folded = Folded(key);
  if (const auto found = s->keyLines.find(folded); found != s->keyLines.end()) {
    TLine& line = s->lines[found->second];
    // The key takes the caller's spelling; its folded form, and so its index entry, is unchanged.
    // Later repeats of the key are left alone, as reads use the first.
    line.key = std::string(key);
    line.value = EncodeValue(value);
    return true;
  }
  // After the section's last key: only lines that are no keys move, so the
  // index stays true.
  const std::size_t insertAt = s->keysEnd;
  TLine line;
  line.isKey = true;
  line.key = std::string(key);
  line.value = EncodeValue(value);
  // With the lines A=1, B=2 and a blank one, keysEnd is 2: C goes to position 2, the blank line
  // moves to 3 and keysEnd becomes 3.
  s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
  s->keyLines.emplace(std::move(folded), insertAt);
  s->keysEnd = insertAt + 1;
  return true;
}

bool TIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  return WriteString(section, key, value ? "1" : "0");
}

void TIniFile::EraseSection(std::string_view section) {
  // Goes backwards so that erasing a section doesn't shift those still to be visited. Every
  // section of that name goes, not just the first.
  for (std::size_t i = sections_.size(); i-- > 0;) {
    if (sections_[i].hasHeader && NamesEqual(sections_[i].name, section))
      sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace okb
