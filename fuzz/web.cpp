// Fuzz target for okb serve's endpoints: the first byte picks one, the rest
// is its request body. Every answer is 200, 400 or 413, a fault is
// {"error":"..."} with a text, a JSON answer parses; and, the server keeping
// nothing between requests, a fixed step answers the same after any input.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "CaseFile.h"
#include "TempBase.h"
#include "WebService.h"

namespace {

const char* const kActions[] = {"step", "why", "how", "whatif", "chart", "protocol", "case", "upload"};
const char kFixed[] = R"({"method":"cf","answers":[[0,"5"],[2,"-1,5"]],"off":[3]})";

okb::web::TWebService& Service() {
  static const okbfuzz::TTempBase file(
      "okb-fuzz-web-XXXXXX",
      "Fuzz base\r\n\r\nQ0\r\nQ1\r\nQ2\r\nQ3\r\nQ4\r\n\r\n"
      "A,0.5,0,0.9,0.2,1,0.7,0.4\r\nB,0.3,1,0.8,0.3,2,0.6,0.2\r\n"
      "C,0.1,2,1,0,3,0.95,0.1\r\nD,0.9,3,0.1,0.9,0,0.5,0.5\r\n");
  static okb::web::TWebService* service = [] {
    auto* s = new okb::web::TWebService;
    auto base = std::make_unique<okb::web::TWebBase>("fuzz", file.Path(), okb::FileDigest(file.Path()));
    if (!base->Session().Open(file.Path()).Ok()) std::abort();
    s->Add(std::move(base));
    return s;
  }();
  return *service;
}

const std::string& FixedAnswer() {
  static const std::string answer = Service().Handle("POST", "/api/fuzz/step", kFixed).body;
  return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string fixed = FixedAnswer();
  const std::string action = kActions[data[0] % (sizeof kActions / sizeof kActions[0])];
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  const okb::web::TWebResponse r = Service().Handle("POST", "/api/fuzz/" + action, body);
  if (r.status != 200 && r.status != 400 && r.status != 413) std::abort();
  const bool json = r.contentType.rfind("application/json", 0) == 0;
  if (r.status != 200 || json) {
    const nlohmann::json j = nlohmann::json::parse(r.body, nullptr, false);
    if (j.is_discarded()) std::abort();
    if (r.status != 200 && (!j.is_object() || !j["error"].is_string() || j["error"].get<std::string>().empty())) {
      std::abort();
    }
  } else if (r.body.empty()) {
    std::abort();
  }
  if (Service().Handle("POST", "/api/fuzz/step", kFixed).body != fixed) std::abort();
  return 0;
}
