#include "Ostrel.h"

TOstrel::TOstrel() { File.SetMode(1); }

TOstrel::~TOstrel() = default;

std::vector<std::string> TOstrel::DescriptionLineList() const {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  for (std::int32_t i = 0; i < DescriptionLines && pos < Description.size(); ++i) {
    std::size_t end = Description.find('\0', pos);
    if (end == std::string::npos) {
      end = Description.size();
    }
    lines.emplace_back(Description, pos, end - pos);
    pos = end + 1;
  }
  return lines;
}
