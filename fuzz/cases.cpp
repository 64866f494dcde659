// Fuzz target for case files: any bytes are read as a case file; what is
// read is written again and must read back the same, and its first case is
// checked against a small base and replayed into a consultation. Nothing may
// crash, and the session must stay in a state of the consultation's table.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>

#include "CaseFile.h"
#include "CaseReplay.h"
#include "TempBase.h"

namespace {

const std::string& BasePath() {
  static const okbfuzz::TTempBase file(
      "okb-fuzz-cases-XXXXXX",
      "Fuzz base\r\n\r\nQ0\r\nQ1\r\nQ2\r\nQ3\r\nQ4\r\n\r\n"
      "A,0.5,0,0.9,0.2,1,0.7,0.4\r\nB,0.3,1,0.8,0.3,2,0.6,0.2\r\n"
      "C,0.1,2,1,0,3,0.95,0.1\r\nD,0.9,3,0.1,0.9,0,0.5,0.5\r\n");
  return file.Path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  okb::TCaseFile file;
  okb::TCaseFileResult fault = okb::ParseCaseFile(bytes, file);
  if (!fault.Ok()) {
    if (fault.reason.empty()) std::abort();
    return 0;
  }
  if (file.cases.empty()) std::abort();

  // Written and read again: the same cases (in one header, later cases'
  // columns may stand in another order).
  okb::TCaseFile again;
  TPreferences scale;
  SetDefaultPreferences(scale);
  scale.responseNo = file.scaleNo;
  scale.responseYes = file.scaleYes;
  const std::string written =
      okb::WriteCaseFile(file.cases, file.baseName, file.baseDigest, file.hasScale ? &scale : nullptr);
  if (!okb::ParseCaseFile(written, again).Ok() || again.cases.size() != file.cases.size() ||
      again.hasScale != file.hasScale || again.scaleNo != file.scaleNo || again.scaleYes != file.scaleYes) {
    std::abort();
  }
  for (std::size_t k = 0; k < file.cases.size(); ++k) {
    const okb::TCase& a = file.cases[k];
    const okb::TCase& b = again.cases[k];
    if (a.answers.size() != b.answers.size() || a.off != b.off || a.name != b.name || a.outcome != b.outcome) std::abort();
    std::map<std::int32_t, std::string> left;
    std::map<std::int32_t, std::string> right;
    for (const okb::TCaseAnswer& x : a.answers) left[x.evidence] = x.text;
    for (const okb::TCaseAnswer& x : b.answers) right[x.evidence] = x.text;
    if (left != right) std::abort();
  }

  okb::TConsultationSession session;
  if (!session.Open(BasePath()).Ok()) std::abort();
  if (!okb::AdaptCaseFileScale(file, session.Preferences(), fault)) return 0;
  const bool checked = okb::CheckCase(session, file.cases[0], fault);
  const bool replayed = okb::ReplayCase(session, file.cases[0], fault);
  if (checked != replayed) std::abort();
  session.Idle();
  const okb::TConsultationState state = session.State();
  if (replayed && state != okb::TConsultationState::Waiting && state != okb::TConsultationState::Finished) std::abort();
  if (!replayed && state != okb::TConsultationState::Loaded) std::abort();
  for (const THypotheses* h : session.ResultList().items) {
    if (!(h->Probability >= 0.0f && h->Probability <= 1.0f)) std::abort();
  }
  return 0;
}
