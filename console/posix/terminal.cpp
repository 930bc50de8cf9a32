// The POSIX console's terminal: its settings saved once and given back on
// every way out, raw mode, who owns it, and when its bytes came.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "posix.h"

namespace console::posix {
namespace {

// The settings found at start are saved once; every way out puts them back.
// The faults' handler reads this too, hence the flags' type.
struct Terminal {
  termios original{};
  termios raw{};
  volatile sig_atomic_t wanted = 0;   // the game runs and wants its keys raw
  volatile sig_atomic_t applied = 0;  // raw mode is on the terminal now
  int quit_char = -1;                 // the key that ends the game, -1: none
};
Terminal term;

// tcsetattr with SIGTTOU held off, so that a game in the background never
// stops for it. TCSANOW: a drain could wait for ever on a stalled terminal,
// and keys typed meanwhile stay in the queue.
bool set_modes(const termios& modes) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  const bool set = tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return set;
}

// When the terminal's byte just read came: bytes already waiting behind an
// earlier one came with it, however late a busy machine lets the game read
// them, so that a key's sequence is not cut into Esc and letters.
struct {
  int queued = 0;  // bytes that were waiting at `at`, not read yet
  KeyDecoder::Millis at = 0;
} arrival;

}  // namespace

bool start_raw_keys() {
  if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &term.original) != 0) return false;
  termios raw = term.original;
  // Every key a byte, as typed: no echo, no line editing, and Ctrl-C, Ctrl-Z,
  // Ctrl-S, Ctrl-Q, Ctrl-\ and Ctrl-V arrive as keys instead of acting.
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // we write CR LF ourselves
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  term.raw = raw;
  // The quit character ends the game, as the break key did on the PC.
  if (term.original.c_cc[VQUIT] != _POSIX_VDISABLE) term.quit_char = term.original.c_cc[VQUIT];
  return true;
}

const termios& original_modes() { return term.original; }
const termios& raw_modes() { return term.raw; }
int quit_char() { return term.quit_char; }

void want_raw(bool wanted) { term.wanted = wanted ? 1 : 0; }
bool raw_wanted() { return term.wanted != 0; }
bool raw_applied() { return term.applied != 0; }

void set_raw() {
  if (set_modes(term.raw)) term.applied = 1;
  arrival.queued = 0;  // the bytes counted may have gone to another reader meanwhile
}

void put_original() {
  if (term.applied == 0) return;
  term.applied = 0;
  (void)set_modes(term.original);
}

bool in_foreground(int fd) {
  const pid_t owner = tcgetpgrp(fd);
  return owner < 0 || owner == getpgrp();
}

bool same_terminal(int a, int b) {
  struct stat sa {}, sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) &&
         S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

KeyDecoder::Millis now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

KeyDecoder::Millis arrived_at() {
  if (arrival.queued > 0) {
    --arrival.queued;
    return arrival.at;
  }
  const KeyDecoder::Millis at = now_ms();
  int waiting = 0;
  if (::ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting > 0) arrival = {waiting, at};
  return at;
}

}  // namespace console::posix
