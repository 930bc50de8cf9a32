#pragma once
// What each platform gives the console: one file per platform implements
// these, and is the only file with that platform's headers.

#include <cstddef>
#include <string>
#include <string_view>

namespace console::platform {

// Sets keys and screen up for the game and arranges the restore on every way
// out. Tells whether standard output is the terminal.
bool start();

// Takes CP866 bytes for standard output, converted for the terminal when it
// is one, and keeps them ready: a signal that ends the program writes out
// what is kept. Writes out first when there is no room; false once a write
// has failed (what comes after is dropped).
bool hold(const char* data, std::size_t size);

// Writes out all that is kept, waiting while standard output is not ready;
// false once a write has failed.
bool write_out();

// Why a write to standard output failed, in UTF-8 words; empty while none did.
std::string write_failure();

// Blanks the screen and puts the cursor top-left, wherever the screen is.
void clear();

// One key byte, 0..255; ends the program when no more keys can come.
int read_key();

// Whether a hangup has come that the game has not yet acted on.
bool hangup_pending();

// Gives the terminal its own settings back; safe to call more than once.
void restore();

// One line on standard error, converted from UTF-8 to the local encoding.
void write_error(std::string_view utf8_line);

}  // namespace console::platform
