// The POSIX console's standard output and standard error.
//   start and end  the descriptor for standard output
//   output         the write loop, the conversion, the clear of the terminal,
//                  its alternate screen
//   messages       help text and error lines, in the locale's encoding
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "platform.h"
#include "posix.h"
#include "recode.h"
#include "terminfo.h"

namespace console::posix {
namespace {

// ---- start and end --------------------------------------------------------------

// What standard output is and how it has gone, for writes, clears and the
// failure's words.
struct StandardOutput {
  // Where the writes to standard output go. A pipe or a terminal is opened
  // again without blocking, so that every wait is a ppoll, where signals come
  // in. Descriptor 1 itself is left as it was, for the programs that share it.
  Writer writer{STDOUT_FILENO};
  bool tty = false;        // a terminal: written in the foreground only
  int foreground_at = -1;  // the count of SIGCONTs when it was last seen in it
  int error = 0;           // errno that failed the stream, 0 while none did
  int screen = -1;         // where clears go when standard output goes elsewhere
  std::string clear;       // what clears that terminal
  std::unique_ptr<Cp866Out> recode;  // CP866 to the terminal's encoding
};
StandardOutput standard_output;

// The terminal's alternate screen, where a game played from that terminal's
// keys goes, so that its boards stay out of the shell's screen and its
// scrollback. Read by the faults' handler too, hence the flags' type.
struct Alternate {
  std::string enter, leave;          // smcup and rmcup; empty: the terminal has none
  volatile sig_atomic_t wanted = 0;  // the game is to play there
  volatile sig_atomic_t on = 0;      // entered, and not left since
};
Alternate alternate;

Writer writer_for(int standard) {
  Writer w{standard};
  struct stat st {};
  if (::fstat(standard, &st) != 0) return w;
  if (S_ISSOCK(st.st_mode)) {
    w.socket = true;
    return w;
  }
  if (!S_ISFIFO(st.st_mode) && isatty(standard) == 0) return w;  // files never block
  if ((::fcntl(standard, F_GETFL) & O_NONBLOCK) != 0) return w;  // it already does not
  const int fd = off_standard(reopen(standard, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd >= 0) {
    w.fd = fd;
    w.own = true;
  } else {
    w.may_block = true;  // a pipe without /proc, or not ours to open: writes block as they are
  }
  return w;
}

void open_output() { standard_output.writer = writer_for(STDOUT_FILENO); }

// A closed standard descriptor is given /dev/null, so that no file the game
// opens takes its number; a closed standard output stays a failed stream.
void fill_closed_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) standard_output.error = EBADF;
    const int null = ::open("/dev/null", O_RDWR | O_NOCTTY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

// ---- output ---------------------------------------------------------------------

// Waits until `fd` takes bytes: 0, or the errno that ends the write; `room`,
// where given, tells whether it saw room or a signal cut it short. Caught
// signals are held off from the test to the wait, which lets them in.
int wait_for_room(int fd, bool* room = nullptr) {
  pollfd p[2] = {{fd, POLLOUT, 0}, {stop_fd(), POLLIN, 0}};
  sigset_t old;
  hold_signals(old);
  const bool bounded = waits_bounded();
  const timespec left = wait_left();
  const int fds = calls.ppoll(p, 2, bounded ? &left : nullptr, &old);
  const int error = errno;
  // Woken by a stop that waits, it says nothing of room.
  if (room != nullptr) *room = fds > 0 && p[1].revents == 0;
  let_signals(old);
  make_stop();
  // A stop made here left the alternate screen; the rest of the text is for it.
  if (fd == standard_output.writer.fd && alternate.wanted != 0 && alternate.on == 0) {
    alternate.on = 1;
    if (const int failed = write_fully(standard_output.writer, alternate.enter.data(),
                                       alternate.enter.size());
        failed != 0)
      return failed;
  }
  if (fds == 0) return EAGAIN;  // still full a second after the end came: nobody reads
  if (fds < 0 && error != EINTR) return error;
  return 0;
}

// ---- messages -------------------------------------------------------------------

// A line on standard error, written as standard output is: a pipe or a
// terminal through a descriptor of its own that does not block, so that a
// reader that has stopped holds the game no longer than any other wait, a
// second once it is ending (a hangup's lost-output line on a stalled
// terminal).
void write_error_line(const std::string& line) {
  const Writer w = writer_for(STDERR_FILENO);
  (void)write_fully(w, line.data(), line.size());
  if (w.own) (void)::close(w.fd);
}

// UTF-8 text in the locale's encoding.
std::string in_locale(std::string_view utf8) {
  try {
    return from_utf8(utf8, locale_codeset());
  } catch (const std::exception&) {
    return std::string(utf8);  // no converter: the text as it is beats no text
  }
}

}  // namespace

int reopen(int fd, int flags) {
#if VISELICA_LINUX
  char path[32];
  (void)std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  if (const int again = ::open(path, flags); again >= 0) return again;
#endif
  // A terminal by its name. What that gives up against /proc: a pipe, which
  // has none, is written as it is shared.
  if (isatty(fd) != 0) {
    if (const char* name = ::ttyname(fd)) return ::open(name, flags);
  }
  return -1;
}

int off_standard(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return high;
}

std::string start_output(const std::string& codeset, platform::Screen& screen) {
  fill_closed_descriptors();
  screen.terminal = standard_output.error == 0 && isatty(STDOUT_FILENO) != 0;
  try {
    if (screen.terminal) standard_output.recode = std::make_unique<Cp866Out>(codeset);
  } catch (const std::exception& e) {
    return std::string("viselica: ") + e.what();
  }
  if (standard_output.error == 0) open_output();
  standard_output.tty = screen.terminal;
  // The terminal for clears when standard output goes elsewhere, never
  // blocking.
  const int screen_fd =
      screen.terminal
          ? standard_output.writer.fd
          : off_standard(::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  Terminfo found = screen_fd >= 0 ? terminfo() : Terminfo();
  if (screen.terminal) {
    screen.clear = found.clear;
    screen.can_clear = !found.clear.empty();
    alternate.enter = std::move(found.enter);
    alternate.leave = std::move(found.leave);
  } else {
    standard_output.screen = screen_fd;
    standard_output.clear = found.clear;
  }
  return {};
}

bool want_alternate() {
  if (alternate.enter.empty()) return false;
  alternate.wanted = 1;
  return true;
}

void leave_alternate(bool for_good) {
  if (for_good) alternate.wanted = 0;  // first, so that no write enters it again
  if (alternate.on == 0) return;
  alternate.on = 0;
  // As the handlers may: write, poll and flush only, a second at most for
  // room (what is left of it once the game is ending).
  const char* data = alternate.leave.data();
  std::size_t size = alternate.leave.size();
  bool flushed = false;
  while (size > 0) {
    const ssize_t n = calls.write(standard_output.writer.fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return;  // a terminal gone
    pollfd p{standard_output.writer.fd, POLLOUT, 0};
    const timespec second{1, 0};
    const timespec left = waits_bounded() ? wait_left() : second;
    if (calls.ppoll(&p, 1, &left, nullptr) > 0) continue;
    // A stalled terminal, on the way out: what it has not taken is lost
    // anyway, and dropping it makes room for the shell's screen. Never the
    // shell's own output, nor before a stop, after which the game redraws.
    if (!for_good || flushed || !in_foreground(standard_output.writer.fd)) return;
    flushed = true;
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    const int dropped = tcflush(standard_output.writer.fd, TCOFLUSH);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (dropped != 0) return;
  }
}

// A socket's write that never waits (MSG_DONTWAIT: all four BSD-born systems
// have it), nor raises SIGPIPE where the system can say so (older macOS
// cannot; SIGPIPE is ignored all the same).
#ifdef MSG_NOSIGNAL
constexpr int send_flags = MSG_DONTWAIT | MSG_NOSIGNAL;
#else
constexpr int send_flags = MSG_DONTWAIT;
#endif

// One rule for every write: bytes taken move on; EINTR tries again; EAGAIN
// waits for room; nothing taken with no reason given fails (EIO), since
// there is no progress to wait for.
int write_fully(const Writer& to, const char* data, std::size_t size) {
  while (size > 0) {
    std::size_t chunk = size;
    if (to.may_block) {
      // Only once a wait has seen room: a write that blocks hears no signal
      // (a resize restarts it), and a wait that a signal cut short says
      // nothing of room.
      for (bool room = false; !room;)
        if (const int error = wait_for_room(to.fd, &room); error != 0) return error;
      chunk = std::min<std::size_t>(size, PIPE_BUF);  // what room means for a pipe
    }
    const ssize_t n = to.socket ? calls.send(to.fd, data, chunk, send_flags)
                                : calls.write(to.fd, data, chunk);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n == 0) {
      return EIO;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (const int error = wait_for_room(to.fd); error != 0) return error;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

}  // namespace console::posix

namespace console::platform {

using posix::standard_output;

bool write_out(std::string_view text, std::string_view clear,
               std::span<const std::size_t> clears_at) {
  if (standard_output.error != 0) return false;
  // Started in the background, the game stops before its first write to the
  // terminal, as a writer does under "stty tostop": fg then sends SIGCONT.
  // In a group whose stops the kernel drops, the write fails as it would.
  // Where SIGTTOU is ignored or held off, no stop can come, and the kernel
  // lets a writer's text through: so does the game.
  // A game loses its terminal's foreground only while it is stopped (a shell
  // takes the terminal back then), so it is asked again only after SIGCONT;
  // and on the way out, where SIGCONTs are no longer counted.
  if (standard_output.tty &&
      (standard_output.foreground_at != posix::continue_count() || posix::waits_bounded())) {
    const int seen = posix::continue_count();
    while (!posix::in_foreground(standard_output.writer.fd) && posix::stops_on_output()) {
      if (posix::waits_bounded() || posix::group_orphaned()) {
        standard_output.error = EIO;
        return false;
      }
      const int before = posix::continue_count();
      (void)::kill(0, SIGTTOU);
      // Back with no SIGCONT: the kernel dropped the stop, so the group is
      // orphaned after all (the judgement without /proc may miss it).
      if (posix::continue_count() == before && !posix::in_foreground(standard_output.writer.fd)) {
        standard_output.error = EIO;
        return false;
      }
    }
    standard_output.foreground_at = seen;
  }
  if (!standard_output.tty) {
    standard_output.error = posix::write_fully(standard_output.writer, text.data(), text.size());
    return standard_output.error == 0;
  }
  // The terminal's bytes, kept for their capacity. The alternate screen comes
  // with the first text written in the foreground, and again with the redraw
  // after a stop; in the same write, so that a screen still goes out whole.
  static std::string shown;
  shown.clear();
  if (posix::alternate.wanted != 0 && posix::alternate.on == 0) {
    posix::alternate.on = 1;  // first: an end meanwhile leaves what may be half entered
    shown.append(posix::alternate.enter);
  }
  std::size_t from = 0;
  for (const std::size_t at : clears_at) {
    standard_output.recode->append(shown, text.substr(from, at - from));
    shown.append(clear);
    from = at;
  }
  standard_output.recode->append(shown, text.substr(from));
  standard_output.error = posix::write_fully(standard_output.writer, shown.data(), shown.size());
  return standard_output.error == 0;
}

WriteFailure write_failure() {
  WriteFailure why;
  switch (standard_output.error) {
    case 0: break;
    case EPIPE: why.kind = why.reader_gone; break;
    case ENOSPC: why.kind = why.no_space; break;
    case EBADF: why.kind = why.closed; break;
    case EIO: why.kind = why.io_error; break;
    case EFBIG: why.kind = why.too_large; break;
    case EAGAIN: why.kind = why.not_taking; break;
    default:
      why.kind = why.other;
      why.code = static_cast<unsigned long>(standard_output.error);
      why.said = std::strerror(standard_output.error);  // ASCII: the messages' locale stays "C"
  }
  return why;
}

void clear_screen() {
  // Only while the game owns the terminal: a game in the background leaves
  // the screen alone.
  if (standard_output.screen < 0 || !posix::in_foreground(standard_output.screen)) return;
  (void)posix::write_fully({.fd = standard_output.screen}, standard_output.clear.data(),
                           standard_output.clear.size());
}

// ---- messages -------------------------------------------------------------------

void write_error(std::string_view utf8_line) {
  std::string line = posix::in_locale(utf8_line);
  line += '\n';
  posix::write_error_line(line);
}

bool write_text(std::string_view utf8_text) {
  const std::string text = posix::in_locale(utf8_text);
  standard_output.error = posix::write_fully({.fd = STDOUT_FILENO}, text.data(), text.size());
  return standard_output.error == 0;
}

}  // namespace console::platform
