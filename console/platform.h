#pragma once
// What each platform gives the console: one file per platform implements
// these, and is the only file with that platform's headers.

#include <cstddef>
#include <string>
#include <string_view>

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

// Writes bytes to standard output as they are; false when the write failed.
bool write_out(const char* data, std::size_t size);

// Appends CP866 text as the terminal on standard output shows it.
void to_screen(std::string& out, std::string_view cp866);

// Appends what blanks the terminal on standard output and puts its cursor
// top-left; nothing when it has no clear.
void screen_clear(std::string& out);

// Blanks the controlling terminal when standard output goes elsewhere.
void clear();

// What read_key gives besides key bytes.
constexpr int redraw = -1;    // the screen wants its text again: after a stop, a resize
constexpr int quit_key = -2;  // the terminal's quit character was typed

// One key byte, 0..255, or redraw or quit_key; ends the program when no more
// keys can come.
int read_key();

// Gives the terminal its own settings back; safe to call more than once.
void restore();

// One line on standard error, converted from UTF-8 to the local encoding.
void write_error(std::string_view utf8_line);

// UTF-8 text to standard output in the locale's encoding, as it is; false
// when the write failed.
bool write_text(std::string_view utf8_text);

}  // namespace console::platform

namespace console {

// For signal handlers that end the program: the screen bytes not yet
// written, and then the line end that leaves the cursor at the start of a
// line (empty when it is there). Both are ready-made and safe to read from a
// handler.
std::string_view pending_screen();
std::string_view closing_line_end();

}  // namespace console
