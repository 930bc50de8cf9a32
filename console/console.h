#pragma once
// The PC text console as the game sees it: a screen to clear, one output
// stream of CP866 bytes, a keyboard giving one byte a key, and program end.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "cp866.h"

namespace console {

// Sets the terminal up for the game: keys raw and without echo, converted
// from and to the locale's encoding, and the terminal's own settings given
// back on every way out (exit, fail, end of input, a hangup, the quit key,
// every signal that ends the program; a stop until the game goes on). A
// signal that ends the program is acted on where the game waits or where the
// word choice, told so by the platform's interruption(), stops and the game calls
// exit(1): what cout holds is written out, the terminal given back, and the
// game dies of that signal; a hangup ends it as exit(1) does. Signals ignored
// at start stay ignored. Call once before any other console operation.
void start();

// main's argv[0], from which a system that cannot tell the program's path
// otherwise finds the sample list installed beside it (--help names it
// before start): first thing of all.
void started_as(const char* argv0);

// Blanks the screen and puts the cursor top-left, on the controlling terminal
// when standard output goes elsewhere (only while the game is in the
// terminal's foreground); does nothing without a terminal.
void clrscr();

// Standard output in text mode: every LF goes out as CR LF. Unit-buffered on a
// terminal (its board on the screen by the key wait), otherwise written in
// 512-byte blocks and at program end; console.cpp states the rule at its
// buffer. A write that fails for good puts it in the failed state: later
// insertions write nothing, and the program's end says so on standard error
// with status 1.
//
// The game's own insertions (texts, single characters, numbers) keep the
// stream's rules but take a short way to its buffer: a board is some twenty
// insertions, and the general ones spend more on their sentry and padding
// than on the bytes. With a field width set they go the general way.
class TextStream final : public std::ostream {
 public:
  explicit TextStream(std::streambuf* buf) : std::ostream(buf) {}

  using std::ostream::operator<<;
  TextStream& operator<<(const char* text) {
    if (text == nullptr || width() != 0) {
      static_cast<std::ostream&>(*this) << text;
      return *this;
    }
    return put_text(text, std::char_traits<char>::length(text));
  }
  TextStream& operator<<(char ch) {
    if (width() != 0) {
      static_cast<std::ostream&>(*this) << ch;
      return *this;
    }
    return put_char(ch);
  }
  TextStream& operator<<(int n) {
    std::ostream::operator<<(n);
    return *this;
  }

 private:
  // What a sentry and a general insertion without a width do, for `size`
  // bytes at `data` (as sputn takes them) and for one character (as sputc).
  TextStream& put_text(const char* data, std::size_t size);
  TextStream& put_char(char ch);
};
extern TextStream cout;

// Waits for one key and returns its byte, 0..255, without echo. A key with an
// extended code gives 0, then its scan code. A screen spoilt meanwhile (a stop,
// a resize) is drawn again. Ends the program (status 1) when no more keys can
// come or the terminal's quit character is typed.
int getch();

// Writes out what cout holds, restores the terminal and ends with `status`
// (1 instead of 0 when output was lost), or dies of the signal that came.
[[noreturn]] void exit(int status);

// Ends the program on an error: cout written out, the terminal restored, then
// `utf8_message` and a line end on standard error in the locale's encoding;
// exit status 1.
[[noreturn]] void fail(std::string_view utf8_message);

// Writes `utf8_text` to standard output in the locale's encoding, for a text
// printed instead of a game (start need not have run); false when the write
// failed, which a line on standard error then names.
bool write_text(std::string_view utf8_text);

// The key that ends the game at once, as the help names it (such as Ctrl-\),
// in UTF-8, or empty when there is none; and whether it is a setting of the
// terminal's, which the player may change. Start need not have run.
struct QuitKey {
  std::string name;
  bool terminal_setting = false;
};
QuitKey quit_key();

// Whether the program's own texts (the help, the messages on standard error)
// are to be in Russian. Where the system keeps the user's language apart from
// the environment (Windows sets no LANG), it alone decides; elsewhere the
// locale variables do, as language.h reads them. The game's screens are
// Russian whatever the locale.
bool texts_in_russian();

}  // namespace console
