#pragma once
// What a platform gives the console. With list_files.h (the word lists)
// and clock.h this is the seam: everything the game and the word choice
// touch of the system. One folder per platform (posix/, windows/, web/)
// implements all of it and is the only place with that platform's headers;
// the build links one of them, the `platform` object library, into the
// program, and a test may link a fake one in its place. The seam is crossed
// one way: nothing below includes or calls the portable layer; the portable
// layer (console/, words/) calls down, and acts on what these calls return.
//
// Sections, in the order every platform file follows:
//   start and end  set the terminal up, give it back, die of a signal
//   output         standard output's encoding, its writes, clears
//   keys           the key wait, the quit key, a long task's interruption
//   messages       text outside a game: help, errors, language

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace console::platform {

// ---- start and end ------------------------------------------------------------

// Standard output as the platform found it at start.
struct Screen {
  bool terminal = false;   // standard output is the terminal
  bool adds_cr = false;    // that terminal turns every LF into CR LF itself
  bool can_clear = false;  // that terminal can be cleared, so redrawn
  // The game plays on that terminal's alternate screen, which its end leaves
  // with the shell's screen as it was, the cursor where it was.
  bool own_screen = false;
  // What clears it, as it is written among the text; empty with can_clear
  // where clear_screen() clears it by calls instead.
  std::string clear;
};

// Sets keys and screen up for the game, fills `screen`, and arranges the
// restore on every way out. An error in UTF-8 words when the game cannot
// start (nothing is changed then); empty once started.
std::string start(Screen& screen);

// Gives the terminal its own settings back; safe to call more than once.
void restore();

// Whether a signal (or a console event) has come that ends the program. Its
// handler only records it; the portable layer, told so by read_key or interruption,
// writes out what is kept, restores and calls die().
bool ending();

// Ends the program as the signal that came ends it (the parent sees that
// signal); the exit status of the platform's interrupt where there is none.
[[noreturn]] void die();

// ---- output -------------------------------------------------------------------

// Writes `text` to standard output, in one write where the system takes it
// whole, waiting while it takes nothing (once ending() is true, a second at
// most). On a terminal (Screen::terminal) the text is CP866, converted as it
// is written to what the terminal shows, and `clear` (Screen::clear, written
// as it is) goes before the byte at each of `clears_at` (in order; the text's
// size for a clear at its end); elsewhere the bytes go as they are. A game in
// the background waits for the foreground before it writes to its terminal.
// False once a write has failed: write_failure() says why, and every later
// write fails at once.
bool write_out(std::string_view text, std::string_view clear = {},
               std::span<const std::size_t> clears_at = {});

// Why a write to standard output failed, as the system told it; the portable
// layer words it in the user's language.
struct WriteFailure {
  enum Kind { none, reader_gone, no_space, closed, io_error, too_large, not_taking, other };
  Kind kind = none;
  unsigned long code = 0;  // the system's error code, for `other`
  std::string said;        // the system's own words for `code`, UTF-8, maybe empty
};
WriteFailure write_failure();

// Blanks the screen by the platform's own means: the controlling terminal
// when standard output goes elsewhere (only while the game is in its
// foreground), or standard output's console where Screen::clear is empty.
void clear_screen();

// ---- keys ---------------------------------------------------------------------

// What read_key and interruption give besides key bytes.
constexpr int screen_spoilt = -1;    // the screen wants its text again: after a stop, a resize
constexpr int quit_pressed = -2;     // the quit key was pressed
constexpr int no_more_keys = -3;     // input has ended, or the terminal hung up
constexpr int ended_by_signal = -4;  // a signal came that ends the program: ending() is true

// Waits for one key: its byte, 0..255, or one of the values above.
int read_key();

// What interrupts a long task, asked between two of its steps (the word
// choice asks after every block of the list) without waiting: quit_pressed,
// no_more_keys or ended_by_signal once one has come, else 0. Keys typed meanwhile are kept for
// read_key, in order; a stop asked for is made here.
int interruption();

// The key that read_key gives as quit_pressed, for the help to name ("Ctrl-\"),
// empty for none; `terminal_setting` tells whether the player may change it.
// Start need not have run.
std::string quit_key_name(bool& terminal_setting);

// ---- messages -----------------------------------------------------------------

// The user's language where the platform keeps it itself, as a locale name
// ("ru_RU"); empty where the environment's locale variables say it.
std::string system_language();

// One line on standard error, converted from UTF-8 to the local encoding.
void write_error(std::string_view utf8_line);

// UTF-8 text to standard output in the locale's encoding, as it is, for a
// text printed instead of a game (start need not have run); false when the
// write failed, and write_failure() says why.
bool write_text(std::string_view utf8_text);

}  // namespace console::platform
