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

}  // namespace

std::string terminfo_clear(int fd) {
  static constexpr char ansi[] = "\x1b[H\x1b[2J";
  const char* const name = std::getenv("TERM");
  if (name == nullptr || *name == '\0') return ansi;
  // With an error pointer setupterm reports an unknown TERM instead of
  // printing a message and ending the program.
  int error = 0;
  // 0 is ncurses' OK, a name from <curses.h>.
  if (setupterm(name, fd, &error) != 0) return error == 1 ? "" : ansi;  // 1: a hardcopy terminal
  std::string clear;
  const char* const capability = tigetstr("clear");
  // (char*)-1 would say that "clear" is no string capability.
  if (capability != nullptr && reinterpret_cast<std::intptr_t>(capability) != -1) {
    // tputs turns padding marks such as vt100's $<50> into the delay they ask
    // for (or nothing), so that no mark reaches the screen.
    // At no line speed padding takes no bytes: a terminal emulator or a
    // console needs none, and at the pty's 38400 baud vt100's 50 ms would be
    // some 200 NUL bytes a clear.
    ospeed = 0;
    expanded = &clear;
    tputs(capability, 1, put_byte);
    expanded = nullptr;
  }
  del_curterm(cur_term);
  return clear;
}

}  // namespace console
