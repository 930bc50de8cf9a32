#include "console.h"

#include <cstdlib>
#include <string>
#include <streambuf>

#include "platform.h"

namespace console {
namespace {

// Text-mode standard output: LF becomes CR LF, bytes collect in a 512-byte
// block that goes out when full and on every flush. The platform keeps the
// bytes themselves, ready for a signal that ends the program.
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
    if (!platform::hold(&c, 1)) return false;
    return ++used_ < block || write_out();
  }

  bool write_out() {
    used_ = 0;
    return platform::write_out();
  }

  static constexpr std::size_t block = 512;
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

bool prervano() { return platform::hangup_pending(); }

namespace {

// Writes out what cout holds and gives the terminal back; tells whether all
// output reached standard output, and says so on standard error if not.
bool finish() {
  cout.flush();
  platform::restore();
  const std::string why = platform::write_failure();
  if (!why.empty()) platform::write_error("viselica: не удалось вывести текст: " + why);
  return why.empty();
}

}  // namespace

void exit(int status) {
  // Output lost is a failure, whatever the game meant to end with.
  if (!finish() && status == 0) status = 1;
  std::exit(status);
}

void fail(std::string_view utf8_message) {
  (void)finish();
  platform::write_error(utf8_message);
  std::exit(1);
}

}  // namespace console
