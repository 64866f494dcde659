// INI text in the Windows private-profile form, as the configuration files use
// it: Windows-1251 bytes, CR LF line ends, "[section]" lines followed by
// "key=value" lines. Section and key names are compared without regard to
// letter case the way the private-profile functions compare them under the
// Windows-1251 code page (ASCII letters and every Cyrillic letter of the code
// page, Ё/ё included). Qt-free.
//
// Reading follows the private-profile rules: blanks around names and values
// are dropped, a value enclosed in a pair of matching quotes loses them, the
// first of repeated sections or keys wins, and a value is cut to 2047 bytes.
// Lines that are neither sections nor keys are kept as they stand, so a file
// rewritten after a few changes keeps everything else it held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace okb {

class TIniFile {
 public:
  // Longest value handed out; longer values are cut, as a 2048-byte buffer
  // with its terminating zero would cut them.
  static constexpr std::size_t kMaxValueLength = 2047;
  // Files larger than this are not configuration files; Load treats them as empty.
  static constexpr std::size_t kMaxFileSize = 16u << 20;

  // Replaces the content by the file's. False (and an empty content) when the
  // file is missing, unreadable, not a regular file or larger than kMaxFileSize.
  bool Load(const std::string& path);
  // Replaces the content by the parsed bytes. Never fails: any bytes parse.
  void Parse(std::string_view bytes);
  // The content as file bytes, every line ended by CR LF.
  std::string Serialize() const;
  // Writes Serialize() atomically over path. False on failure, with the
  // errno in errorNumber; the previous file then stays as it was.
  bool Save(const std::string& path, int* errorNumber = nullptr) const;

  bool SectionExists(std::string_view section) const;  // holds at least one key
  bool KeyExists(std::string_view section, std::string_view key) const;
  // The value, or fallback when the section or key is missing.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;
  // An integer as the private-profile functions read one: decimal with an
  // optional sign, or hexadecimal after "0x"/"0X" when more follows; fallback
  // when the key is missing or its value is no integer.
  std::int32_t ReadInteger(std::string_view section, std::string_view key,
                           std::int32_t fallback) const;
  // "1"/"0" on writing; any integer other than 0 reads as true.
  bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

  // Sets a value, replacing the first key of that name in place or adding it
  // at the end of its section (the section is added at the end of the file
  // when missing). A value that would read back differently (blanks at its
  // ends, enclosing quotes) is written in quotes. Refused (false, nothing
  // changes) when the section, key or value holds a line break or NUL, the
  // section holds ']', the key holds '=' or starts with '[' or ';', or either
  // name is empty or has blanks at its ends: such a text would break the file.
  bool WriteString(std::string_view section, std::string_view key, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
  bool WriteBool(std::string_view section, std::string_view key, bool value);

  // Removes every section of that name with all its lines.
  void EraseSection(std::string_view section);
  void Clear() { sections_.clear(); }

  // Names compared as the private-profile functions compare them.
  static bool NamesEqual(std::string_view a, std::string_view b);
  // True when WriteString would take the value.
  static bool IsWritableValue(std::string_view value);

 private:
  struct TLine {
    bool isKey = false;
    std::string key;    // trimmed, when isKey
    std::string value;  // as it stands after '=', when isKey; else the raw line
  };
  struct TSection {
    bool hasHeader = false;  // false only for the lines before the first section
    std::string name;
    std::vector<TLine> lines;
    // The line of each key's first occurrence by its folded name, and the
    // line after the last key; made on the first look-up and kept up to date
    // by WriteString, so a section of many keys is read and written in
    // linear time. Empty and stale only until indexed is set.
    mutable std::unordered_map<std::string, std::size_t> keyLines;
    mutable std::size_t keysEnd = 0;
    mutable bool indexed = false;
  };

  const TSection* FindSection(std::string_view section) const;
  TSection* FindSection(std::string_view section);
  const TLine* FindKey(std::string_view section, std::string_view key) const;
  static void IndexKeys(const TSection& section);
  static std::string Folded(std::string_view name);

  std::vector<TSection> sections_;
};

}  // namespace okb
