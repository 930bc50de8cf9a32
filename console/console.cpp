#include "console.h"

#include <cstdlib>
#include <streambuf>

#include "platform.h"

namespace console {
namespace {

// Text-mode standard output: LF becomes CR LF, bytes collect in a 512-byte
// block that goes to the platform when full and on every flush.
class TextBuf : public std::streambuf {
 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof()))
      return sync() == 0 ? traits_type::not_eof(ch) : traits_type::eof();
    const char c = traits_type::to_char_type(ch);
    if (c == '\n' && !put('\r')) return traits_type::eof();
    return put(c) ? ch : traits_type::eof();
  }

  int sync() override { return write_out() ? 0 : -1; }

 private:
  bool put(char c) {
    block_[used_++] = c;
    return used_ < sizeof block_ || write_out();
  }

  bool write_out() {
    const std::size_t n = used_;
    used_ = 0;
    return n == 0 || platform::write_out(block_, n);
  }

  char block_[512]{};
  std::size_t used_ = 0;
};

TextBuf out_buf;

}  // namespace

std::ostream cout(&out_buf);

void start() {
  if (platform::start()) cout.setf(std::ios::unitbuf);
}

void clrscr() { platform::clear(); }

int getch() { return platform::read_key(); }

void exit(int status) {
  cout.flush();
  platform::restore();
  std::exit(status);
}

void fail(std::string_view utf8_message) {
  cout.flush();
  platform::restore();
  platform::write_error(utf8_message);
  std::exit(1);
}

bool write_text(std::string_view utf8_text) { return platform::write_text(utf8_text); }

}  // namespace console
