// A load client for okb serve: N clients, each on a kept-alive connection of
// its own, run whole consultations for a bounded time and count the steps,
// their latencies and the errors. Whole consultations need each answer of the
// server before the next request, which a fixed-request tool cannot give.
//
//   okb_bench_web_load --port P [--clients 50] [--seconds 30] BASE...
//       consultations on the bases in turn, answering «да», «нет», «не знаю»...
//   okb_bench_web_load --port P --fixed-answers 50 BASE
//       every request carries 50 answers (taken from one consultation first)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

class TConnection {
 public:
  explicit TConnection(int port) : port_(port) {}
  ~TConnection() { Close(); }

  // One POST on the kept-alive connection; the status, or 0 on a fault.
  int Post(const std::string& target, const std::string& body, std::string& answer) {
    if (fd_ < 0 && !Connect()) return 0;
    const std::string request = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return Fail();
    std::string in;
    char buffer[65536];
    std::size_t headerEnd = std::string::npos;
    std::size_t length = 0;
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return Fail();
      in.append(buffer, static_cast<std::size_t>(n));
      if (headerEnd == std::string::npos) {
        headerEnd = in.find("\r\n\r\n");
        if (headerEnd == std::string::npos) continue;
        const std::size_t at = in.find("Content-Length: ");
        if (at == std::string::npos || at > headerEnd) return Fail();
        length = std::stoul(in.substr(at + 16));
      }
      if (in.size() >= headerEnd + 4 + length) break;
    }
    answer = in.substr(headerEnd + 4, length);
    return std::stoi(in.substr(9, 3));
  }

 private:
  bool Connect() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
    Close();
    return false;
  }
  int Fail() {
    Close();
    return 0;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int port_;
  int fd_ = -1;
};

struct TTally {
  std::vector<double> latenciesMs;
  long errors = 0;
  long consultations = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  int clients = 50;
  double seconds = 30;
  int fixedAnswers = 0;
  std::vector<std::string> bases;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (a == "--clients" && i + 1 < argc) {
      clients = std::clamp(std::atoi(argv[++i]), 1, 1000);
    } else if (a == "--seconds" && i + 1 < argc) {
      seconds = std::clamp(std::atof(argv[++i]), 0.1, 600.0);
    } else if (a == "--fixed-answers" && i + 1 < argc) {
      fixedAnswers = std::clamp(std::atoi(argv[++i]), 1, 100000);
    } else {
      bases.push_back(a);
    }
  }
  if (port <= 0 || bases.empty()) {
    std::fprintf(stderr, "Использование: okb_bench_web_load --port P [--clients N] [--seconds S] [--fixed-answers K] БАЗА...\n");
    return 2;
  }

  // For the fixed mode: the first answers of one consultation, so that every
  // evidence can be asked.
  std::vector<int> fixed;
  if (fixedAnswers > 0) {
    TConnection c(port);
    json body = {{"method", "cf"}, {"answers", json::array()}};
    for (int k = 0; k < fixedAnswers; ++k) {
      std::string answer;
      if (c.Post("/api/" + bases[0] + "/step", body.dump(), answer) != 200) {
        std::fprintf(stderr, "шаг не принят: %s\n", answer.c_str());
        return 1;
      }
      const json step = json::parse(answer);
      if (step["question"].is_null()) break;
      fixed.push_back(step["question"]["number"]);
      body["answers"].push_back({fixed.back(), k % 2 == 0 ? "3" : "-2"});
    }
  }

  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<TTally> tallies(static_cast<std::size_t>(clients));
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; ++t) {
    threads.emplace_back([&, t] {
      TTally& tally = tallies[static_cast<std::size_t>(t)];
      TConnection c(port);
      const char* pattern[] = {"5", "-5", "0", "-5", "2,5"};
      std::size_t baseIndex = static_cast<std::size_t>(t) % bases.size();
      unsigned step = static_cast<unsigned>(t);
      while (Clock::now() < end) {
        const std::string target = "/api/" + bases[baseIndex] + "/step";
        json body = {{"method", "cf"}, {"answers", json::array()}};
        if (!fixed.empty()) {
          for (std::size_t k = 0; k < fixed.size(); ++k) body["answers"].push_back({fixed[k], pattern[(k + step) % 5]});
          ++step;
        }
        // A whole consultation (one request in the fixed mode), at most 200 steps.
        for (int k = 0; k < 200 && Clock::now() < end; ++k) {
          std::string answer;
          const auto start = Clock::now();
          const int status = c.Post(target, body.dump(), answer);
          tally.latenciesMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
          if (status != 200) {
            ++tally.errors;
            break;
          }
          if (!fixed.empty()) break;
          const json s = json::parse(answer);
          if (s["finished"].get<bool>()) {
            ++tally.consultations;
            break;
          }
          body["answers"].push_back({s["question"]["number"], pattern[(k + step) % 5]});
        }
        baseIndex = (baseIndex + 1) % bases.size();
        ++step;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  std::vector<double> all;
  long errors = 0;
  long consultations = 0;
  // How evenly the server takes its clients: the fewest and most requests of one.
  std::size_t fewest = tallies.front().latenciesMs.size();
  std::size_t most = 0;
  for (const TTally& t : tallies) {
    fewest = std::min(fewest, t.latenciesMs.size());
    most = std::max(most, t.latenciesMs.size());
    all.insert(all.end(), t.latenciesMs.begin(), t.latenciesMs.end());
    errors += t.errors;
    consultations += t.consultations;
  }
  std::sort(all.begin(), all.end());
  const auto at = [&](double q) { return all.empty() ? 0.0 : all[std::min(all.size() - 1, static_cast<std::size_t>(q * all.size()))]; };
  std::printf("clients %d, %.0f s, answers per request %s: steps %zu (%.0f/s), consultations %ld, errors %ld, "
              "p50 %.2f ms, p99 %.2f ms, max %.2f ms; requests of one client %zu to %zu\n",
              clients, seconds, fixed.empty() ? "growing" : std::to_string(fixed.size()).c_str(), all.size(),
              all.size() / seconds, consultations, errors, at(0.5), at(0.99), all.empty() ? 0.0 : all.back(), fewest, most);
  return errors == 0 ? 0 : 1;
}
