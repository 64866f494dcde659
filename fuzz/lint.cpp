// Arbitrary bytes through the loader in memory and the warnings. Aborts when
// the outline accepts what the loader refuses or the other way round, when it
// reads another number of outcomes, or when a warning points before the text
// or comes out of order.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "KnowledgeBaseLint.h"
#include "KnowledgeBaseOutline.h"
#include "MemoryLoad.h"
#include "Ostrel.h"
#include "ResultCodes.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

class TCount : public okb::TOutlineVisitor {
 public:
  void Outcome(const okb::TOutlineOutcome&) override { ++outcomes; }
  std::size_t outcomes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TOstrel engine;
  const std::int32_t code = okb::LoadKnowledgeBaseText(engine, bytes).code;
  TCount count;
  const bool scanned = okb::ScanKnowledgeBase(bytes, count);
  if (code != okb::kNotAKnowledgeBase && code != okb::kNoMemory) Check(scanned == (code == okb::kOk));
  if (code == okb::kOk) Check(count.outcomes == static_cast<std::size_t>(engine.Hypotheses()->Count()));
  const std::vector<okb::TLintWarning> warnings = okb::LintKnowledgeBase(bytes);
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    Check(warnings[i].line >= 1 && warnings[i].column >= 1 && !warnings[i].text.empty());
    if (i > 0) {
      Check(warnings[i - 1].line < warnings[i].line ||
            (warnings[i - 1].line == warnings[i].line && warnings[i - 1].column <= warnings[i].column));
    }
  }
  return 0;
}
