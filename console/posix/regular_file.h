#pragma once
// Opening a word list as POSIX does it, apart from the rest of the platform so
// that the tests' fake platform opens lists on the disk by the same rules.

namespace console::posix {

// Opens `path` for reading if it is a regular file: a descriptor, or -1 with
// errno set (EISDIR for a folder; platform::not_regular for a FIFO, a device
// or a socket). The open itself never waits.
int open_regular(const char* path);

}  // namespace console::posix
