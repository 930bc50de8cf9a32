#include "platform.h"

#include "console.h"
#include "files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "keys.h"
#include "recode.h"
#include "terminfo.h"

namespace console {
namespace {

// ---- the terminal: raw keys, restored on every way out ----------------------

// The settings found at start are saved once; every way out puts them back.
// Signal handlers read this too, hence the flag's type.
struct Terminal {
  termios original{};
  termios raw{};
  volatile std::sig_atomic_t is_raw = 0;  // stdin is a terminal we switched to raw mode
  int screen = -1;                        // where clears go: the terminal, or none
  std::string clear;                      // what clears it; empty: it cannot clear
  int quit_char = -1;                     // the key that ends the game, -1: none
  std::string codeset;                    // the terminal's encoding
};
Terminal term;

constexpr int fatal_signals[] = {SIGTERM, SIGQUIT, SIGINT};

// A hangup means the terminal is gone: no more keys will come, so the game
// ends as at the end of input. Held back but for the key wait, where ppoll
// lets it in, so that it is never missed between a test and the wait.
volatile std::sig_atomic_t hung_up = 0;
sigset_t key_wait_mask;       // the signal mask during the key wait
bool hangup_caught = false;  // whether key_wait_mask is set

extern "C" void on_hangup(int /*sig*/) { hung_up = 1; }

// A redraw is wanted after a stop and a resize. The handlers only say so; the
// key wait, woken through the pipe, does the work.
volatile std::sig_atomic_t redraw_wanted = 0;
int wake_pipe[2] = {-1, -1};

void want_redraw() {
  if (wake_pipe[1] < 0) return;
  const int saved = errno;
  redraw_wanted = 1;
  (void)!::write(wake_pipe[1], "", 1);  // full: a wake is pending anyway
  errno = saved;
}

extern "C" void on_resize(int /*sig*/) { want_redraw(); }

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void set_handler(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // incidental calls resume; poll still reports EINTR
  sigaction(sig, &action, nullptr);
}

void unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// A signal that ends the program: give the terminal back, then die of it, so
// that the parent sees the real cause.
extern "C" void on_fatal_signal(int sig) {
  for (const std::string_view bytes : {pending_screen(), closing_line_end()})
    write_all(STDOUT_FILENO, bytes.data(), bytes.size());
  if (term.is_raw != 0) tcsetattr(STDIN_FILENO, TCSANOW, &term.original);
  set_handler(sig, SIG_DFL);
  unblock(sig);
  (void)raise(sig);
}

// Suspended with the shell's settings; on_continue makes the keys raw again.
extern "C" void on_stop_signal(int /*sig*/) {
  const int saved = errno;
  if (term.is_raw != 0) tcsetattr(STDIN_FILENO, TCSANOW, &term.original);
  set_handler(SIGTSTP, SIG_DFL);
  unblock(SIGTSTP);
  (void)raise(SIGTSTP);  // stops here until SIGCONT
  set_handler(SIGTSTP, on_stop_signal);
  errno = saved;
}

// TCSANOW, not a flush: keys typed while stopped stay in the queue.
extern "C" void on_continue(int /*sig*/) {
  const int saved = errno;
  if (term.is_raw != 0) tcsetattr(STDIN_FILENO, TCSANOW, &term.raw);
  errno = saved;
  want_redraw();
}

void restore_terminal() {
  if (term.is_raw == 0) return;
  // No handler may switch to raw again once the settings are back.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  term.is_raw = 0;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &term.original);
  sigprocmask(SIG_SETMASK, &old, nullptr);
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

  for (const int sig : fatal_signals) set_handler(sig, on_fatal_signal);
  set_handler(SIGHUP, on_hangup);
  sigset_t hup;
  sigemptyset(&hup);
  sigaddset(&hup, SIGHUP);
  sigprocmask(SIG_BLOCK, &hup, &key_wait_mask);
  sigdelset(&key_wait_mask, SIGHUP);
  hangup_caught = true;
  // An exception nobody caught must not leave the keys raw either.
  std::set_terminate([] {
    restore_terminal();
    std::abort();
  });
  set_handler(SIGTSTP, on_stop_signal);
  set_handler(SIGCONT, on_continue);
  term.is_raw = 1;
  // TCSADRAIN, not TCSAFLUSH: keys typed before the game started still count.
  tcsetattr(STDIN_FILENO, TCSADRAIN, &term.raw);
  (void)std::atexit(restore_terminal);
  return true;
}

// ---- standard output --------------------------------------------------------

// Converts CP866 to the terminal's encoding when standard output is one.
std::unique_ptr<Cp866Out> out_recode;

// ---- keys -------------------------------------------------------------------

std::unique_ptr<Cp866In> key_recode;
std::unique_ptr<KeyDecoder> decoder;

KeyDecoder::Millis now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr int timed_out = -3;  // besides a byte and platform::redraw

// One byte from standard input, waiting at most `timeout_ms` (-1: no limit);
// timed_out when the wait ran out, platform::redraw when a redraw is wanted.
// Ends the program when input has ended.
int read_byte(int timeout_ms) {
  for (;;) {
    pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    const timespec wait{timeout_ms / 1000, (timeout_ms % 1000) * 1'000'000L};
    const int ready = ::ppoll(p, wake_pipe[0] < 0 ? 1 : 2, timeout_ms < 0 ? nullptr : &wait,
                              hangup_caught ? &key_wait_mask : nullptr);
    if (hung_up != 0) console::exit(1);
    if ((p[1].revents & POLLIN) != 0) {
      char drained[64];
      while (::read(wake_pipe[0], drained, sizeof drained) > 0) {
      }
    }
    if (redraw_wanted != 0) {
      redraw_wanted = 0;
      return platform::redraw;
    }
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return timed_out;
    if ((p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
    unsigned char byte = 0;
    const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    console::exit(1);  // end of input, or the terminal is gone
  }
}

// Redraws come through a non-blocking pipe, so that a signal just before the
// key wait still wakes it.
void start_redraws() {
  if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
    return;
  }
  set_handler(SIGWINCH, on_resize);
  set_handler(SIGCONT, on_continue);
}

// The terminal for clears when standard output goes elsewhere; kept off
// descriptors 0..2 in case one of them was closed.
int open_controlling_terminal() {
  const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return high;
}

}  // namespace

namespace platform {

Screen start() {
  (void)std::signal(SIGPIPE, SIG_IGN);  // a closed pipe fails the stream instead of killing the game
  term.codeset = locale_codeset();
  const bool keys_from_terminal = isatty(STDIN_FILENO) != 0;
  const bool text_to_terminal = isatty(STDOUT_FILENO) != 0;
  // Converters first: a failure here must not leave the terminal raw.
  try {
    if (text_to_terminal) out_recode = std::make_unique<Cp866Out>(term.codeset);
    if (keys_from_terminal) key_recode = std::make_unique<Cp866In>(term.codeset);
  } catch (const std::exception& e) {
    fail(std::string("viselica: ") + e.what());
  }

  term.screen = text_to_terminal ? STDOUT_FILENO : open_controlling_terminal();
  if (term.screen >= 0) term.clear = terminfo_clear(term.screen);
  if (keys_from_terminal && start_raw_keys())
    decoder = std::make_unique<KeyDecoder>(
        [](std::string_view bytes) { return key_recode->key(bytes); });

  Screen screen;
  screen.terminal = text_to_terminal;
  screen.can_clear = text_to_terminal && !term.clear.empty();
  // Raw keys on the same terminal switched its output translation off; a
  // terminal of its own, with keys piped, may still add the CR.
  termios out{};
  screen.adds_cr = text_to_terminal && tcgetattr(STDOUT_FILENO, &out) == 0 &&
                   (out.c_oflag & OPOST) != 0 && (out.c_oflag & ONLCR) != 0;
  if (screen.can_clear) start_redraws();
  return screen;
}

bool write_out(const char* data, std::size_t size) { return write_all(STDOUT_FILENO, data, size); }

void to_screen(std::string& out, std::string_view cp866) { out_recode->append(out, cp866); }

void screen_clear(std::string& out) { out += term.clear; }

void clear() {
  if (term.screen >= 0) write_all(term.screen, term.clear.data(), term.clear.size());
}

int read_key() {
  if (!decoder) return read_byte(-1);  // piped keys: every byte a key
  for (;;) {
    if (const auto key = decoder->next()) return *key;
    int timeout = -1;
    if (const auto deadline = decoder->deadline())
      timeout = static_cast<int>(std::max<KeyDecoder::Millis>(0, *deadline - now_ms()));
    const int byte = read_byte(timeout);
    if (byte == platform::redraw) return byte;
    if (byte == timed_out)
      decoder->tick(now_ms());
    else if (byte == term.quit_char)
      return platform::quit_key;
    else
      decoder->feed(static_cast<unsigned char>(byte), now_ms());
  }
}

void restore() { restore_terminal(); }

void write_error(std::string_view utf8_line) {
  std::string line;
  try {
    line = from_utf8(utf8_line, term.codeset.empty() ? "UTF-8" : term.codeset);
  } catch (const std::exception&) {
    line = utf8_line;  // no converter: the text as it is beats no text
  }
  line += '\n';
  write_all(STDERR_FILENO, line.data(), line.size());
}

bool write_text(std::string_view utf8_text) {
  std::string text;
  try {
    text = from_utf8(utf8_text, locale_codeset());
  } catch (const std::exception&) {
    text = utf8_text;  // no converter: the text as it is beats no text
  }
  return write_all(STDOUT_FILENO, text.data(), text.size());
}

}  // namespace platform
// ---- word lists ---------------------------------------------------------------

namespace files {

int open_list(const char* path) {
  // O_NONBLOCK lets the open of a FIFO return at once, and O_NOCTTY keeps a
  // terminal named as the list from becoming ours; fstat then refuses both.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // A socket, or a device with nothing behind it: no file to read either.
    if (errno == ENXIO) errno = not_regular;
    return -1;
  }
  struct stat st {};
  int error = 0;
  if (::fstat(fd, &st) != 0)
    error = errno;
  else if (S_ISDIR(st.st_mode))
    error = EISDIR;
  else if (!S_ISREG(st.st_mode))
    error = not_regular;
  else if (const int flags = ::fcntl(fd, F_GETFL);
           flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    error = errno;
  if (error == 0) return fd;
  (void)::close(fd);
  errno = error;
  return -1;
}

long read_list(int fd, void* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, data, size);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

void close_list(int fd) { (void)::close(fd); }

std::string sample_list() {
  std::string self(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= self.size()) return {};
  self.resize(static_cast<std::size_t>(n));
  const std::size_t program = self.rfind('/');
  if (program == std::string::npos || program == 0) return {};
  const std::size_t folder = self.rfind('/', program - 1);  // the games folder
  if (folder == std::string::npos) return {};
  return self.substr(0, folder + 1) + "share/games/viselica/word.txt";
}

}  // namespace files
}  // namespace console
