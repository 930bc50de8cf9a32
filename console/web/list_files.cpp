// The web page's word lists: files in the program's memory, which the page
// writes before the program starts and whenever the player picks a list.
//   files     open, read, close; the sample the page puts in place
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "list_files.h"

namespace console::platform {

int open_list(const char* path) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return -1;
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
  return static_cast<long>(::read(fd, data, size));
}

void close_list(int fd) { (void)::close(fd); }

// Where page.js puts the site's word.txt.
void started_as(const char*) {}

std::string sample_list() { return "/sample/word.txt"; }

// The game runs in the root folder, where the page puts a player's word.txt;
// the sample lies in a folder of its own.
bool is_word_txt_here(const std::string& path) { return path == "/word.txt"; }

}  // namespace console::platform
