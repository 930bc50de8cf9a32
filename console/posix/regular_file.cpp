// A word list's open: regular files only (see regular_file.h).
#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "list_files.h"

namespace console::posix {

int open_regular(const char* path) {
  // O_NONBLOCK lets the open of a FIFO return at once, and O_NOCTTY keeps a
  // terminal named as the list from becoming ours; fstat then refuses both.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // A socket, or a device with nothing behind it: no file to read either.
    if (errno == ENXIO) errno = platform::not_regular;
    return -1;
  }
  struct stat st {};
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    error = platform::not_regular;
  }
  // A regular file keeps O_NONBLOCK: reads of one wait for the disk all the
  // same, and one that says it would wait is no file to read (read_list).
  if (error == 0) return fd;
  (void)::close(fd);
  errno = error;
  return -1;
}

}  // namespace console::posix
