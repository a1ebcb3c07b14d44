// Standard output that remembers why a write failed.
#include "cli/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "model/failure.h"

namespace kelvora {

class StandardOutput::Buffer : public std::streambuf {
 public:
  Buffer() { setp(bytes_, bytes_ + sizeof bytes_); }
  int error() const { return error_; }

 protected:
  int overflow(int c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    for (const char* from = pbase(); from < pptr() && error_ == 0;) {
      const ssize_t written = ::write(STDOUT_FILENO, from, static_cast<std::size_t>(pptr() - from));
      if (written > 0) {
        from += written;
      } else if (written < 0 && errno != EINTR) {
        error_ = errno;
      }
    }
    setp(bytes_, bytes_ + sizeof bytes_);
    return error_ == 0 ? 0 : -1;
  }

 private:
  char bytes_[8192];
  int error_ = 0;  // the first failure's reason
};

StandardOutput::StandardOutput()
    : buffer_(std::make_unique<Buffer>()), previous_(std::cout.rdbuf(buffer_.get())) {}

StandardOutput::~StandardOutput() {
  std::cout.flush();
  std::cout.rdbuf(previous_);
}

void StandardOutput::check() {
  std::cout.flush();
  if (buffer_->error() == 0) return;
  throw Failure::error(std::string("kelvora: error writing standard output: ") +
                       std::strerror(buffer_->error()) + "\n");
}

}  // namespace kelvora
