#include "platform.h"

#include "console.h"
#include "files.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "keys.h"
#include "recode.h"
#include "terminfo.h"

// Under AddressSanitizer the faults (SEGV, BUS, FPE, ILL) are the sanitizer's
// to report; catching them would hide its report.
#if defined(__SANITIZE_ADDRESS__)
#define VISELICA_FAULTS_TO_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VISELICA_FAULTS_TO_SANITIZER 1
#endif
#endif

namespace console {
namespace {

// ---- signals ----------------------------------------------------------------

// Every handler runs with all other signals blocked, so no two of them ever
// interleave, and none of them runs inside the few steps below that block
// signals themselves.
void set_handler(int sig, void (*handler)(int), int flags = SA_RESTART) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(sig, &action, nullptr);
}

void set_default(int sig) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

bool ignored_at_start(int sig) {
  struct sigaction old {};
  return sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

void change_mask(int how, int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(how, &set, nullptr);
}

// All signals held off for a few steps that no handler may see half done;
// all but SIGTTOU for a write to standard output, so that a game in the
// background writing to the terminal stops under "stty tostop" as any program.
class Blocked {
 public:
  explicit Blocked(bool but_ttou = false) {
    sigset_t all;
    sigfillset(&all);
    if (but_ttou) sigdelset(&all, SIGTTOU);
    sigprocmask(SIG_BLOCK, &all, &old_);
  }
  ~Blocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  Blocked(const Blocked&) = delete;
  Blocked& operator=(const Blocked&) = delete;

 private:
  sigset_t old_;
};

// Milliseconds on the monotonic clock; async-signal-safe.
long long clock_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// A hangup means the terminal is gone: no more keys will come, so the game
// ends as at the end of input. Held back but for the waits, where ppoll lets
// it in, so that it is never missed between a test and the wait.
volatile std::sig_atomic_t hung_up = 0;
sigset_t wait_mask;          // the signal mask during a wait
bool hangup_caught = false;  // whether wait_mask is set

const sigset_t* during_wait() { return hangup_caught ? &wait_mask : nullptr; }

extern "C" void on_hangup(int /*sig*/) { hung_up = 1; }

// A redraw is wanted after a stop and a resize. The handlers only say so; the
// key wait, woken through the pipe, does the work.
volatile std::sig_atomic_t redraw_wanted = 0;
int wake_pipe[2] = {-1, -1};

void want_redraw() {
  if (wake_pipe[1] < 0) return;
  const int saved = errno;
  redraw_wanted = 1;
  // A full pipe fails the write: a wake is pending anyway.
  [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], "", 1);
  errno = saved;
}

extern "C" void on_resize(int /*sig*/) { want_redraw(); }

// ---- standard output, kept ready ---------------------------------------------

// Where the writes to standard output go. A pipe or a terminal is opened
// again without blocking, so that no write ever waits with signals held off:
// the waits are polls, and signals come in there. Descriptor 1 itself is left
// as it was, for the programs that share it.
int out_fd = STDOUT_FILENO;
bool out_socket = false;  // written with send, which need not block either

// What cout holds, already as it is to be written, so that a signal that ends
// the program writes it out without building anything. The bytes go in
// first, then `end` is published; what was written moves `start` on.
struct Ready {
  char bytes[16384];
  volatile std::sig_atomic_t start = 0;
  volatile std::sig_atomic_t end = 0;
};
Ready ready;

volatile std::sig_atomic_t out_error = 0;  // errno that failed the stream, 0 while none did

ssize_t write_some(const char* data, std::size_t size) {
  if (out_socket) return ::send(out_fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  return ::write(out_fd, data, size);
}

// Writes `size` bytes to `fd` where a handler or the restore does it: every
// wait together may take at most `budget_ms`. Async-signal-safe.
void write_bounded(int fd, const char* data, std::size_t size, int budget_ms) {
  const long long end = clock_ms() + budget_ms;
  while (size > 0) {
    const long long left = end - clock_ms();
    if (left <= 0) return;
    pollfd p{fd, POLLOUT, 0};
    const int fds = ::poll(&p, 1, static_cast<int>(left));
    if (fds < 0 && errno == EINTR) continue;
    if (fds <= 0) return;
    const ssize_t n = fd == out_fd ? write_some(data, size) : ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    }
  }
}

// Empties what is kept, once written or lost.
void drop_ready() {
  const Blocked blocked;
  ready.start = 0;
  ready.end = 0;
}

// Writes out all that is kept ready. Each write is made with signals held
// off, so that a handler never sees bytes written but not yet counted; it
// cannot block (see out_fd). While standard output takes nothing, the wait
// lets signals in; after a hangup it is bounded.
bool write_ready() {
  while (ready.start < ready.end) {
    int error = 0;
    bool full = false;
    {
      const Blocked blocked(true);
      const auto from = static_cast<std::size_t>(ready.start);
      const ssize_t n = write_some(ready.bytes + from, static_cast<std::size_t>(ready.end) - from);
      if (n > 0)
        ready.start = static_cast<std::sig_atomic_t>(from + static_cast<std::size_t>(n));
      else if (n < 0 && errno == EAGAIN)
        full = true;
      else if (n < 0 && errno != EINTR)
        error = errno;
      else if (n == 0)
        error = EIO;  // nothing taken and no reason given: no progress to wait for
    }
    if (full) {
      pollfd p{out_fd, POLLOUT, 0};
      const timespec bounded{1, 0};
      const int fds = ::ppoll(&p, 1, hung_up != 0 ? &bounded : nullptr, during_wait());
      if (fds == 0)
        error = EAGAIN;  // still full a second after a hangup: nobody reads any more
      else if (fds < 0 && errno != EINTR)
        error = errno;
    }
    if (error != 0) {
      out_error = error;
      drop_ready();
      return false;
    }
  }
  drop_ready();
  return true;
}

// Keeps `bytes` ready behind what is there, writing out first whenever they
// do not fit.
bool keep(const char* bytes, std::size_t size) {
  while (size > 0) {
    if (out_error != 0) return false;
    const auto end = static_cast<std::size_t>(ready.end);
    if (end == sizeof ready.bytes) {
      if (!write_ready()) return false;
      continue;
    }
    const std::size_t n = std::min(size, sizeof ready.bytes - end);
    std::memcpy(ready.bytes + end, bytes, n);
    std::atomic_signal_fence(std::memory_order_release);  // the bytes before their count
    ready.end = static_cast<std::sig_atomic_t>(end + n);
    bytes += n;
    size -= n;
  }
  return out_error == 0;
}

// What a signal that ends the program in order writes out first: what is
// kept, and on a terminal the line end that gives the shell a line of its own.
void write_ready_in_handler() {
  if (out_error != 0) return;
  const auto from = static_cast<std::size_t>(ready.start);
  const auto to = static_cast<std::size_t>(ready.end);
  if (from < to) write_bounded(out_fd, ready.bytes + from, to - from, 1000);
  const std::string_view end = closing_line_end();
  write_bounded(out_fd, end.data(), end.size(), 200);
}

// A descriptor the game opened, moved off 0..2 should it have landed there,
// where a program the game shares them with would take it for its own.
int off_standard(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return high;
}

// A pipe or a terminal on standard output gets a descriptor of its own that
// never blocks.
void open_output() {
  struct stat st {};
  if (::fstat(STDOUT_FILENO, &st) != 0) return;
  if (S_ISSOCK(st.st_mode)) {
    out_socket = true;
    return;
  }
  if (!S_ISFIFO(st.st_mode) && isatty(STDOUT_FILENO) == 0) return;  // files never block
  if ((::fcntl(STDOUT_FILENO, F_GETFL) & O_NONBLOCK) != 0) return;  // it already does not
  const int fd =
      off_standard(::open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd >= 0) out_fd = fd;  // else no reader left, or no /proc: writes fail or block as they are
}

// A closed standard descriptor is given /dev/null, so that no file the game
// opens takes its number; a closed standard output stays a failed stream.
void fill_closed_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) out_error = EBADF;
    const int null = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

// Writes all of `data` to `fd`, waiting while it takes nothing; false when a
// write failed. For text printed instead of a game.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      (void)::poll(&p, 1, -1);
    } else if (n == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

// ---- the terminal: raw keys, restored on every way out ----------------------

// The settings found at start are saved once; every way out puts them back.
// Signal handlers read this too, hence the flags' type.
struct Terminal {
  termios original{};
  termios raw{};
  volatile std::sig_atomic_t wanted = 0;   // the game runs and wants its keys raw
  volatile std::sig_atomic_t applied = 0;  // raw mode is on the terminal now
  int screen = -1;                         // where clears go: the terminal, or none
  std::string clear;                       // what clears it; empty: it cannot clear
  int quit_char = -1;                      // the key that ends the game, -1: none
  std::string codeset;                     // the terminal's encoding
};
Terminal term;

// Whether the game's process group owns the terminal on `fd`; a terminal that
// is not the controlling one knows no job control, and counts as owned.
// Async-signal-safe.
bool in_foreground(int fd) {
  const pid_t owner = tcgetpgrp(fd);
  return owner < 0 || owner == getpgrp();
}

// The shell's settings back. TCSANOW: a drain could wait for ever on a
// stalled terminal. Called with signals blocked (SIGTTOU among them, so a
// game in the background does not stop here). Async-signal-safe.
void put_original() {
  if (term.applied == 0) return;
  term.applied = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &term.original);
}

// Raw mode on, but only while the game's process group owns the terminal: a
// game in the background leaves it alone. TCSANOW, not a flush: keys typed
// meanwhile stay in the queue. Called with signals blocked. Async-signal-safe.
void put_raw() {
  if (term.wanted == 0 || !in_foreground(STDIN_FILENO)) return;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &term.raw) == 0) term.applied = 1;
}

// A signal that ends the program: write out what cout holds when the signal
// asks for an orderly end, give the terminal back, then die of that same
// signal, so that the parent sees the real cause (and a core where the
// default makes one).
extern "C" void on_fatal_signal(int sig) {
  if (sig == SIGTERM || sig == SIGINT || sig == SIGQUIT) write_ready_in_handler();
  term.wanted = 0;  // first, so that nothing switches raw mode on again
  put_original();
  set_default(sig);
  change_mask(SIG_UNBLOCK, sig);
  (void)raise(sig);
  _exit(128 + sig);  // not reached: the signal's default action ends the program
}

// Suspended with the shell's settings. Whether the stop happens, or the
// kernel drops it (an orphaned process group), the game then goes on raw: the
// handler itself puts raw mode back, whatever SIGCONT does or does not come.
extern "C" void on_stop_signal(int /*sig*/) {
  const int saved = errno;
  put_original();
  set_default(SIGTSTP);
  change_mask(SIG_UNBLOCK, SIGTSTP);
  (void)raise(SIGTSTP);  // stops here until SIGCONT
  change_mask(SIG_BLOCK, SIGTSTP);
  set_handler(SIGTSTP, on_stop_signal);
  put_raw();
  errno = saved;
}

extern "C" void on_continue(int /*sig*/) {
  const int saved = errno;
  put_raw();
  errno = saved;
  want_redraw();
}

void restore_terminal() {
  const Blocked blocked;  // SIGTTOU too: a game in the background never stops here
  term.wanted = 0;
  put_original();
}

// Standard signals whose default action ends the process, but SIGHUP (a
// hangup ends the game as the end of input does) and SIGPIPE (ignored: a
// closed pipe fails the stream).
constexpr int ending_signals[] = {
    SIGINT, SIGQUIT, SIGTRAP, SIGABRT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ,
    SIGVTALRM, SIGPROF, SIGIO, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifndef VISELICA_FAULTS_TO_SANITIZER
    SIGSEGV, SIGBUS, SIGFPE, SIGILL,
#endif
};

#ifndef VISELICA_FAULTS_TO_SANITIZER
// SIGSEGV from a stack overflow needs a stack of its own to run on.
alignas(16) char signal_stack[64 * 1024];
#endif

void catch_ending_signals() {
#ifndef VISELICA_FAULTS_TO_SANITIZER
  stack_t stack{};
  stack.ss_sp = signal_stack;
  stack.ss_size = sizeof signal_stack;
  sigaltstack(&stack, nullptr);
#endif
  const auto catch_one = [](int sig) {
    if (!ignored_at_start(sig)) set_handler(sig, on_fatal_signal, SA_ONSTACK);
  };
  for (const int sig : ending_signals) catch_one(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) catch_one(sig);

  // A hangup ignored at start (nohup) stays ignored.
  if (ignored_at_start(SIGHUP)) return;
  set_handler(SIGHUP, on_hangup);
  sigset_t hup;
  sigemptyset(&hup);
  sigaddset(&hup, SIGHUP);
  sigprocmask(SIG_BLOCK, &hup, &wait_mask);
  sigdelset(&wait_mask, SIGHUP);
  hangup_caught = true;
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
    restore_terminal();
    std::abort();
  });
  // Stops are the shell's to make, unless they were ignored at start.
  if (!ignored_at_start(SIGTSTP)) set_handler(SIGTSTP, on_stop_signal);
  set_handler(SIGCONT, on_continue);
  {
    const Blocked blocked;
    term.wanted = 1;
    put_raw();
  }
  (void)std::atexit(restore_terminal);
  return true;
}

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
    // A hangup let in by an output wait is not let in here again.
    if (hung_up != 0) console::exit(1);
    // Started in the background, the game waits for its terminal stopped, as
    // a program reading it would: fg then sends SIGCONT, which brings raw
    // mode. A shell sends none to a job that still runs.
    if (term.wanted != 0 && term.applied == 0) {
      if (!in_foreground(STDIN_FILENO)) {
        (void)::kill(0, SIGTTIN);
      } else {
        const Blocked blocked;
        put_raw();
      }
    }
    pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    const timespec wait{timeout_ms / 1000, (timeout_ms % 1000) * 1'000'000L};
    const int fds = ::ppoll(p, wake_pipe[0] < 0 ? 1 : 2, timeout_ms < 0 ? nullptr : &wait,
                            during_wait());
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
    if (fds < 0 && errno == EINTR) continue;
    if (fds == 0) return timed_out;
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

// The terminal for clears when standard output goes elsewhere, never
// blocking.
int open_controlling_terminal() {
  return off_standard(::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
}

// Whether two descriptors are the same terminal device.
bool same_terminal(int a, int b) {
  struct stat sa {}, sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && S_ISCHR(sa.st_mode) &&
         S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
}

// ---- standard output --------------------------------------------------------

// Converts CP866 to the terminal's encoding when standard output is one.
std::unique_ptr<Cp866Out> out_recode;

}  // namespace

namespace platform {

Screen start() {
  (void)std::signal(SIGPIPE, SIG_IGN);  // a closed pipe fails the stream instead of killing the game
  fill_closed_descriptors();
  term.codeset = locale_codeset();
  const bool keys_from_terminal = isatty(STDIN_FILENO) != 0;
  const bool text_to_terminal = out_error == 0 && isatty(STDOUT_FILENO) != 0;
  // Converters first: a failure here must not leave the terminal raw.
  try {
    if (text_to_terminal) out_recode = std::make_unique<Cp866Out>(term.codeset);
    if (keys_from_terminal) key_recode = std::make_unique<Cp866In>(term.codeset);
  } catch (const std::exception& e) {
    fail(std::string("viselica: ") + e.what());
  }

  catch_ending_signals();
  if (out_error == 0) open_output();
  term.screen = text_to_terminal ? out_fd : open_controlling_terminal();
  if (term.screen >= 0) term.clear = terminfo_clear(term.screen);
  if (keys_from_terminal && start_raw_keys())
    decoder = std::make_unique<KeyDecoder>(
        [](std::string_view bytes) { return key_recode->key(bytes); });

  Screen screen;
  screen.terminal = text_to_terminal;
  screen.can_clear = text_to_terminal && !term.clear.empty();
  // Raw keys on the same terminal switch its output translation off, even
  // when raw mode waits for fg (a game started in the background); a
  // terminal of its own, with keys piped, may still add the CR.
  termios out{};
  const bool got = decoder && same_terminal(STDIN_FILENO, STDOUT_FILENO)
                       ? (out = term.raw, true)
                       : tcgetattr(STDOUT_FILENO, &out) == 0;
  screen.adds_cr = text_to_terminal && got && (out.c_oflag & OPOST) != 0 &&
                   (out.c_oflag & ONLCR) != 0;
  if (screen.can_clear) start_redraws();
  return screen;
}

bool hold(const char* data, std::size_t size) { return keep(data, size); }

bool write_out() { return out_error == 0 && write_ready(); }

std::string write_failure() {
  switch (out_error) {
    case 0: return {};
    case EPIPE: return "канал закрыт с другого конца";
    case ENOSPC: return "нет места на устройстве";
    case EBADF: return "стандартный вывод закрыт";
    case EIO: return "ошибка ввода-вывода";
    case EFBIG: return "файл слишком велик";
    case EAGAIN: return "вывод не принимает данные";
    default: return "ошибка " + std::to_string(out_error) + " (" + std::strerror(out_error) + ")";
  }
}

void to_screen(std::string& out, std::string_view cp866) { out_recode->append(out, cp866); }

void screen_clear(std::string& out) { out += term.clear; }

void clear() {
  // Only while the game owns the terminal: a game in the background leaves
  // the screen alone, and SIGTTOU (under "stty tostop") cannot stop it here.
  if (term.screen < 0 || !in_foreground(term.screen)) return;
  const Blocked blocked;
  write_bounded(term.screen, term.clear.data(), term.clear.size(), 1000);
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

QuitKey quit_key_name() {
  // The settings saved at start, or before it those of the terminal the keys
  // would come from; a terminal's default where none can be asked.
  termios settings{};
  if (decoder) {
    settings = term.original;
  } else if (tcgetattr(STDIN_FILENO, &settings) != 0) {
    const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const bool asked = tty >= 0 && tcgetattr(tty, &settings) == 0;
    if (tty >= 0) ::close(tty);
    if (!asked) return {"Ctrl-\\", true};
  }
  const cc_t quit = settings.c_cc[VQUIT];
  if (quit == _POSIX_VDISABLE) return {"", true};
  // As stty shows it: "M-" for the high bit, "Ctrl-" for a control character.
  std::string name = (quit & 0x80) != 0 ? "M-" : "";
  const auto c = static_cast<char>(quit & 0x7f);
  if (c < 0x20)
    name += std::string("Ctrl-") + static_cast<char>(c + 0x40);
  else if (c == 0x7f)
    name += "Ctrl-?";
  else
    name += c;
  return {name, true};
}

std::string system_language() { return {}; }

bool hangup_pending() {
  if (hung_up != 0) return true;
  sigset_t pending;
  return hangup_caught && sigpending(&pending) == 0 && sigismember(&pending, SIGHUP) == 1;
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
  write_bounded(STDERR_FILENO, line.data(), line.size(), 1000);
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
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    error = not_regular;
  } else {
    // A regular file: reads from here on may wait for the disk.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
  }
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
