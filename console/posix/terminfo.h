#pragma once
// The clear sequence of the terminal in TERM, from the terminfo database.

#include <string>

namespace console {

// The bytes that blank the screen of the terminal in TERM and put its cursor
// top-left, padding marks left out: terminfo's "clear" for TERM; ESC [H ESC [2J
// when TERM is unset or unknown to terminfo; empty for a terminal that has no
// clear (TERM=dumb).
std::string terminfo_clear();

}  // namespace console
