#pragma once
// What each platform gives the console: one file per platform implements
// these, and is the only file with that platform's headers.

#include <cstddef>
#include <string_view>

namespace console::platform {

// Sets keys and screen up for the game and arranges the restore on every way
// out. Tells whether standard output is the terminal.
bool start();

// Writes CP866 bytes to standard output, converted for the terminal when it
// is one; false when the write failed.
bool write_out(const char* data, std::size_t size);

// Blanks the screen and puts the cursor top-left, wherever the screen is.
void clear();

// One key byte, 0..255; ends the program when no more keys can come.
int read_key();

// Gives the terminal its own settings back; safe to call more than once.
void restore();

// One line on standard error, converted from UTF-8 to the local encoding.
void write_error(std::string_view utf8_line);

// UTF-8 text to standard output in the locale's encoding, as it is; false
// when the write failed.
bool write_text(std::string_view utf8_text);

}  // namespace console::platform
