/*
 * Sets up the engine record and cuts its stored description into lines at the zero bytes.
 */
#include "Ostrel.h"

TOstrel::TOstrel() { file_.SetMode(1); }

TOstrel::~TOstrel() = default;

std::vector<std::string> TOstrel::DescriptionLineList() const {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  for (std::int32_t i = 0; i < descriptionLines_ && pos < description_.size(); ++i) {
    std::size_t end = description_.find('\0', pos);
    if (end == std::string::npos) {
      // An unterminated last line runs to the end; pos then passes size(), which ends the loop.
      end = description_.size();
    }
    lines.emplace_back(description_, pos, end - pos);
    pos = end + 1;
  }
  return lines;
}
