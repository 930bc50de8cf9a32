#include "console.h"

#include <csignal>
#include <cstdlib>
#include <streambuf>
#include <string>

#include "platform.h"

namespace console {
namespace {

platform::Screen screen;

// What the terminal gets at the next key wait: the game's text (converted for
// the terminal) and clears, collected so that a whole board reaches the
// terminal in one write instead of piece by piece. The platform keeps the
// bytes, ready for a signal handler that ends the program.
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
    converted_.clear();
    platform::to_screen(converted_, cp866);
    const bool kept = append(converted_);
    const char last = cp866.back();
    at_line_start_ = last == '\n' || last == '\r' ? 1 : 0;  // after the bytes, for a handler
    return kept;
  }

  bool clear() {
    if (!screen.can_clear) return true;  // boards follow one another
    since_clear_.clear();
    whole_ = true;
    converted_.clear();
    platform::screen_clear(converted_);
    const bool kept = append(converted_);
    at_line_start_ = 1;
    return kept;
  }

  // At the end: the shell's prompt is to begin a line of its own.
  bool end_line() {
    const std::string_view end = line_end();
    const bool kept = append(end);
    at_line_start_ = 1;
    return kept;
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

  bool write_out() { return platform::write_out(); }

  std::string_view line_end() const {
    if (at_line_start_ != 0) return {};
    return screen.adds_cr ? "\n" : "\r\n";
  }

 private:
  // Well over a board: under 1 KiB of CP866, even with a 510-letter word.
  static constexpr std::size_t max_redraw = 4096;

  static bool append(std::string_view data) { return platform::hold(data.data(), data.size()); }

  volatile std::sig_atomic_t at_line_start_ = 1;
  std::string since_clear_;
  bool whole_ = false;     // since_clear_ holds all text since a clear
  std::string converted_;  // scratch, kept for its capacity
};

Frame frame;

// Text-mode standard output: LF becomes CR LF, bytes collect in a 512-byte
// block that goes out when full and on every flush: on a terminal into the
// frame; elsewhere the platform keeps every byte at once, ready for a signal
// that ends the program, and writes the block out as it is.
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
    if (screen_) {
      block_[used_++] = c;
      return used_ < sizeof block_ || write_out();
    }
    if (!platform::hold(&c, 1)) return false;
    return ++used_ < sizeof block_ || write_out();
  }

  bool write_out() {
    const std::size_t n = used_;
    used_ = 0;
    if (screen_) return n == 0 || frame.text({block_, n});
    return platform::write_out();
  }

  char block_[512]{};  // on a terminal: the text on its way to the frame
  std::size_t used_ = 0;
  bool screen_ = false;
  bool add_cr_ = true;
};

TextBuf out_buf;

// What stays to be written at every orderly end, and the terminal given
// back; tells whether all output reached standard output, and says so on
// standard error if not.
bool finish() {
  cout.flush();
  if (screen.terminal) {
    frame.end_line();
    frame.write_out();
  }
  platform::restore();
  const std::string why = platform::write_failure();
  if (!why.empty()) platform::write_error(vyvod_poteryan(why));
  return why.empty();
}

}  // namespace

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
  // The board reaches a terminal before the wait; elsewhere text goes in
  // blocks, and a signal that ends the game writes out what is held.
  if (screen.terminal) {
    cout.flush();
    if (!frame.write_out()) cout.setstate(std::ios::badbit);
  }
  for (;;) {
    const int key = platform::read_key();
    if (key >= 0) return key;
    if (key == platform::quit_key) exit(1);
    if (!frame.redraw()) cout.setstate(std::ios::badbit);
  }
}

bool prervano() { return platform::hangup_pending(); }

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

bool write_text(std::string_view utf8_text) { return platform::write_text(utf8_text); }

QuitKey quit_key() { return platform::quit_key_name(); }

std::string system_language() { return platform::system_language(); }

}  // namespace console
