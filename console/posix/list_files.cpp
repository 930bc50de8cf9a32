// The POSIX word lists: opened as regular files only, read as raw bytes.
//   files     open, read, close; the installed sample
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "list_files.h"

namespace console::platform {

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
  }
  // A regular file keeps O_NONBLOCK: reads of one wait for the disk all the
  // same, and one that says it would wait is no file to read (read_list).
  if (error == 0) return fd;
  (void)::close(fd);
  errno = error;
  return -1;
}

// A signal that comes while the read waits cuts it short (the handlers do
// not restart it): EINTR goes up to the reader, which asks whether to stop.
long read_list(int fd, void* data, std::size_t size) {
  const ssize_t n = ::read(fd, data, size);
  // Only what stands for something else answers a read of a "regular" file
  // that it would wait (a kernel log under /proc): waiting there would hold
  // the game with nothing on the screen and the quit key dead. Refused, as a
  // FIFO is.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) errno = not_regular;
  return static_cast<long>(n);
}

void close_list(int fd) { (void)::close(fd); }

std::string sample_list() {
  // Not filled first: only the bytes readlink writes are touched, so that no
  // page is written for the rest of the game for a path of a few dozen bytes.
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path) return {};
  const std::string_view self(path, static_cast<std::size_t>(n));
  const std::size_t program = self.rfind('/');
  if (program == std::string_view::npos || program == 0) return {};
  const std::size_t folder = self.rfind('/', program - 1);  // the games folder
  if (folder == std::string_view::npos) return {};
  return std::string(self.substr(0, folder + 1)) + "share/games/viselica/word.txt";
}

}  // namespace console::platform
