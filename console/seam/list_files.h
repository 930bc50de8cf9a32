#pragma once
// What a platform gives the word choice: word lists opened and read as raw
// bytes (words/ applies text mode's rules itself, the same on every
// platform), and where the sample list installed with the game lives. With
// platform.h and clock.h this is the whole seam; each platform folder defines
// it in its list_files.cpp.

#include <cstddef>
#include <string>

namespace console::platform {

// Opens `path` for reading in binary mode; a descriptor, or -1 with errno set.
// Only a regular file is opened: a directory fails with EISDIR, and a FIFO, a
// device or a socket with errno `not_regular`. The open itself never waits, on
// a FIFO with no writer included.
int open_list(const char* path);

// The errno open_list leaves for a FIFO, a device or a socket: a value no
// system call sets.
inline constexpr int not_regular = -1;

// Up to `size` bytes into `data`: the count read, 0 at the end, -1 with errno
// set on a failure; -1 with errno EINTR when a signal came during a read that
// waited (the reader then asks interruption() whether to go on); -1 with errno
// `not_regular` for a file that would make the read wait for data.
long read_list(int fd, void* data, std::size_t size);

void close_list(int fd);

// The sample word list installed with the game, found from the running
// program: <prefix>/games/viselica reads <prefix>/share/games/viselica/word.txt
// (on Windows: word.txt beside the program). Empty when the program cannot
// tell where it is.
std::string sample_list();

// Whether `path` names the current folder's word.txt, as the sample list does
// for a Windows game started from its own folder: a message then names the
// one file once.
bool is_word_txt_here(const std::string& path);

// main's argv[0], kept for sample_list where the system cannot tell the
// program's path otherwise (and argv[0] with PATH must do): before anything
// else.
void started_as(const char* argv0);

}  // namespace console::platform
