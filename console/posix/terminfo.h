#pragma once
// The clear and the alternate screen of the terminal in TERM, from the
// terminfo database.

#include <string>

namespace console {

// Padding marks left out of each.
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

Terminfo terminfo();

}  // namespace console
