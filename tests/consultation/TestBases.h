// Small knowledge bases written by the tests: lines in UTF-8, stored as
// Windows-1251 text with CR LF line ends in a temporary folder that is
// removed with the object.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Cp1251.h"
#include "TemporaryFolder.h"

namespace okb::test {

// The shared temporary folder, with writers of knowledge-base text.
class TTempFolder : public TTemporaryFolder {
 public:
  // Writes the lines, each followed by CR LF, as Windows-1251; returns the path.
  std::string WriteBase(const std::string& name, const std::vector<std::string>& utf8Lines) const {
    std::string text;
    for (const std::string& line : utf8Lines) text += line + "\r\n";
    return WriteBytes(name, ToCp1251(text));
  }
  std::string WriteBytes(const std::string& name, const std::string& bytes) const {
    return Write(name, bytes);
  }

  static std::string ToCp1251(const std::string& utf8) {
    std::string out;
    okb::Utf8ToCp1251(utf8, out);
    return out;
  }
};

// A base of three outcomes and five evidences (numbers 0..4): evidence 4 has
// no rule and stays ignored; evidence 3 has b = d = 0.5 and stays ignored too.
inline std::vector<std::string> MedicalBase() {
  return {
      "Учебная база",
      "для проверки консультации",
      "",
      "Есть ли жар?",
      "Есть ли кашель?",
      "Болит ли горло?",
      "Без значения",
      "Ни в одном правиле",
      "",
      "Грипп,0.5,0,0.9,0.2,1,0.7,0.4",
      "Простуда,0.3,1,0.8,0.3,2,0.6,0.2,3,0.5,0.5",
      "Ангина,0.1,2,0.95,0.1",
  };
}

}  // namespace okb::test
