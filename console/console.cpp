// The console the game sees, the same on every platform:
//   standard output  its one buffer, and when bytes reach it
//   frame            a terminal's text since its last clear, for a redraw
//   text stream      cout: runs of CP866 text, LF as CR LF
//   operations       start, clrscr, getch, exit, fail and the rest of console.h
#include "console.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <streambuf>
#include <string>

#include "language.h"
#include "messages.h"
#include "list_files.h"
#include "platform.h"
#include "text_mode.h"

namespace console {
namespace {

platform::Screen screen;

// ---- standard output ------------------------------------------------------------

// Standard output's one buffer: the bytes as they are to be written. When
// they reach standard output, the whole rule:
//   - on a terminal, at the key wait: getch writes out the board, so that it
//     reaches the screen in one write; before that only a clear made by
//     calls (what comes before it goes first) or a full buffer (16 KiB, a
//     board many times over) writes anything, and a redraw, made at the key
//     wait, goes out at once;
//   - elsewhere (a file, a pipe), in whole blocks of 512 bytes as they fill,
//     as a C library's buffer writes a file; the key wait writes nothing;
//   - at every end (exit and fail, which the quit key, the end of the keys
//     and a signal that ends the program come to as well), what is left.
// In front of it, cout's put area holds CP866 text whose line ends are not
// yet CR LF (at most 512 bytes; on a terminal it is handed on at every
// insertion); beside it, the frame keeps the terminal's text since its last
// clear, for a redraw.
class Output {
 public:
  void to_terminal() { terminal_ = true; }

  // Bytes for the terminal, already as it shows them.
  bool keep(std::string_view data) {
    while (!data.empty() && !failed_) {
      if (used_ == sizeof bytes_ && !write_out()) break;
      const std::size_t n = std::min(data.size(), sizeof bytes_ - used_);
      std::memcpy(bytes_ + used_, data.data(), n);
      used_ += n;
      data.remove_prefix(n);
    }
    return !failed_;
  }

  // Text for a file or a pipe, each LF as CR LF: expanded behind what is
  // kept, then the whole blocks written out and the rest moved to the front.
  bool keep_text(std::string_view text) {
    while (!text.empty() && !failed_) {
      const std::size_t n = std::min(text.size(), piece);
      used_ = static_cast<std::size_t>(with_cr(bytes_ + used_, text.data(), n) - bytes_);
      text.remove_prefix(n);
      std::size_t sent = 0;
      for (; used_ - sent >= block; sent += block) {
        if (!platform::write_out(bytes_ + sent, block)) {
          failed_ = true;
          used_ = 0;
          return false;
        }
      }
      used_ -= sent;
      if (sent != 0) std::memmove(bytes_, bytes_ + sent, used_);
    }
    return !failed_;
  }

  // The key wait: the board goes out on a terminal (cout, unit-buffered
  // there, has handed on all of it); elsewhere nothing.
  bool at_key_wait() { return !terminal_ || write_out(); }

  // Writes out all that is kept; false once a write has failed (what is
  // kept then is dropped, and so is all that comes after).
  bool write_out() {
    if (!failed_ && used_ > 0 && !platform::write_out(bytes_, used_)) failed_ = true;
    used_ = 0;
    return !failed_;
  }

 private:
  static constexpr std::size_t block = 512;
  // Text taken at a time: with a block's rest kept before it and its CRs,
  // it fits in the buffer, with room for with_cr's stores beyond its end.
  static constexpr std::size_t piece = 4096;

  alignas(16) char bytes_[16384];
  static_assert(block + 2 * piece + with_cr_spill <= sizeof bytes_);
  std::size_t used_ = 0;
  bool terminal_ = false;
  bool failed_ = false;
};

Output output;

// ---- frame ----------------------------------------------------------------------

// A terminal's text, the redraw copy beside the output buffer: converted for
// the terminal on its way there, and remembered as CP866 since the last
// clear, so that a screen spoilt by a shell (after a stop) or
// by a resize can be cleared and written again, the cursor ending where it
// was.
class Frame {
 public:
  Frame() { since_clear_.reserve(max_redraw); }

  bool text(std::string_view cp866) {
    if (cp866.empty()) return true;
    if (since_clear_.size() + cp866.size() <= max_redraw)
      since_clear_.append(cp866);
    else
      whole_ = false;  // too long to keep; no redraw until the next clear
    const char last = cp866.back();
    at_line_start_ = last == '\n' || last == '\r';
    return show(cp866);
  }

  bool clear() {
    if (!screen.can_clear) return true;  // boards follow one another
    since_clear_.clear();
    whole_ = true;
    at_line_start_ = true;
    return put_clear();
  }

  // At the end: the shell's prompt is to begin a line of its own. Not on a
  // screen of the game's own: leaving it brings the shell's cursor back to
  // where it was when the game entered it (after a typed command, a line's
  // start), and a line end before would only move the cursor on a screen
  // about to go, one after would leave an empty line.
  bool end_line() {
    if (at_line_start_ || screen.own_screen) return true;
    at_line_start_ = true;
    return show(screen.adds_cr ? "\n" : "\r\n");
  }

  // The screen as it was after the last write: cleared, and the text since
  // the clear written again. Nothing without a clear or with text too long.
  bool redraw() {
    if (!screen.can_clear || !whole_) return true;
    return put_clear() && show(since_clear_) && output.write_out();
  }

 private:
  // Well over a board: under 1 KiB of CP866, even with a 510-letter word.
  static constexpr std::size_t max_redraw = 4096;

  // The one place where text becomes what the terminal shows.
  bool show(std::string_view cp866) {
    converted_.clear();
    platform::to_screen(converted_, cp866);
    return output.keep(converted_);
  }

  static bool put_clear() {
    if (!screen.clear.empty()) return output.keep(screen.clear);
    // Cleared by calls: what is kept goes first.
    const bool written = output.write_out();
    platform::clear_screen();
    return written;
  }

  bool at_line_start_ = true;
  std::string since_clear_;
  bool whole_ = false;     // since_clear_ holds all text since a clear
  std::string converted_;  // scratch, kept for its capacity
};

Frame frame;

// ---- text stream ----------------------------------------------------------------

// Text-mode standard output. Insertions land in the put area; its runs go
// on with each LF as CR LF: into the frame on a terminal, a line at a time,
// straight into the output buffer elsewhere.
class TextBuf : public std::streambuf {
 public:
  TextBuf() { setp(area_, area_ + sizeof area_); }

  // On a terminal that adds the CR to every LF itself, the LF goes alone.
  void to_screen(bool adds_cr) {
    screen_ = true;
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
    if (!screen_) return output.keep_text(cp866);
    while (add_cr_) {
      const std::size_t lf = cp866.find('\n');
      if (lf == std::string_view::npos) break;
      if (!frame.text(cp866.substr(0, lf)) || !frame.text("\r\n")) return false;
      cp866.remove_prefix(lf + 1);
    }
    return frame.text(cp866);
  }

  char area_[512];
  bool screen_ = false;
  bool add_cr_ = true;
};

TextBuf text_buf;

// What stays to be written at every orderly end, and the terminal given
// back; tells whether all output reached standard output, and says so on
// standard error if not (unless a signal ends the program: it says enough).
bool finish() {
  cout.flush();
  if (screen.terminal) (void)frame.end_line();
  (void)output.write_out();
  platform::restore();
  const platform::WriteFailure why = platform::write_failure();
  if (why.kind == why.none) return true;
  if (!platform::ending()) platform::write_error(lost_output_message(why, texts_in_russian()));
  return false;
}

}  // namespace

std::string lost_output_message(const platform::WriteFailure& why, bool russian) {
  using F = platform::WriteFailure;
  struct Words {
    F::Kind kind;
    const char* russian;
    const char* english;
  };
  static constexpr Words words[] = {
      {F::reader_gone, "читающая сторона канала закрыта", "the pipe's reader has gone"},
      {F::no_space, "нет места на устройстве", "no space left on the device"},
      {F::closed, "стандартный вывод закрыт", "standard output is closed"},
      {F::io_error, "ошибка ввода-вывода", "input/output error"},
      {F::too_large, "файл слишком велик", "the file has grown too large"},
      {F::not_taking, "вывод не принимает данные", "the output takes no more data"},
  };
  std::string line = russian ? "viselica: не удалось вывести текст: "
                               : "viselica: cannot write the output: ";
  for (const Words& w : words)
    if (w.kind == why.kind) return line + (russian ? w.russian : w.english);
  // Anything else by its code, with the system's own words for it.
  line += (russian ? "ошибка " : "error ") + std::to_string(why.code);
  if (!why.said.empty()) line += " (" + why.said + ")";
  return line;
}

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
    output.to_terminal();
    text_buf.to_screen(screen.adds_cr);
    cout.setf(std::ios::unitbuf);  // every insertion into the frame at once
  }
}

void clrscr() {
  if (!screen.terminal) return platform::clear_screen();
  cout.flush();
  if (!frame.clear()) cout.setstate(std::ios::badbit);
}

int getch() {
  if (!output.at_key_wait()) cout.setstate(std::ios::badbit);
  for (;;) {
    const int key = platform::read_key();
    if (key >= 0) return key;
    if (key != platform::screen_spoilt) exit(1);  // the quit key, the end of the keys, a signal
    if (!frame.redraw()) cout.setstate(std::ios::badbit);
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
