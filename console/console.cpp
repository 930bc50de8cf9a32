// The console the game sees, the same on every platform:
//   output buffer    standard output's one buffer, when bytes leave it, and
//                    a terminal's text since its last clear, for a redraw
//   text stream      cout: runs of CP866 text, LF as CR LF
//   operations       start, clrscr, getch, exit, fail and the rest of console.h
#include "console.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <streambuf>
#include <string>

#include "language.h"
#include "list_files.h"
#include "messages.h"
#include "platform.h"
#include "text_mode.h"

namespace console {
namespace {

platform::Screen screen;

// ---- output buffer --------------------------------------------------------------

// Standard output's one buffer: CP866 text with a mark up to which it is
// written; the platform converts it for the terminal as it writes. When the
// text reaches standard output, the whole rule:
//   - on a terminal, at the key wait: getch writes from the mark to the end,
//     so that a board reaches the screen in one write; before that only a
//     clear made by calls (what comes before it goes first) or a full buffer
//     (16 KiB, a board many times over) writes anything, and a redraw, made
//     at the key wait, goes out at once;
//   - elsewhere (a file, a pipe), in whole blocks of 512 bytes as they fill,
//     as a C library's buffer writes a file; the key wait writes nothing;
//   - at every end (exit and fail, which the quit key, the end of the keys
//     and a signal that ends the program come to as well), what is left.
// On a terminal it holds the frame too: the text since the last clear, which
// a screen spoilt by a shell (after a stop) or by a resize is cleared and
// given again from, the cursor ending where it was. A clear is kept as a
// place in the text, written as the terminal's own bytes (Screen::clear);
// text before it not yet written stays in front of it.
// In front of the buffer, cout's put area holds CP866 text whose line ends
// are not yet CR LF (at most 512 bytes; on a terminal it is handed on at
// every insertion).
class OutputBuffer {
 public:
  void to_terminal() { terminal_ = true; }

  // Text for the terminal, its line ends as the terminal takes them.
  bool text(std::string_view cp866) {
    if (cp866.empty()) return true;
    if (failed_) return false;
    const char last = cp866.back();
    at_line_start_ = last == '\n' || last == '\r';
    if (cp866.size() > sizeof bytes_ - used_ && !make_room(cp866.size())) return false;
    if (cp866.size() > sizeof bytes_) return write(cp866);  // no frame to keep, none kept
    std::memcpy(bytes_ + used_, cp866.data(), cp866.size());
    used_ += cp866.size();
    return true;
  }

  // Text for a file or a pipe, each LF as CR LF: expanded behind what is
  // kept, then the whole blocks written out and the rest moved to the front.
  bool file_text(std::string_view text) {
    while (!text.empty() && !failed_) {
      const std::size_t n = std::min(text.size(), piece);
      used_ = static_cast<std::size_t>(with_cr(bytes_ + used_, text.data(), n) - bytes_);
      text.remove_prefix(n);
      std::size_t sent = 0;
      for (; used_ - sent >= block; sent += block) {
        if (!write({bytes_ + sent, block})) {
          used_ = 0;
          return false;
        }
      }
      used_ -= sent;
      if (sent != 0) std::memmove(bytes_, bytes_ + sent, used_);
    }
    return !failed_;
  }

  // The terminal's clear: the frame begins anew behind it.
  bool clear() {
    if (!screen.can_clear) return true;  // boards follow one another
    at_line_start_ = true;
    whole_ = true;
    if (screen.clear.empty()) {
      // Cleared by calls: what is kept goes first.
      const bool written = write_pending();
      platform::clear_screen();
      used_ = written_ = clear_at_ = 0;
      return written;
    }
    // Places for more clears than a game makes between two key waits (the
    // last board and the end screen): what is pending goes first.
    if (clears_ == max_clears && !write_pending()) return false;
    // What is written goes; what is not stays in front.
    used_ -= written_;
    std::memmove(bytes_, bytes_ + written_, used_);
    for (std::size_t i = 0; i < clears_; ++i) clears_at_[i] -= written_;
    written_ = 0;
    clear_at_ = used_;
    clears_at_[clears_++] = used_;
    return !failed_;
  }

  // At the end: the shell's prompt is to begin a line of its own. Not on a
  // screen of the game's own: leaving it brings the shell's cursor back to
  // where it was when the game entered it (after a typed command, a line's
  // start), and a line end before would only move the cursor on a screen
  // about to go, one after would leave an empty line.
  bool end_line() {
    if (at_line_start_ || screen.own_screen) return true;
    return text(screen.adds_cr ? "\n" : "\r\n");
  }

  // The key wait: the board goes out on a terminal (cout, unit-buffered
  // there, has handed on all of it); elsewhere nothing.
  bool at_key_wait() { return !terminal_ || write_pending(); }

  // The screen as it was after the last write: cleared, and the frame
  // written again. Nothing without a clear or with a frame too long to keep.
  bool redraw() {
    if (!screen.can_clear || !whole_) return true;
    const std::string_view frame(bytes_ + clear_at_, used_ - clear_at_);
    if (screen.clear.empty()) {
      const bool written = write_pending();
      platform::clear_screen();
      return written && write(frame);
    }
    static constexpr std::size_t at_start[] = {0};
    return write_pending() && write(frame, at_start);
  }

  // Writes from the mark to the end, the clears in their places; false once
  // a write has failed (then nothing more is written).
  bool write_pending() {
    std::size_t at[max_clears];
    for (std::size_t i = 0; i < clears_; ++i) at[i] = clears_at_[i] - written_;
    const bool written = write({bytes_ + written_, used_ - written_}, {at, clears_});
    clears_ = 0;
    written_ = used_;
    if (!terminal_) used_ = written_ = 0;  // no frame: what is written goes
    return written;
  }

 private:
  static constexpr std::size_t block = 512;
  // Text taken at a time: with a block's rest kept before it and its CRs,
  // it fits in the buffer, with room for with_cr's stores beyond its end.
  static constexpr std::size_t piece = 4096;

  bool write(std::string_view text, std::span<const std::size_t> clears_at = {}) {
    if (failed_) return false;
    if (text.empty() && clears_at.empty()) return true;
    failed_ = !platform::write_out(text, screen.clear, clears_at);
    return !failed_;
  }

  // Room for `size` bytes more: what is pending written, and what is written
  // dropped, but the frame while it fits beside them; when it does not, it
  // is no longer kept, and there is no redraw until the next clear.
  bool make_room(std::size_t size) {
    if (!write_pending()) return false;
    const std::size_t frame = whole_ ? used_ - clear_at_ : 0;
    if (frame + size > sizeof bytes_) {
      whole_ = false;
      used_ = 0;
    } else {
      std::memmove(bytes_, bytes_ + clear_at_, frame);
      used_ = frame;
    }
    written_ = used_;
    clear_at_ = 0;
    return true;
  }

  alignas(16) char bytes_[16384];
  static_assert(block + 2 * piece + with_cr_spill <= sizeof bytes_);
  std::size_t used_ = 0;
  std::size_t written_ = 0;   // the mark: what is before it is written
  std::size_t clear_at_ = 0;  // where the frame begins, behind its clear
  static constexpr std::size_t max_clears = 4;
  std::size_t clears_at_[max_clears]{};  // the places of the clears not yet written
  std::size_t clears_ = 0;
  bool whole_ = false;  // the frame holds all text since a clear
  bool at_line_start_ = true;
  bool terminal_ = false;
  bool failed_ = false;
};

OutputBuffer output_buffer;

// ---- text stream ----------------------------------------------------------------

// Text-mode standard output. Insertions land in the put area; its runs go
// on into the output buffer with each LF as CR LF: on a terminal a line at a
// time, elsewhere expanded as the buffer takes them.
class TextBuf : public std::streambuf {
 public:
  TextBuf() { setp(area_, area_ + sizeof area_); }

  // On a terminal that adds the CR to every LF itself, the LF goes alone.
  void for_terminal(bool adds_cr) {
    terminal_ = true;
    add_cr_ = !adds_cr;
  }

  // `size` bytes into the put area, or on after what it holds when they do
  // not fit; false when they could not be passed on.
  bool put(const char* data, std::size_t size) {
    if (size <= static_cast<std::size_t>(epptr() - pptr())) {
      std::memcpy(pptr(), data, size);
      pbump(static_cast<int>(size));
      return true;
    }
    return hand_out() && pass({data, size});
  }

 protected:
  int_type overflow(int_type ch) override {
    if (!hand_out()) return traits_type::eof();
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return put(s, static_cast<std::size_t>(n)) ? n : 0;
  }

  int sync() override { return hand_out() ? 0 : -1; }

 private:
  // What the put area holds, passed on; the area empty again.
  bool hand_out() {
    const std::string_view held(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(area_, area_ + sizeof area_);
    return held.empty() || pass(held);
  }

  bool pass(std::string_view cp866) const {
    if (!terminal_) return output_buffer.file_text(cp866);
    while (add_cr_) {
      const std::size_t lf = cp866.find('\n');
      if (lf == std::string_view::npos) break;
      if (!output_buffer.text(cp866.substr(0, lf)) || !output_buffer.text("\r\n")) return false;
      cp866.remove_prefix(lf + 1);
    }
    return output_buffer.text(cp866);
  }

  char area_[512];
  bool terminal_ = false;
  bool add_cr_ = true;
};

TextBuf text_buf;

// What stays to be written at every orderly end, and the terminal given
// back; tells whether all output reached standard output, and says so on
// standard error if not (unless a signal ends the program: it says enough).
bool finish() {
  cout.flush();
  if (screen.terminal) (void)output_buffer.end_line();
  (void)output_buffer.write_pending();
  platform::restore();
  const platform::WriteFailure why = platform::write_failure();
  if (why.kind == why.none) return true;
  if (!platform::ending()) platform::write_error(lost_output_message(why, texts_in_russian()));
  return false;
}

}  // namespace

// ---- operations -----------------------------------------------------------------

TextStream cout(&text_buf);

TextStream& TextStream::put_text(const char* data, std::size_t size) {
  if (rdbuf() != &text_buf || tie() != nullptr) {
    write(data, static_cast<std::streamsize>(size));  // the general way
    return *this;
  }
  if (!good()) {
    setstate(failbit);
    return *this;
  }
  if (!text_buf.put(data, size)) setstate(badbit);
  if ((flags() & unitbuf) != 0 && text_buf.pubsync() == -1) setstate(badbit);
  return *this;
}

TextStream& TextStream::put_char(char ch) {
  if (rdbuf() != &text_buf || tie() != nullptr) {
    put(ch);  // the general way
    return *this;
  }
  if (!good()) {
    setstate(failbit);
    return *this;
  }
  // As put() does: into the put area, and into a fresh one when it is full.
  if (std::streambuf::traits_type::eq_int_type(text_buf.sputc(ch), std::streambuf::traits_type::eof()))
    setstate(badbit);
  if ((flags() & unitbuf) != 0 && text_buf.pubsync() == -1) setstate(badbit);
  return *this;
}

void started_as(const char* argv0) { platform::started_as(argv0); }

void start() {
  if (const std::string error = platform::start(screen); !error.empty()) fail(error);
  if (screen.terminal) {
    output_buffer.to_terminal();
    text_buf.for_terminal(screen.adds_cr);
    cout.setf(std::ios::unitbuf);  // every insertion into the output buffer at once
  }
}

void clrscr() {
  if (!screen.terminal) return platform::clear_screen();
  cout.flush();
  if (!output_buffer.clear()) cout.setstate(std::ios::badbit);
}

int getch() {
  if (!output_buffer.at_key_wait()) cout.setstate(std::ios::badbit);
  for (;;) {
    const int key = platform::read_key();
    if (key >= 0) return key;
    if (key != platform::screen_spoilt) exit(1);  // the quit key, the end of the keys, a signal
    if (!output_buffer.redraw()) cout.setstate(std::ios::badbit);
  }
}

void exit(int status) {
  // Output lost is a failure, whatever the game meant to end with.
  if (!finish() && status == 0) status = 1;
  if (platform::ending()) platform::die();
  std::exit(status);
}

void fail(std::string_view utf8_message) {
  (void)finish();
  if (platform::ending()) platform::die();
  platform::write_error(utf8_message);
  std::exit(1);
}

bool write_text(std::string_view utf8_text) {
  if (platform::write_text(utf8_text)) return true;
  platform::write_error(lost_output_message(platform::write_failure(), texts_in_russian()));
  return false;
}

QuitKey quit_key() {
  QuitKey key;
  key.name = platform::quit_key_name(key.terminal_setting);
  return key;
}

bool texts_in_russian() {
  const std::string system = platform::system_language();
  if (!system.empty()) return russian_locale(system.c_str());
  return russian_locale(
      messages_locale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")));
}

}  // namespace console
