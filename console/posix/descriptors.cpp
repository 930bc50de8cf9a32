// The POSIX console's descriptors of its own: standard output, standard
// error and piped keys opened again without blocking, off 0..2, so that every
// wait is a ppoll and descriptors 0..2 stay as the programs sharing them left
// them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "posix.h"

namespace console::posix {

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

}  // namespace console::posix
