#pragma once
// What the terminfo database says of the terminal in TERM: its clear, and
// how to enter and leave its alternate screen.

#include <string>

namespace console {

// Padding marks expanded in each.
struct Terminfo {
  // The bytes that blank the screen and put the cursor top-left: terminfo's
  // "clear" for TERM; ESC [H ESC [2J when TERM is unset or unknown to
  // terminfo; empty for a terminal that has no clear (TERM=dumb).
  std::string clear;
  // terminfo's "smcup" and "rmcup": a screen of the program's own, and the
  // one it hid given back. Both empty unless terminfo has both.
  std::string enter;
  std::string leave;
};

Terminfo terminfo(int fd);

}  // namespace console
