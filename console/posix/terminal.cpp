// The POSIX console's terminal: raw keys, saved once and given back on every
// way out; the key wait and its decoder.
//   start and end  start, restore, the terminal's modes
//   keys           one byte, one key, a long task's interruption, the quit key
//   messages       the language (the environment's)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "terminal_keys.h"
#include "platform.h"
#include "posix.h"
#include "recode.h"

namespace console::posix {
namespace {

static_assert(Cp866In::incomplete == KeyDecoder::incomplete &&
              Cp866In::no_character == KeyDecoder::no_character);

// ---- start and end --------------------------------------------------------------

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
  // An exception nobody caught must not leave the keys raw either.
  std::set_terminate([] {
    give_back();
    std::abort();
  });
  (void)std::atexit([] { give_back(); });
  return true;
}

// Where keys are read from (standard input, the raw terminal's included, or
// a pipe opened again), and whether a read of them may block. A read that
// blocks cannot see a signal that comes just before it, so it is made only
// after ppoll, where signals come in; a pipe opened again without blocking is
// read at once instead, and waited for only when it is empty.
struct KeyInput {
  int fd = STDIN_FILENO;
  bool poll_first = true;
};
KeyInput key_input;

void start_piped_keys() {
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0) return;
  if (S_ISREG(st.st_mode)) {
    key_input.poll_first = false;  // a file is read without waiting for a writer
    return;
  }
  if (!S_ISFIFO(st.st_mode)) return;
  if ((::fcntl(STDIN_FILENO, F_GETFL) & O_NONBLOCK) != 0) {
    key_input.poll_first = false;  // it already does not block
    return;
  }
  // Descriptor 0 itself is left as it was, for the programs that share it;
  // bytes are still taken one key at a time, so those after the last key
  // stay in the pipe for them.
  const int fd = off_standard(reopen(STDIN_FILENO, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // No /proc: each read after a wait, as on a socket. What that gives up: a
  // byte another reader of the pipe takes between the two leaves the read
  // waiting for the next, deaf meanwhile to a resize or a SIGCONT.
  if (fd < 0) return;
  key_input.fd = fd;
  key_input.poll_first = false;
}

// Whether two descriptors are the same terminal device.
bool same_terminal(int a, int b) {
  struct stat sa {}, sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) &&
         S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

// ---- keys -----------------------------------------------------------------------

std::unique_ptr<Cp866In> key_recode;
std::unique_ptr<KeyDecoder> decoder;  // keys from a raw terminal; none: every byte a key

KeyDecoder::Millis now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// When the terminal's byte just read came: bytes already waiting behind an
// earlier one came with it, however late a busy machine lets the game read
// them, so that a key's sequence is not cut into Esc and letters.
struct {
  int queued = 0;  // bytes that were waiting at `at`, not read yet
  KeyDecoder::Millis at = 0;
} arrival;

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

}  // namespace

bool in_foreground(int fd) {
  const pid_t owner = tcgetpgrp(fd);
  return owner < 0 || owner == getpgrp();
}

void put_original() {
  if (term.applied == 0) return;
  term.applied = 0;
  (void)set_modes(term.original);
}

void put_raw() {
  if (term.wanted == 0 || !in_foreground(STDIN_FILENO)) return;
  if (set_modes(term.raw)) term.applied = 1;
  // A shell may take the terminal back between the check and the change (a
  // SIGCONT from outside came before it had): raw mode goes again, and the
  // key read stops the game with the terminal as the shell has it.
  if (!in_foreground(STDIN_FILENO)) put_original();
  arrival.queued = 0;  // the bytes counted may have gone to another reader meanwhile
}

void give_back() {
  term.wanted = 0;  // first, so that nothing switches raw mode on again
  leave_alternate(true);
  put_original();
}

int read_byte(int timeout_ms) {
  for (;;) {
    if (waits_bounded() || redraw_wanted()) return woken;
    // Started in the background, the game waits for its terminal stopped, as
    // a program reading it would: fg then sends SIGCONT. A shell sends none
    // to a job that still runs.
    if (term.wanted != 0 && term.applied == 0) {
      if (!in_foreground(STDIN_FILENO))
        (void)::kill(0, SIGTTIN);
      else
        put_raw();
    }
    if (!key_input.poll_first) {
      unsigned char byte = 0;
      const ssize_t n = calls.read(key_input.fd, &byte, 1);
      if (n == 1) return byte;
      if (n == 0) return at_end;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return at_end;
    }
    pollfd p[3] = {{key_input.fd, POLLIN, 0}, {wake_fd(), POLLIN, 0}, {stop_fd(), POLLIN, 0}};
    const timespec wait{timeout_ms / 1000, (timeout_ms % 1000) * 1'000'000L};
    const int fds = calls.ppoll(p, 3, timeout_ms < 0 ? nullptr : &wait, nullptr);
    if ((p[1].revents & POLLIN) != 0) drain_wake();
    if (fds < 0 && errno == EINTR) continue;
    if (fds < 0) return at_end;
    if (fds == 0) return timed_out;
    if ((p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
    unsigned char byte = 0;
    const ssize_t n = calls.read(key_input.fd, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return at_end;  // end of input, or the terminal is gone
  }
}

}  // namespace console::posix

namespace console::platform {

using posix::term;

// ---- start and end --------------------------------------------------------------

std::string start(Screen& screen) {
  (void)::signal(SIGPIPE, SIG_IGN);  // a closed pipe fails the stream instead of killing the game
  const std::string codeset = locale_codeset();
  if (std::string error = posix::start_output(codeset, screen); !error.empty()) return error;
  const bool keys_from_terminal = isatty(STDIN_FILENO) != 0;
  try {
    if (keys_from_terminal) posix::key_recode = std::make_unique<Cp866In>(codeset);
  } catch (const std::exception& e) {
    return std::string("viselica: ") + e.what();
  }
  if (!keys_from_terminal) posix::start_piped_keys();
  const bool raw = keys_from_terminal && posix::start_raw_keys();
  posix::catch_signals(raw);
  if (raw) {
    posix::decoder = std::make_unique<KeyDecoder>(
        [](std::string_view bytes) { return posix::key_recode->key(bytes); });
    term.wanted = 1;
    posix::put_raw();
  }
  // Raw keys on the same terminal switch its output translation off, even
  // when raw mode waits for fg (a game started in the background); a
  // terminal of its own, with keys piped, may still add the CR.
  termios out{};
  const bool got = raw && posix::same_terminal(STDIN_FILENO, STDOUT_FILENO)
                       ? (out = term.raw, true)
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

// ---- keys -----------------------------------------------------------------------

int read_key() {
  for (;;) {
    if (posix::decoder) {
      if (const auto key = posix::decoder->next()) return *key;  // typed ahead first
    }
    int timeout = -1;
    if (posix::decoder) {
      if (const auto deadline = posix::decoder->deadline())
        timeout = static_cast<int>(std::max<KeyDecoder::Millis>(0, *deadline - posix::now_ms()));
    }
    const int byte = posix::read_byte(timeout);
    if (byte == posix::woken) {
      if (posix::fatal_signal() != 0) return ended_by_signal;
      if (posix::hung_up()) return no_more_keys;
      posix::make_stop();
      if (posix::take_redraw()) return screen_spoilt;
    } else if (byte == posix::at_end) {
      return no_more_keys;
    } else if (byte == posix::timed_out) {
      posix::decoder->tick(posix::now_ms());
    } else if (!posix::decoder) {
      return byte;  // piped keys: every byte a key
    } else if (const auto at = posix::arrived_at(); byte == term.quit_char) {
      return quit_pressed;
    } else {
      posix::decoder->feed(static_cast<unsigned char>(byte), at);
    }
  }
}

int interruption() {
  if (posix::fatal_signal() != 0) return ended_by_signal;
  if (posix::hung_up()) return no_more_keys;
  posix::make_stop();
  // Keys typed meanwhile are read now, to find the quit key among them; the
  // others wait in the decoder for the key wait.
  while (posix::decoder && term.applied != 0) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const timespec now{0, 0};
    if (posix::calls.ppoll(&p, 1, &now, nullptr) <= 0 || (p.revents & POLLIN) == 0) break;
    unsigned char byte = 0;
    const ssize_t n = posix::calls.read(STDIN_FILENO, &byte, 1);
    if (n == 0) return no_more_keys;
    if (n < 0) break;  // an interrupted read: asked again at the next interruption()
    const auto at = posix::arrived_at();
    if (byte == term.quit_char) return quit_pressed;
    posix::decoder->feed(byte, at);
  }
  return 0;
}

std::string quit_key_name(bool& terminal_setting) {
  terminal_setting = true;
  // The settings saved at start, or before it those of the terminal the keys
  // would come from; a terminal's default where none can be asked.
  termios settings{};
  if (posix::decoder) {
    settings = term.original;
  } else if (tcgetattr(STDIN_FILENO, &settings) != 0) {
    const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const bool asked = tty >= 0 && tcgetattr(tty, &settings) == 0;
    if (tty >= 0) ::close(tty);
    if (!asked) return "Ctrl-\\";
  }
  const cc_t quit = settings.c_cc[VQUIT];
  if (quit == _POSIX_VDISABLE) return "";
  // As stty shows it: "M-" for the high bit, "Ctrl-" for a control character.
  std::string name = (quit & 0x80) != 0 ? "M-" : "";
  const auto c = static_cast<char>(quit & 0x7f);
  if (c < 0x20)
    name += std::string("Ctrl-") + static_cast<char>(c + 0x40);
  else if (c == 0x7f)
    name += "Ctrl-?";
  else
    name += c;
  return name;
}

// ---- messages -------------------------------------------------------------------

std::string system_language() { return {}; }

}  // namespace console::platform
