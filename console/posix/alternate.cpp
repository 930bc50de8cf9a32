// The POSIX console's alternate screen: the terminal's own screen for a game
// played from its keys, entered with the first write in the foreground and
// again after a stop, left before a stop and on every way out.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "posix.h"

namespace console::posix {
namespace {

// The terminal's alternate screen, where a game played from that terminal's
// keys goes, so that its boards stay out of the shell's screen and its
// scrollback. Read by the faults' handler too, hence the flags' type.
struct Alternate {
  int fd = -1;                       // standard output's descriptor, a terminal
  std::string enter, leave;          // smcup and rmcup; empty: the terminal has none
  volatile sig_atomic_t wanted = 0;  // the game is to play there
  volatile sig_atomic_t on = 0;      // entered, and not left since
};
Alternate alternate;

}  // namespace

void keep_alternate(int fd, std::string enter, std::string leave) {
  alternate.fd = fd;
  alternate.enter = std::move(enter);
  alternate.leave = std::move(leave);
}

bool want_alternate() {
  if (alternate.enter.empty()) return false;
  alternate.wanted = 1;
  return true;
}

std::string_view enter_again(int fd) {
  if (fd != alternate.fd || alternate.wanted == 0 || alternate.on != 0) return {};
  alternate.on = 1;  // first: an end meanwhile leaves what may be half entered
  return alternate.enter;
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
    const ssize_t n = calls.write(alternate.fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return;  // a terminal gone
    pollfd p{alternate.fd, POLLOUT, 0};
    const timespec second{1, 0};
    const timespec left = waits_bounded() ? wait_left() : second;
    if (calls.ppoll(&p, 1, &left, nullptr) > 0) continue;
    // A stalled terminal, on the way out: what it has not taken is lost
    // anyway, and dropping it makes room for the shell's screen. Never the
    // shell's own output, nor before a stop, after which the game redraws.
    if (!for_good || flushed || !in_foreground(alternate.fd)) return;
    flushed = true;
    sigset_t ttou, old;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &old);
    const int dropped = tcflush(alternate.fd, TCOFLUSH);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (dropped != 0) return;
  }
}

}  // namespace console::posix
