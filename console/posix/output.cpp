// The POSIX console's standard output and standard error: what they are, the
// text converted as the terminal shows it, clears, the failure's words, and
// the messages. The writes go through job control (job_control.cpp), which
// makes the stops that come meanwhile.
//   start          standard output's descriptor, converter and clear
//   output         a board's text, the clear of another terminal
//   messages       help text and error lines, in the locale's encoding
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "platform.h"
#include "posix.h"
#include "recode.h"
#include "terminfo.h"
#include "with_clears.h"

namespace console::posix {
namespace {

// ---- start ----------------------------------------------------------------------

// What standard output is and how it has gone, for writes, clears and the
// failure's words.
struct StandardOutput {
  // Where the writes to standard output go. A pipe or a terminal is opened
  // again without blocking, so that every wait is a ppoll, where signals come
  // in. Descriptor 1 itself is left as it was, for the programs that share it.
  Writer writer{STDOUT_FILENO};
  bool tty = false;        // a terminal: written in the foreground only
  int error = 0;           // errno that failed the stream, 0 while none did
  int screen = -1;         // where clears go when standard output goes elsewhere
  std::string clear;       // what clears that terminal
  std::unique_ptr<Cp866Out> recode;  // CP866 to the terminal's encoding
};
StandardOutput standard_output;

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

// ---- messages -------------------------------------------------------------------

// A line on standard error, written as standard output is: a pipe or a
// terminal through a descriptor of its own that does not block, so that a
// reader that has stopped holds the game no longer than any other wait, a
// second once it is ending (a hangup's lost-output line on a stalled
// terminal).
void write_error_line(const std::string& line) {
  const Writer w = writer_for(STDERR_FILENO);
  (void)write_through_stops(w, line);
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

std::string start_output(const std::string& codeset, platform::Screen& screen) {
  fill_closed_descriptors();
  screen.terminal = standard_output.error == 0 && isatty(STDOUT_FILENO) != 0;
  try {
    if (screen.terminal) standard_output.recode = std::make_unique<Cp866Out>(codeset);
  } catch (const std::exception& e) {
    return std::string("viselica: ") + e.what();
  }
  if (standard_output.error == 0) standard_output.writer = writer_for(STDOUT_FILENO);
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
    keep_alternate(standard_output.writer.fd, std::move(found.enter), std::move(found.leave));
  } else {
    standard_output.screen = screen_fd;
    standard_output.clear = found.clear;
  }
  return {};
}

}  // namespace console::posix

namespace console::platform {

using posix::standard_output;

// ---- output ---------------------------------------------------------------------

bool write_out(std::string_view text, std::string_view clear,
               std::span<const std::size_t> clears_at) {
  if (standard_output.error != 0) return false;
  if (standard_output.tty && !posix::may_write_terminal(standard_output.writer.fd)) {
    standard_output.error = EIO;
    return false;
  }
  if (!standard_output.tty) {
    standard_output.error = posix::write_through_stops(standard_output.writer, text);
    return standard_output.error == 0;
  }
  // The terminal's bytes, kept for their capacity. The alternate screen comes
  // with the first text written in the foreground, and again with the redraw
  // after a stop; in the same write, so that a screen still goes out whole.
  static std::string shown;
  shown.clear();
  shown.append(posix::enter_again(standard_output.writer.fd));
  console::append_with_clears(shown, text, clear, clears_at,
                              [](std::string& out, std::string_view run) {
                                standard_output.recode->append(out, run);
                              });
  standard_output.error = posix::write_through_stops(standard_output.writer, shown);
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
  (void)posix::write_through_stops({.fd = standard_output.screen}, standard_output.clear);
}

// ---- messages -------------------------------------------------------------------

void write_error(std::string_view utf8_line) {
  std::string line = posix::in_locale(utf8_line);
  line += '\n';
  posix::write_error_line(line);
}

bool write_text(std::string_view utf8_text) {
  const std::string text = posix::in_locale(utf8_text);
  standard_output.error = posix::write_through_stops({.fd = STDOUT_FILENO}, text);
  return standard_output.error == 0;
}

}  // namespace console::platform
