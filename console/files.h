#pragma once
// The few file services the word choice needs of the platform: a word list
// opened and read as raw bytes (text-mode rules are applied by the reader),
// and where the running program lives.

#include <cstddef>
#include <string>

namespace console::files {

// Opens `path` for reading in binary mode; a descriptor, or -1 with errno set.
// Only a regular file is opened: a directory fails with EISDIR, and a FIFO, a
// device or a socket with errno `not_regular`. The open itself never waits, on
// a FIFO with no writer included.
int open_list(const char* path);

// The errno open_list leaves for a FIFO, a device or a socket: a value no
// system call sets.
inline constexpr int not_regular = -1;

// Up to `size` bytes into `data`: the count read, 0 at the end, -1 with errno
// set on a failure. An interrupted read is resumed.
long read_list(int fd, void* data, std::size_t size);

void close_list(int fd);

// The sample word list installed with the game, found from the running
// program: <prefix>/games/viselica reads <prefix>/share/games/viselica/word.txt.
// Empty when the program cannot tell where it is.
std::string sample_list();

}  // namespace console::files
