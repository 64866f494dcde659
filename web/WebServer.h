// The HTTP server of okb serve, on Boost.Beast: each of its serving threads
// answers the connections given to it in turn with a service of its own (its
// own loaded copy of every base), so that a request runs wholly on one thread
// and the threads share nothing they change; one more thread only accepts
// connections and hands them out in turn.
// Every request is bounded in size and in time as a whole, so that a client
// sending a byte a second holds nothing for long.
#pragma once

#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "WebService.h"

namespace okb::web {

struct TServerOptions {
  std::string bind = "127.0.0.1";
  unsigned short port = 8080;  // 0: any free port (see Port())
  // From the first byte of a request to the last of its answer.
  std::chrono::milliseconds requestTimeLimit{10000};
  bool log = false;  // a line per request on the log stream
};

class TWebServer {
 public:
  // log gets a line per start and per fault (and per request with log set).
  TWebServer(TWebService& service, TServerOptions options, std::ostream& log);
  // One thread per service (one at least), each serving the same bases from
  // its own copy.
  TWebServer(const std::vector<TWebService*>& services, TServerOptions options, std::ostream& log);
  ~TWebServer();
  TWebServer(const TWebServer&) = delete;
  TWebServer& operator=(const TWebServer&) = delete;

  // Opens the listening socket. False with a Russian message.
  bool Listen(std::string& error);
  unsigned short Port() const;
  // Serves until Stop(), or SIGINT / SIGTERM when handleSignals: the calling
  // thread accepts, one more thread per service answers.
  void Run(bool handleSignals);
  // Ends Run from any thread.
  void Stop();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace okb::web
