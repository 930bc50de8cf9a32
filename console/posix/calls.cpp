// The POSIX console's system calls, in one table that a test fills with its
// own (posix::calls), and the fallback for ppoll where the system has none.
#include <poll.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "posix.h"

namespace console::posix {
namespace {

#if !VISELICA_LINUX
// ppoll's wait made with pselect, which lets the signals of `mask` in for the
// wait alone in the same way: the descriptors as sets, what the sets say as
// poll's events. What it gives up: descriptors from FD_SETSIZE on (EINVAL;
// the game's are a few low ones), and POLLHUP and POLLERR, which a set tells
// as readable or writable, so that the read or write that follows finds them.
int ppoll_by_pselect(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  fd_set in, out;
  FD_ZERO(&in);
  FD_ZERO(&out);
  int top = -1;
  bool reads = false, writes = false;
  for (nfds_t i = 0; i < count; ++i) {
    fds[i].revents = 0;
    if (fds[i].fd < 0) continue;
    if (fds[i].fd >= FD_SETSIZE) {
      errno = EINVAL;
      return -1;
    }
    if ((fds[i].events & POLLIN) != 0) {
      FD_SET(fds[i].fd, &in);
      reads = true;
    }
    if ((fds[i].events & POLLOUT) != 0) {
      FD_SET(fds[i].fd, &out);
      writes = true;
    }
    top = std::max(top, fds[i].fd);
  }
  const int n = ::pselect(top + 1, reads ? &in : nullptr, writes ? &out : nullptr, nullptr,
                          timeout, mask);
  if (n <= 0) return n;
  int ready = 0;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].fd < 0) continue;
    if (FD_ISSET(fds[i].fd, &in)) fds[i].revents |= POLLIN;
    if (FD_ISSET(fds[i].fd, &out)) fds[i].revents |= POLLOUT;
    if (fds[i].revents != 0) ++ready;
  }
  return ready;
}
#endif

}  // namespace

Calls system_calls() {
  return {[](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); },
          [](int fd, const void* data, std::size_t size, int flags) {
            return ::send(fd, data, size, flags);
          },
          [](int fd, void* data, std::size_t size) { return ::read(fd, data, size); },
#if VISELICA_LINUX
          [](pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
            return ::ppoll(fds, count, timeout, mask);
          }};
#else
          ppoll_by_pselect};
#endif
}

Calls calls = system_calls();

}  // namespace console::posix
