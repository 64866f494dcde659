// What the web tests share: a served base set on a local port in a thread of
// the test, a plain socket client that sends exactly the bytes it is given,
// and the consultation core's own answer to compare the server's against.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "CaseFile.h"
#include "CFormat.h"
#include "CaseReplay.h"
#include "ConsultationSession.h"
#include "Cp1251.h"
#include "ListRows.h"
#include "WebServer.h"
#include "WebService.h"

namespace okb::web::test {

inline std::string Example(const std::string& name) { return std::string(OKB_SOURCE_DIR) + "/examples/" + name; }

// The service of the given plain base files, as okb serve makes it.
inline std::unique_ptr<TWebService> ServiceOf(const std::vector<std::string>& files) {
  auto service = std::make_unique<TWebService>();
  for (const std::string& file : files) {
    auto base = std::make_unique<TWebBase>(ServedName(file), file, FileDigest(file));
    if (!base->Session().Open(file).Ok()) return nullptr;
    service->Add(std::move(base));
  }
  return service;
}

// A server on a free local port, answering on a thread of its own.
class TRunningServer {
 public:
  explicit TRunningServer(TWebService& service, std::chrono::milliseconds limit = std::chrono::seconds(10))
      : TRunningServer(std::vector<TWebService*>{&service}, limit) {}
  // One serving thread per service.
  explicit TRunningServer(const std::vector<TWebService*>& services,
                          std::chrono::milliseconds limit = std::chrono::seconds(10))
      : server_(services, Options(limit), log_) {
    std::string error;
    listening_ = server_.Listen(error);
    if (listening_) thread_ = std::thread([this] { server_.Run(false); });
  }
  ~TRunningServer() {
    if (!listening_) return;
    server_.Stop();
    thread_.join();
  }
  bool Listening() const { return listening_; }
  unsigned short Port() const { return server_.Port(); }

 private:
  static TServerOptions Options(std::chrono::milliseconds limit) {
    TServerOptions o;
    o.port = 0;
    o.requestTimeLimit = limit;
    return o;
  }
  std::ostringstream log_;
  TWebServer server_;
  bool listening_ = false;
  std::thread thread_;
};

// A connection to 127.0.0.1:port.
class TSocket {
 public:
  explicit TSocket(unsigned short port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~TSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  // False once the peer no longer takes bytes.
  bool Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  // Everything up to the peer's end of stream (or waitMs without a byte).
  std::string ReadAll(int waitMs = 30000) {
    std::string out;
    char buffer[65536];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, waitMs) <= 0) break;
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  // True when the peer has closed (or reset) the connection within waitMs.
  bool PeerClosed(int waitMs) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return false;
    char c;
    return ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
  }

 private:
  int fd_ = -1;
};

struct THttpAnswer {
  int status = 0;
  std::string headers;
  std::string body;
};

inline THttpAnswer Parse(const std::string& raw) {
  THttpAnswer a;
  const std::size_t end = raw.find("\r\n\r\n");
  if (raw.compare(0, 9, "HTTP/1.1 ") != 0 || end == std::string::npos) return a;
  a.status = std::stoi(raw.substr(9, 3));
  a.headers = raw.substr(0, end);
  a.body = raw.substr(end + 4);
  return a;
}

// One request on a connection of its own (Connection: close).
inline THttpAnswer Request(unsigned short port, const std::string& method, const std::string& target,
                           const std::string& body = {}) {
  TSocket s(port);
  s.Send(method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: application/json\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  return Parse(s.ReadAll());
}

// The core's answer to a consultation, as `okb consult --case` replays it:
// a freshly loaded session, the case replayed, the next idle pass.
struct TCoreStep {
  bool refused = false;
  int question = -1;
  bool finished = false;
  std::vector<std::string> names;  // UTF-8
  std::vector<float> probabilities;
  std::vector<char> marks;
};

inline TCoreStep CoreStep(const std::string& file, const TCase& c) {
  TConsultationSession session;
  TCoreStep out;
  if (!session.Open(file).Ok()) {
    out.refused = true;
    return out;
  }
  session.SetResultSortMode(kSortByValue);
  TCaseFileResult fault;
  if (!ReplayCase(session, c, fault)) {
    out.refused = true;
    return out;
  }
  session.Idle();
  if (const TQuestion* q = session.AskedQuestion()) out.question = q->Number;
  out.finished = session.State() == TConsultationState::Finished;
  for (const THypotheses* h : session.ResultList().items) {
    out.names.push_back(Cp1251ToUtf8(h->Name));
    out.probabilities.push_back(h->Probability);
    out.marks.push_back(OutcomeMark(h->Probability, session.Preferences()));
  }
  return out;
}

// The request body of a case whose answers all take one method.
inline std::string StepBody(const TCase& c, bool certainty) {
  nlohmann::json answers = nlohmann::json::array();
  for (const TCaseAnswer& a : c.answers) answers.push_back({a.evidence, a.text});
  return nlohmann::json{{"method", certainty ? "cf" : "p"}, {"answers", answers}, {"off", c.off}}.dump();
}

}  // namespace okb::web::test
