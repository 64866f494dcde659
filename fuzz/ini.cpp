// Any bytes as a configuration file: parsing, reading every kind of value,
// writing and serialising again must never crash, and what is serialised must
// parse to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  okb::TIniFile ini;
  ini.Parse(bytes);

  // Names taken from the input itself, so that present keys get hit.
  const std::size_t cut = size / 3;
  const std::string_view section = bytes.substr(0, cut);
  const std::string_view key = bytes.substr(cut, cut);
  const std::string value = ini.ReadString(section, key, "");
  (void)ini.ReadInteger(section, key, -1);
  (void)ini.ReadBool(section, key, true);
  (void)ini.SectionExists(section);

  if (ini.WriteString(section, key, bytes.substr(2 * cut))) {
    okb::TIniFile back;
    back.Parse(ini.Serialize());
    if (back.ReadString(section, key, "\x01missing") != bytes.substr(2 * cut)) std::abort();
  }
  ini.EraseSection(section);
  if (ini.SectionExists(section)) std::abort();
  (void)ini.Serialize();
  return 0;
}
