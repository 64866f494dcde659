#include "WebServer.h"

#include <csignal>
#include <optional>
#include <ostream>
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
// Connections open at once; one more is closed at once. Each costs a socket
// and its buffers, and the process's descriptors are bounded.
constexpr int kConnectionLimit = 512;

class TConnection : public std::enable_shared_from_this<TConnection> {
 public:
  TConnection(tcp::socket socket, TWebService& service, const TServerOptions& options, std::ostream& log,
              int& open)
      : stream_(std::move(socket)), service_(service), options_(options), log_(log), open_(open) {
    ++open_;
  }
  ~TConnection() { --open_; }

  void Start() { ReadRequest(); }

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
      log_ << "okb serve: сбой при ответе на " << method << ' ' << target << ": " << e.what() << std::endl;
      answer = FaultResponse(500, "внутренняя ошибка сервера");
    }
    if (options_.log) log_ << "okb serve: " << method << ' ' << target << ' ' << answer.status << std::endl;
    Write(std::move(answer), request.keep_alive(), request.method() == http::verb::head, request.version());
  }

  void Refuse(int status, const std::string& message) {
    TWebResponse answer = FaultResponse(status, message);
    if (options_.log) log_ << "okb serve: отказ " << status << ": " << message << std::endl;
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
    response_ = response;
    http::async_write(stream_, *response,
                      [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
                        self->response_.reset();
                        if (ec) return self->Close();
                        if (keepAlive) return self->ReadRequest();
                        self->Drain();
                      });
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
  std::shared_ptr<void> response_;
  std::vector<char> scratch_;
  std::size_t drained_ = 0;
  TWebService& service_;
  const TServerOptions& options_;
  std::ostream& log_;
  int& open_;
};

}  // namespace

struct TWebServer::TImpl {
  TImpl(TWebService& s, TServerOptions o, std::ostream& l) : service(s), options(std::move(o)), log(l) {}

  void Accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted) return;
      if (ec) {
        // Out of descriptors, say: wait a little instead of failing in a loop.
        log << "okb serve: соединение не принято: " << ec.message() << std::endl;
        pause.expires_after(std::chrono::milliseconds(200));
        pause.async_wait([this](beast::error_code e) {
          if (!e) Accept();
        });
        return;
      }
      if (open >= kConnectionLimit) {
        beast::error_code ignored;
        socket.close(ignored);
      } else {
        std::make_shared<TConnection>(std::move(socket), service, options, log, open)->Start();
      }
      Accept();
    });
  }

  TWebService& service;
  TServerOptions options;
  std::ostream& log;
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::steady_timer pause{io};
  int open = 0;  // connections open; touched only on the io thread
};

TWebServer::TWebServer(TWebService& service, TServerOptions options, std::ostream& log)
    : impl_(std::make_unique<TImpl>(service, std::move(options), log)) {}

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
    signals.emplace(impl_->io, SIGINT, SIGTERM);
    signals->async_wait([this](beast::error_code ec, int) {
      if (!ec) impl_->io.stop();
    });
  }
  impl_->Accept();
  impl_->io.run();
}

void TWebServer::Stop() {
  asio::post(impl_->io, [this] { impl_->io.stop(); });
}

}  // namespace okb::web
