// The POSIX console's start and every way out: the parts set up in order,
// and the terminal given back at the end, a signal's and a fault's included.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <string>

#include "platform.h"
#include "posix.h"
#include "recode.h"

namespace console::posix {

void give_back() {
  want_raw(false);  // first, so that nothing switches raw mode on again
  leave_alternate(true);
  put_original();
}

void die_of(int sig) {
  give_back();
  default_action(sig);
}

namespace {

// A fault leaves nothing to go on with: the shell's settings back at once,
// then the default action (a core where it makes one).
extern "C" void on_fault(int sig) { die_of(sig); }

}  // namespace

}  // namespace console::posix

namespace console::platform {

std::string start(Screen& screen) {
  (void)::signal(SIGPIPE, SIG_IGN);  // a closed pipe fails the stream instead of killing the game
  const std::string codeset = locale_codeset();
  if (std::string error = posix::start_output(codeset, screen); !error.empty()) return error;
  const bool keys_from_terminal = isatty(STDIN_FILENO) != 0;
  try {
    if (keys_from_terminal) posix::start_key_recode(codeset);
  } catch (const std::exception& e) {
    return std::string("viselica: ") + e.what();
  }
  if (!keys_from_terminal) posix::start_piped_keys();
  const bool raw = keys_from_terminal && posix::start_raw_keys();
  if (raw) {
    // An exception nobody caught must not leave the keys raw either.
    std::set_terminate([] {
      posix::give_back();
      std::abort();
    });
    (void)std::atexit([] { posix::give_back(); });
  }
  posix::catch_signals(raw, posix::on_fault);
  if (raw) {
    posix::start_decoder();
    posix::want_raw(true);
    posix::put_raw();
  }
  // Raw keys on the same terminal switch its output translation off, even
  // when raw mode waits for fg (a game started in the background); a
  // terminal of its own, with keys piped, may still add the CR.
  termios out{};
  const bool got = raw && posix::same_terminal(STDIN_FILENO, STDOUT_FILENO)
                       ? (out = posix::raw_modes(), true)
                       : tcgetattr(STDOUT_FILENO, &out) == 0;
  screen.adds_cr =
      screen.terminal && got && (out.c_oflag & OPOST) != 0 && (out.c_oflag & ONLCR) != 0;
  // A screen of the game's own only for a game played from that terminal:
  // with keys from elsewhere a stop is the shell's to make, with no screen
  // given back first, and the game would vanish whole at its end.
  screen.own_screen = screen.terminal && raw &&
                      posix::same_terminal(STDIN_FILENO, STDOUT_FILENO) &&
                      posix::want_alternate();
  return {};
}

void restore() { posix::give_back(); }

void die() { posix::die_of(posix::fatal_signal()); }

}  // namespace console::platform
