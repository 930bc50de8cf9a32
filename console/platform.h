#pragma once
// What each platform gives the console: one file per platform implements
// these, and is the only file with that platform's headers.

#include <cstddef>
#include <string>
#include <string_view>

#include "console.h"

namespace console::platform {

// Standard output as the platform found it at start.
struct Screen {
  bool terminal = false;  // standard output is the terminal
  bool adds_cr = false;   // that terminal turns every LF into CR LF itself
  bool can_clear = false; // that terminal has a clear, so it can be redrawn
};

// Sets keys and screen up for the game and arranges the restore on every way
// out.
Screen start();

// Takes bytes for standard output, as they are to be written, and keeps them
// ready: a signal that ends the program writes out what is kept. Writes out
// first when there is no room; false once a write has failed (what comes
// after is dropped).
bool hold(const char* data, std::size_t size);

// Writes out all that is kept, waiting while standard output is not ready;
// false once a write has failed.
bool write_out();

// Why a write to standard output failed, in UTF-8 words; empty while none did.
std::string write_failure();

// Appends CP866 text as the terminal on standard output shows it.
void to_screen(std::string& out, std::string_view cp866);

// Appends what blanks the terminal on standard output and puts its cursor
// top-left; nothing when it has no clear.
void screen_clear(std::string& out);

// Blanks the controlling terminal when standard output goes elsewhere, if
// the game's process group is in the foreground there.
void clear();

// What read_key gives besides key bytes.
constexpr int redraw = -1;    // the screen wants its text again: after a stop, a resize
constexpr int quit_key = -2;  // the terminal's quit character was typed

// One key byte, 0..255, or redraw or quit_key; ends the program when no more
// keys can come.
int read_key();

// Whether a hangup has come that the game has not yet acted on.
bool hangup_pending();

// The key whose press read_key gives as quit_key, for the help to name.
QuitKey quit_key_name();

// The user's language where the platform keeps it itself, as a locale name
// ("ru_RU"); empty where the environment's locale variables say it.
std::string system_language();

// Gives the terminal its own settings back; safe to call more than once.
void restore();

// One line on standard error, converted from UTF-8 to the local encoding.
void write_error(std::string_view utf8_line);

// UTF-8 text to standard output in the locale's encoding, as it is; false
// when the write failed.
bool write_text(std::string_view utf8_text);

}  // namespace console::platform

namespace console {

// For signal handlers that end the program: the line end that leaves the
// cursor at the start of a line after what is kept (empty when it is there).
// Ready-made and safe to read from a handler.
std::string_view closing_line_end();

}  // namespace console
