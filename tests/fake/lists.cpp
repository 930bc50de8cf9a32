// The fake platform's word lists, clock and check (see fake_platform.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "clock.h"
#include "fake_platform.h"
#include "list_files.h"
#include "platform.h"

namespace fake {
Platform platform;
}

namespace console::platform {

int open_list(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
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
  if (error == 0) return fd;
  (void)::close(fd);
  errno = error;
  return -1;
}

long read_list(int fd, void* data, std::size_t size) {
  return static_cast<long>(::read(fd, data, std::min(size, fake::platform.read_size)));
}

void close_list(int fd) { (void)::close(fd); }

std::string sample_list() { return fake::platform.sample; }

std::time_t time() { return fake::platform.now; }

int check() { return fake::platform.check; }

}  // namespace console::platform
