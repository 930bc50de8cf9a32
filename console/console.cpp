#include "console.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <streambuf>
#include <string>

#include "platform.h"

namespace console {
namespace {

platform::Screen screen;

// What the terminal gets at the next key wait: the game's text (converted for
// the terminal) and clears, collected so that a whole board reaches the
// terminal in one write instead of piece by piece. Signal handlers read the
// bytes not yet written, hence a fixed array and a length published after
// its bytes.
//
// It also keeps the CP866 text written since the last clear, so that a
// screen spoilt by a shell (after a stop) or by a resize can be cleared and
// written again, the cursor ending where it was.
class Frame {
 public:
  Frame() { since_clear_.reserve(max_redraw); }

  // CP866 text, as the text stream hands it out.
  bool text(std::string_view cp866) {
    if (cp866.empty()) return true;
    if (since_clear_.size() + cp866.size() <= max_redraw)
      since_clear_.append(cp866);
    else
      whole_ = false;  // too long to keep; no redraw until the next clear
    const char last = cp866.back();
    at_line_start_ = last == '\n' || last == '\r' ? 1 : 0;
    converted_.clear();
    platform::to_screen(converted_, cp866);
    return append(converted_);
  }

  bool clear() {
    if (!screen.can_clear) return true;  // boards follow one another
    since_clear_.clear();
    whole_ = true;
    at_line_start_ = 1;
    converted_.clear();
    platform::screen_clear(converted_);
    return append(converted_);
  }

  // At the end: the shell's prompt is to begin a line of its own.
  bool end_line() {
    const std::string_view end = line_end();
    at_line_start_ = 1;
    return append(end);
  }

  // The screen as it was after the last write: cleared, and the text since
  // the clear written again. Nothing without a clear or with text too long.
  bool redraw() {
    if (!screen.can_clear || !whole_) return true;
    converted_.clear();
    platform::screen_clear(converted_);
    platform::to_screen(converted_, since_clear_);
    return append(converted_) && write_out();
  }

  bool write_out() {
    const auto size = static_cast<std::size_t>(used_);
    if (size == 0) return true;
    const bool written = platform::write_out(bytes_, size);
    used_ = 0;
    return written;
  }

  std::string_view pending() const {
    return {bytes_, static_cast<std::size_t>(used_)};
  }

  std::string_view line_end() const {
    if (at_line_start_ != 0) return {};
    return screen.adds_cr ? "\n" : "\r\n";
  }

 private:
  // Well over a board: under 1 KiB of CP866, even with a 510-letter word.
  static constexpr std::size_t max_redraw = 4096;

  // Bytes that would overflow the array go out first.
  bool append(std::string_view data) {
    auto used = static_cast<std::size_t>(used_);
    if (used + data.size() > sizeof bytes_) {
      if (!write_out()) return false;
      used = 0;
      if (data.size() > sizeof bytes_) return platform::write_out(data.data(), data.size());
    }
    std::memcpy(bytes_ + used, data.data(), data.size());
    used_ = static_cast<std::sig_atomic_t>(used + data.size());
    return true;
  }

  // A CP866 character is at most 3 bytes in UTF-8: the redraw text fits.
  char bytes_[4 * max_redraw]{};
  volatile std::sig_atomic_t used_ = 0;
  volatile std::sig_atomic_t at_line_start_ = 1;
  std::string since_clear_;
  bool whole_ = false;     // since_clear_ holds all text since a clear
  std::string converted_;  // scratch, kept for its capacity
};

Frame frame;

// Text-mode standard output: LF becomes CR LF, bytes collect in a 512-byte
// block that goes out when full and on every flush: to standard output as
// they are, or on a terminal into the frame.
class TextBuf : public std::streambuf {
 public:
  // On a terminal that adds the CR to every LF itself, the LF goes alone.
  void to_screen(bool adds_cr) {
    screen_ = true;
    add_cr_ = !adds_cr;
  }

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof()))
      return sync() == 0 ? traits_type::not_eof(ch) : traits_type::eof();
    const char c = traits_type::to_char_type(ch);
    if (c == '\n' && add_cr_ && !put('\r')) return traits_type::eof();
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
    if (n == 0) return true;
    return screen_ ? frame.text({block_, n}) : platform::write_out(block_, n);
  }

  char block_[512]{};
  std::size_t used_ = 0;
  bool screen_ = false;
  bool add_cr_ = true;
};

TextBuf out_buf;

// What stays to be written at every orderly end.
void finish() {
  cout.flush();
  if (screen.terminal) {
    frame.end_line();
    frame.write_out();
  }
}

}  // namespace

std::string_view pending_screen() { return frame.pending(); }
std::string_view closing_line_end() { return frame.line_end(); }

std::ostream cout(&out_buf);

void start() {
  screen = platform::start();
  if (screen.terminal) {
    out_buf.to_screen(screen.adds_cr);
    cout.setf(std::ios::unitbuf);  // every insertion into the frame at once
  }
}

void clrscr() {
  if (!screen.terminal) return platform::clear();
  cout.flush();
  if (!frame.clear()) cout.setstate(std::ios::badbit);
}

int getch() {
  cout.flush();
  if (screen.terminal && !frame.write_out()) cout.setstate(std::ios::badbit);
  for (;;) {
    const int key = platform::read_key();
    if (key >= 0) return key;
    if (key == platform::quit_key) exit(1);
    if (!frame.redraw()) cout.setstate(std::ios::badbit);
  }
}

void exit(int status) {
  finish();
  platform::restore();
  std::exit(status);
}

void fail(std::string_view utf8_message) {
  finish();
  platform::restore();
  platform::write_error(utf8_message);
  std::exit(1);
}

bool write_text(std::string_view utf8_text) { return platform::write_text(utf8_text); }

}  // namespace console
