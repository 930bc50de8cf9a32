// The POSIX console's write loop: all of a text to a descriptor, waiting in
// ppoll while it takes nothing. A wait that a stop asked for wakes returns
// the write to its caller, which makes the stop (job_control.cpp).
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "posix.h"

namespace console::posix {
namespace {

// Waits until `fd` takes bytes: 0, `woken` when a stop asked for waits, or
// the errno that ends the write; `room`, where given, tells whether it saw
// room or a signal cut it short. Caught signals are held off from the test
// to the wait, which lets them in.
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
  if (stop_waiting()) return woken;
  if (fds == 0) return EAGAIN;  // still full a second after the end came: nobody reads
  if (fds < 0 && error != EINTR) return error;
  return 0;
}

// A socket's write that never waits (MSG_DONTWAIT: all four BSD-born systems
// have it), nor raises SIGPIPE where the system can say so (older macOS
// cannot; SIGPIPE is ignored all the same).
#ifdef MSG_NOSIGNAL
constexpr int send_flags = MSG_DONTWAIT | MSG_NOSIGNAL;
#else
constexpr int send_flags = MSG_DONTWAIT;
#endif

}  // namespace

// One rule for every write: bytes taken move on; EINTR tries again; EAGAIN
// waits for room; nothing taken with no reason given fails (EIO), since
// there is no progress to wait for.
int write_fully(const Writer& to, std::string_view& text) {
  while (!text.empty()) {
    std::size_t chunk = text.size();
    if (to.may_block) {
      // Only once a wait has seen room: a write that blocks hears no signal
      // (a resize restarts it), and a wait that a signal cut short says
      // nothing of room.
      for (bool room = false; !room;)
        if (const int error = wait_for_room(to.fd, &room); error != 0) return error;
      chunk = std::min<std::size_t>(chunk, PIPE_BUF);  // what room means for a pipe
    }
    const ssize_t n = to.socket ? calls.send(to.fd, text.data(), chunk, send_flags)
                                : calls.write(to.fd, text.data(), chunk);
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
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
