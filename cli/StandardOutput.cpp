#include "StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <streambuf>

#include "FileReasons.h"
#include "Okb.h"

namespace okb::cli {

// Passes everything to std::cout's own buffer and keeps the errno of the
// first write that failed: later calls change errno before the end.
class TStandardOutput::TWatchedBuffer : public std::streambuf {
 public:
  explicit TWatchedBuffer(std::streambuf* inner) : inner_(inner) {}
  std::streambuf* Inner() const { return inner_; }
  bool Failed() const { return failed_; }
  int Error() const { return error_; }
  // A failure found outside the buffer (stdout's own flush).
  void Keep(int error) {
    if (failed_) return;
    failed_ = true;
    error_ = error;
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return Watch([&] { return inner_->sputc(traits_type::to_char_type(c)); },
                 [](int_type put) { return traits_type::eq_int_type(put, traits_type::eof()); });
  }
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    return Watch([&] { return inner_->sputn(text, count); }, [count](std::streamsize put) { return put != count; });
  }
  int sync() override {
    return Watch([&] { return inner_->pubsync(); }, [](int synced) { return synced != 0; });
  }

 private:
  // Runs write; when failed(its result), keeps the errno it left. The
  // caller's errno is given back either way: std::cerr flushes std::cout
  // before each output, between a failed save and the report of its errno.
  template <typename Write, typename Failed>
  auto Watch(Write write, Failed failed) -> decltype(write()) {
    const int callers = errno;
    errno = 0;
    const auto result = write();
    if (failed(result)) Keep(errno);
    errno = callers;
    return result;
  }

  std::streambuf* inner_;
  bool failed_ = false;
  int error_ = 0;
};

TStandardOutput::TStandardOutput() : buffer_(std::make_unique<TWatchedBuffer>(std::cout.rdbuf())) {
  std::cout.rdbuf(buffer_.get());
}

TStandardOutput::~TStandardOutput() { std::cout.rdbuf(buffer_->Inner()); }

int TStandardOutput::Finish(int status) {
  std::cout.flush();
  errno = 0;
  if (std::fflush(stdout) != 0) buffer_->Keep(errno);
  if (std::ferror(stdout)) buffer_->Keep(0);
  if (!std::cout) buffer_->Keep(0);
  if (!buffer_->Failed()) return status;
  std::cerr << "okb: не удалось записать стандартный вывод";
  if (buffer_->Error() != 0) std::cerr << ": " << WriteFailureReason(buffer_->Error());
  std::cerr << "; вывод неполон\n";
  return kExitFailure;
}

}  // namespace okb::cli
