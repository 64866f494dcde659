// Fuzz target for the answer lines of `okb consult`: every input is split
// into lines and fed, answers and commands alike, to a consultation of a
// small base; then the protocol is built. Nothing may crash, and the session
// must stay in a state of the consultation's table.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "ConsultRunner.h"
#include "Protocol.h"
#include "TempBase.h"

namespace {

const std::string& BasePath() {
  static const okbfuzz::TTempBase file(
      "okb-fuzz-XXXXXX",
      "Fuzz base\r\n\r\nQ0\r\nQ1\r\nQ2\r\nQ3\r\n\r\n"
      "A,0.5,0,0.9,0.2,1,0.7,0.4\r\nB,0.3,1,0.8,0.3,2,0.6,0.2\r\n"
      "C,0.1,2,1,0,3,0.95,0.1\r\nD,0.9,3,0.1,0.9,0,0.5,0.5\r\n");
  return file.Path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  okb::TConsultationSession session;
  if (!session.Open(BasePath()).Ok()) std::abort();
  std::ostringstream out;
  std::ostringstream err;
  okb::cli::TConsultRunner runner(session, out, err, okb::cli::TConsultOptions{true, false});
  runner.Start();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  int lines = 0;
  while (!runner.Done() && !input.empty() && lines++ < 256) {
    const std::size_t end = input.find('\n');
    runner.Take(input.substr(0, end));
    input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
  }
  const okb::TConsultationState state = session.State();
  if (state == okb::TConsultationState::Empty || state == okb::TConsultationState::Loaded ||
      state == okb::TConsultationState::Due) {
    std::abort();  // the runner always asks what is due
  }
  for (const THypotheses* h : session.ResultList().items) {
    if (!(h->Probability >= 0.0f && h->Probability <= 1.0f)) std::abort();
  }
  okb::BuildProtocol(session, "fuzz");
  return 0;
}
