#include "WebServer.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <exception>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace okb::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// The request line and headers a request may have; a browser sends a few KiB.
constexpr std::uint32_t kHeaderLimit = 16u << 10;
// What is read and dropped after refusing a body, so that the client reads
// the refusal instead of a reset connection.
constexpr std::size_t kDrainLimit = 16u << 20;
// Connections open at once (over all threads); one more is closed at once.
// Each costs a socket and its buffers, and the process's descriptors are bounded.
constexpr int kConnectionLimit = 512;

// The log stream is shared by the threads: each line is written whole, by
// one thread at a time. Only starts, faults and --log lines come here.
class TLog {
 public:
  explicit TLog(std::ostream& out) : out_(out) {}
  template <class... T>
  void Line(const T&... parts) {
    std::ostringstream line;
    (line << ... << parts);
    line << '\n';
    const std::lock_guard<std::mutex> lock(mutex_);
    out_ << line.str() << std::flush;
  }

 private:
  std::ostream& out_;
  std::mutex mutex_;
};

class TConnection : public std::enable_shared_from_this<TConnection> {
 public:
  TConnection(tcp::socket socket, TWebService& service, const TServerOptions& options, TLog& log, int& open)
      : stream_(std::move(socket)), service_(service), options_(options), log_(log), open_(open) {
    ++open_;
  }
  ~TConnection() { --open_; }

  void Start() {
    // Writes from the handler never block: what the socket cannot take
    // goes on asynchronously.
    beast::error_code ignored;
    stream_.socket().non_blocking(true, ignored);
    // A request of a few KiB in one read: a read that completes at once waits
    // for its turn as a new request would, so each more read of one request
    // cost it a turn (the buffer's first reads are 512 bytes; a step of 50
    // answers is 1 KiB).
    buffer_.reserve(kHeaderLimit);
    ReadRequest();
  }

 private:
  void ReadRequest() {
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(kBodyLimit);
    // One deadline for the whole request and its answer.
    stream_.expires_after(options_.requestTimeLimit);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::connection_reset ||
        ec == asio::error::operation_aborted || ec == asio::error::eof) {
      Close();
      return;
    }
    if (ec == http::error::body_limit) {
      Refuse(413, "тело запроса больше 1 МиБ");
      return;
    }
    if (ec == http::error::header_limit) {
      Refuse(431, "заголовки запроса больше 16 КиБ");
      return;
    }
    if (ec) {
      Refuse(400, "запрос HTTP не разобран: " + ec.message());
      return;
    }
    const auto& request = parser_->get();
    const std::string method(request.method_string());
    const std::string_view target(request.target().data(), request.target().size());
    TWebResponse answer;
    try {
      answer = service_.Handle(method, target, request.body());
    } catch (const std::exception& e) {
      // Never the end of the server: the request fails, the others go on.
      log_.Line("okb serve: сбой при ответе на ", method, ' ', target, ": ", e.what());
      answer = FaultResponse(500, "внутренняя ошибка сервера");
    }
    if (options_.log) log_.Line("okb serve: ", method, ' ', target, ' ', answer.status);
    Write(std::move(answer), request.keep_alive(), request.method() == http::verb::head, request.version());
  }

  void Refuse(int status, const std::string& message) {
    TWebResponse answer = FaultResponse(status, message);
    if (options_.log) log_.Line("okb serve: отказ ", status, ": ", message);
    Write(std::move(answer), false, false, 11);
  }

  void Write(TWebResponse answer, bool keepAlive, bool head, unsigned version) {
    auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(answer.status),
                                                                         version);
    response->set(http::field::server, "okb serve");
    response->set(http::field::content_type, answer.contentType);
    for (const auto& [name, value] : CommonHeaders()) response->set(name, value);
    for (const auto& [name, value] : answer.headers) response->set(name, value);
    response->keep_alive(keepAlive);
    if (head) {
      response->set(http::field::content_length, std::to_string(answer.body.size()));
    } else {
      response->body() = std::move(answer.body);
      response->prepare_payload();
    }
    // The answer goes to the kernel at once, from here: each completion the
    // thread waits for takes its turn behind every request taken meanwhile
    // (10 ms each on a large base), so a connection that needed one more turn
    // than the others was served less often: under 50 clients one got 12
    // requests answered while another got 28. Only what the socket cannot
    // take now (a slow client) waits for it.
    LetTheAnswerGoAtOnce(response->body().size());
    std::ostringstream text;
    text << response->base();
    head_ = text.str();
    response_ = response;
    const std::array<asio::const_buffer, 2> parts = {asio::buffer(head_), asio::buffer(response->body())};
    beast::error_code ec;
    const std::size_t total = head_.size() + response->body().size();
    std::size_t sent = stream_.socket().send(parts, 0, ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      ec = {};
      sent = 0;
    }
    if (ec) return Close();
    if (sent == total) return Written(keepAlive);
    auto rest = beast::buffers_suffix<std::array<asio::const_buffer, 2>>(parts);
    rest.consume(sent);
    asio::async_write(stream_, rest, [self = shared_from_this(), keepAlive](beast::error_code e, std::size_t) {
      if (e) return self->Close();
      self->Written(keepAlive);
    });
  }

  void Written(bool keepAlive) {
    response_.reset();
    head_.clear();
    if (keepAlive) return ReadRequest();
    Drain();
  }

  // A large answer (a step of a base with 10,000 outcomes is 600 KB) goes
  // in one write when the socket's buffer can take it. The system bounds the
  // size asked for (net.core.wmem_max).
  void LetTheAnswerGoAtOnce(std::size_t bytes) {
    constexpr std::size_t kSmall = 64u << 10;
    constexpr std::size_t kLargest = 8u << 20;
    if (bytes <= kSmall || bytes <= sendBuffer_) return;
    sendBuffer_ = std::min(bytes + (16u << 10), kLargest);
    beast::error_code ignored;
    stream_.socket().set_option(asio::socket_base::send_buffer_size(static_cast<int>(sendBuffer_)), ignored);
  }

  // Ends the sending half, then reads what the client still sends (up to a
  // bound, within the deadline) and closes.
  void Drain() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    if (scratch_.empty()) scratch_.resize(16384);
    stream_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ > kDrainLimit) return self->Close();
      self->Drain();
    });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<http::response<http::string_body>> response_;
  std::string head_;  // the status line and headers of the answer being sent
  std::vector<char> scratch_;
  std::size_t drained_ = 0;
  std::size_t sendBuffer_ = 0;  // as last asked for; 0: the system's own
  TWebService& service_;
  const TServerOptions& options_;
  TLog& log_;
  int& open_;
};

// One serving thread: its io context, its service and its count of open
// connections, touched only on that thread.
struct TWorker {
  explicit TWorker(TWebService& s) : service(s) {}
  TWebService& service;
  asio::io_context io{1};
  int open = 0;
};

}  // namespace

struct TWebServer::TImpl {
  TImpl(const std::vector<TWebService*>& services, TServerOptions o, std::ostream& l)
      : options(std::move(o)), log(l), workers(Workers(services)) {}

  static std::vector<std::unique_ptr<TWorker>> Workers(const std::vector<TWebService*>& services) {
    std::vector<std::unique_ptr<TWorker>> out;
    for (TWebService* s : services) out.push_back(std::make_unique<TWorker>(*s));
    return out;
  }

  // Accepts on a thread of its own, which does nothing else: on a serving
  // thread each accept would wait its turn behind every request taken
  // meanwhile, and 50 clients arriving together waited 49 requests' time
  // each for the last of them (8 s on a large base). Each new connection goes
  // to the next serving thread in turn and lives there from its first byte
  // to its last. Every connection already waiting is taken at once.
  void Accept() {
    TWorker& to = *workers[next];
    acceptor.async_accept(to.io, [this, &to](beast::error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted) return;
      if (ec) {
        // Out of descriptors, say: wait a little instead of failing in a loop.
        log.Line("okb serve: соединение не принято: ", ec.message());
        pause.expires_after(std::chrono::milliseconds(200));
        pause.async_wait([this](beast::error_code e) {
          if (!e) Accept();
        });
        return;
      }
      Hand(to, std::move(socket));
      for (int k = 0; k < kConnectionLimit; ++k) {
        TWorker& more = *workers[next];
        tcp::socket waiting(more.io);
        beast::error_code e;
        acceptor.accept(waiting, e);  // the acceptor does not block: none waiting ends it
        if (e) break;
        Hand(more, std::move(waiting));
      }
      Accept();
    });
  }

  void Hand(TWorker& to, tcp::socket socket) {
    next = (next + 1) % workers.size();
    asio::post(to.io, [this, &to, socket = std::move(socket)]() mutable {
      if (to.open >= connectionLimit) {
        beast::error_code ignored;
        socket.close(ignored);
      } else {
        std::make_shared<TConnection>(std::move(socket), to.service, options, log, to.open)->Start();
      }
    });
  }

  void StopAll() {
    acceptIo.stop();
    for (const auto& w : workers) w->io.stop();
  }

  TServerOptions options;
  TLog log;
  std::vector<std::unique_ptr<TWorker>> workers;
  int connectionLimit = std::max(1, kConnectionLimit / std::max(1, static_cast<int>(workers.size())));
  asio::io_context acceptIo{1};
  std::size_t next = 0;  // touched only on the accepting thread
  tcp::acceptor acceptor{acceptIo};
  asio::steady_timer pause{acceptIo};
};

TWebServer::TWebServer(TWebService& service, TServerOptions options, std::ostream& log)
    : TWebServer(std::vector<TWebService*>{&service}, std::move(options), log) {}

TWebServer::TWebServer(const std::vector<TWebService*>& services, TServerOptions options, std::ostream& log)
    : impl_(std::make_unique<TImpl>(services, std::move(options), log)) {}

TWebServer::~TWebServer() = default;

bool TWebServer::Listen(std::string& error) {
  beast::error_code ec;
  const auto address = asio::ip::make_address(impl_->options.bind, ec);
  if (ec) {
    error = "адрес «" + impl_->options.bind + "» не разобран: " + ec.message();
    return false;
  }
  const tcp::endpoint endpoint(address, impl_->options.port);
  auto& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (!ec) acceptor.non_blocking(true, ec);
  if (ec) {
    error = "не удалось слушать " + impl_->options.bind + ":" + std::to_string(impl_->options.port) + ": " +
            ec.message();
    beast::error_code ignored;
    acceptor.close(ignored);
    return false;
  }
  return true;
}

unsigned short TWebServer::Port() const {
  beast::error_code ec;
  return impl_->acceptor.local_endpoint(ec).port();
}

void TWebServer::Run(bool handleSignals) {
  std::optional<asio::signal_set> signals;
  if (handleSignals) {
    signals.emplace(impl_->acceptIo, SIGINT, SIGTERM);
    signals->async_wait([this](beast::error_code ec, int) {
      if (!ec) impl_->StopAll();
    });
  }
  // The serving threads wait for work until stopped, not only while they have some.
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> idle;
  std::vector<std::thread> threads;
  // What a serving thread ends by (none but a lack of memory is expected)
  // ends the server, as it did with one thread, once all have stopped.
  std::vector<std::exception_ptr> faults(impl_->workers.size());
  for (std::size_t k = 0; k < impl_->workers.size(); ++k) {
    asio::io_context& io = impl_->workers[k]->io;
    idle.push_back(asio::make_work_guard(io));
    threads.emplace_back([this, &io, &fault = faults[k]] {
      try {
        io.run();
      } catch (...) {
        fault = std::current_exception();
        impl_->StopAll();
      }
    });
  }
  std::exception_ptr fault;
  try {
    impl_->Accept();
    impl_->acceptIo.run();
  } catch (...) {
    fault = std::current_exception();
  }
  impl_->StopAll();
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& f : faults) {
    if (f != nullptr && fault == nullptr) fault = f;
  }
  if (fault != nullptr) std::rethrow_exception(fault);
}

void TWebServer::Stop() {
  asio::post(impl_->acceptIo, [this] { impl_->StopAll(); });
}

}  // namespace okb::web
