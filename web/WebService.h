// The consultation over HTTP, without the network: every request is a method,
// a target and a body, every answer a status, a content type and a body. The
// state of a consultation travels in each request (the answers in the order
// given, the method, the switched-off evidences) and is replayed on the
// loaded base through the same calls as a case file, so a server keeps
// nothing between requests and any number of servers can share the load.
// Qt-free; texts on the wire are UTF-8, the protocol Windows-1251 as saved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ConsultationSession.h"

namespace okb::web {

// The largest request body taken; a larger one is answered 413 unread.
constexpr std::size_t kBodyLimit = 1u << 20;

struct TWebResponse {
  int status = 200;
  std::string contentType;
  std::string body;
  // Extra headers beyond those every answer carries (Content-Disposition).
  std::vector<std::pair<std::string, std::string>> headers;
};

// {"error":"message"} with that status.
TWebResponse FaultResponse(int status, const std::string& message);

// The headers every answer carries: the page may run only its own scripts and
// styles and talk only to its own server.
const std::vector<std::pair<std::string, std::string>>& CommonHeaders();

// One served base: loaded once, consulted by replay for each request.
class TWebBase {
 public:
  TWebBase(std::string name, std::string fileName, std::string digest);
  const std::string& Name() const { return name_; }
  const std::string& FileName() const { return fileName_; }
  const std::string& Digest() const { return digest_; }
  TConsultationSession& Session() { return session_; }

  // Called once the session holds the base: takes what the page needs of it
  // and the hint lines of both answer methods.
  void Loaded();
  const std::vector<std::string>& HintLines(bool certainty) const {
    return certainty ? hintsCf_ : hintsP_;
  }

  // What a step writes of an outcome, kept from one request to the next: its
  // name as a JSON string (converted and escaped once) and the text of the
  // last probability written for it, which most outcomes keep from step to
  // step. One per outcome of the base; nothing else is kept.
  struct TOutcomeText {
    std::string name;            // "…", escaped UTF-8
    std::uint32_t bits = 0;      // the probability p was written for
    bool written = false;
    std::uint8_t length = 0;
    char p[40] = {};
  };
  TOutcomeText* OutcomeText(const THypotheses* outcome);

 private:
  std::string name_;
  std::string fileName_;  // as given on the command line
  std::string digest_;    // SHA-256 of the file, for the case file's "# base:" line
  TConsultationSession session_;
  std::vector<std::string> hintsCf_;
  std::vector<std::string> hintsP_;
  std::unordered_map<const THypotheses*, TOutcomeText> outcomeTexts_;
};

// A base's name on the wire: its file name without the folder and ".okb".
// Empty when that name holds anything but Latin letters, digits, '-', '_' and
// '.' (and not only dots), which a path could not carry plainly.
std::string ServedName(const std::string& fileName);

class TWebService {
 public:
  // Takes a base whose session holds it loaded. False when its name is taken.
  bool Add(std::unique_ptr<TWebBase> base);
  const std::vector<std::unique_ptr<TWebBase>>& Bases() const { return bases_; }

  // Answers one request. target is the request's target as sent (path and
  // query); nothing in it is ever taken as a file name.
  TWebResponse Handle(std::string_view method, std::string_view target, std::string_view body);

 private:
  TWebBase* Find(std::string_view name);

  std::vector<std::unique_ptr<TWebBase>> bases_;
};

}  // namespace okb::web
