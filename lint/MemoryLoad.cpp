#include "MemoryLoad.h"

#include <cstdint>
#include <limits>

#include "Ostrel.h"

namespace okb {

TResult LoadKnowledgeBaseText(TOstrel& engine, std::string_view bytes) {
  TResult refused;
  // The container reads a file opening with a control byte other than CR as
  // a protected one; a text typed into a control never is one.
  if (bytes.empty() || (static_cast<std::uint8_t>(bytes[0]) < 32 && bytes[0] != '\r')) {
    refused.code = kNotAKnowledgeBase;
    return refused;
  }
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    refused.code = kNoMemory;
    return refused;
  }
  TOstrelKNBFile& file = engine.File();
  // A buffer filled in mode 3 holds plain text with nothing pending: the
  // loader's load without a name then rewinds to its first byte and reads it
  // as it reads a plain file.
  file.SetMode(3);
  file.SetPlainContent(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  if (file.ErrorCode() != kOk) {
    refused.code = file.ErrorCode();
    return refused;
  }
  return engine.Load(nullptr, nullptr);
}

}  // namespace okb
