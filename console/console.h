#pragma once
// The PC text console as the game sees it: a screen to clear, one output
// stream of CP866 bytes, a keyboard giving one byte a key, and program end.

#include <ostream>
#include <string_view>

#include "cp866.h"

namespace console {

// Sets the terminal up for the game: keys raw and without echo, converted
// from and to the locale's encoding, and the terminal's own settings given
// back on every way out (exit, fail, end of input, SIGTERM, SIGHUP, SIGQUIT,
// SIGINT; SIGTSTP until SIGCONT). Call once before any other console operation.
void start();

// Blanks the screen and puts the cursor top-left, on the controlling terminal
// when standard output goes elsewhere; does nothing without a terminal.
void clrscr();

// Standard output in text mode: every LF goes out as CR LF. Unit-buffered on a
// terminal, otherwise written in 512-byte blocks and at program end.
extern std::ostream cout;

// Waits for one key and returns its byte, 0..255, without echo. A key with an
// extended code gives 0, then its scan code. Ends the program (status 1) when
// no more keys can come.
int getch();

// Writes out what cout holds, restores the terminal and ends with `status`.
[[noreturn]] void exit(int status);

// Ends the program on an error: cout written out, the terminal restored, then
// `utf8_message` and a line end on standard error in the locale's encoding;
// exit status 1.
[[noreturn]] void fail(std::string_view utf8_message);

// Writes `utf8_text` to standard output in the locale's encoding, for a text
// printed instead of a game (start need not have run); false when the write
// failed.
bool write_text(std::string_view utf8_text);

}  // namespace console
