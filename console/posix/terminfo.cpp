// The only file that includes <term.h>: its capability macros (lines, columns,
// clear_screen and hundreds more) clash with ordinary names everywhere else.
#include "terminfo.h"

#include <term.h>
#include <termcap.h>

#include <cstdint>
#include <cstdlib>

namespace console {
namespace {

std::string* expanded = nullptr;  // where tputs puts its bytes

int put_byte(int byte) {
  expanded->push_back(static_cast<char>(byte));
  return byte;
}

// A string capability of the terminal set up, padding marks expanded; empty
// when it has none.
std::string capability(const char* name) {
  std::string bytes;
  const char* const value = tigetstr(name);
  // (char*)-1 would say that the name is no string capability.
  if (value == nullptr || reinterpret_cast<std::intptr_t>(value) == -1) return bytes;
  // tputs turns padding marks such as vt100's $<50> into the delay they ask
  // for (or nothing), so that no mark reaches the screen.
  // At no line speed padding takes no bytes: a terminal emulator or a
  // console needs none, and at the pty's 38400 baud vt100's 50 ms would be
  // some 200 NUL bytes a clear.
  ospeed = 0;
  expanded = &bytes;
  tputs(value, 1, put_byte);
  expanded = nullptr;
  return bytes;
}

}  // namespace

Terminfo terminfo(int fd) {
  static constexpr char ansi[] = "\x1b[H\x1b[2J";
  Terminfo found;
  const char* const name = std::getenv("TERM");
  if (name == nullptr || *name == '\0') {
    found.clear = ansi;
    return found;
  }
  // With an error pointer setupterm reports an unknown TERM instead of
  // printing a message and ending the program.
  int error = 0;
  // 0 is ncurses' OK, a name from <curses.h>.
  if (setupterm(name, fd, &error) != 0) {
    if (error != 1) found.clear = ansi;  // 1: a hardcopy terminal
    return found;
  }
  found.clear = capability("clear");
  found.enter = capability("smcup");
  found.leave = capability("rmcup");
  // One without the other would leave the terminal on a screen not its own.
  if (found.enter.empty() || found.leave.empty()) {
    found.enter.clear();
    found.leave.clear();
  }
  del_curterm(cur_term);
  return found;
}

}  // namespace console
