#pragma once
// The Windows console's write loop: no <windows.h> here, so that it builds
// and is tested on every platform. output.cpp hands it the system's calls.

#include <cstddef>

#include "platform.h"

namespace console::windows {

// Error codes as <windows.h> defines them (terminal.cpp checks them there).
inline constexpr unsigned long error_write_fault = 29;         // ERROR_WRITE_FAULT
inline constexpr unsigned long error_operation_aborted = 995;  // ERROR_OPERATION_ABORTED
inline constexpr unsigned long error_invalid_handle = 6;       // ERROR_INVALID_HANDLE
inline constexpr unsigned long error_handle_disk_full = 39;    // ERROR_HANDLE_DISK_FULL
inline constexpr unsigned long error_broken_pipe = 109;        // ERROR_BROKEN_PIPE
inline constexpr unsigned long error_disk_full = 112;          // ERROR_DISK_FULL
inline constexpr unsigned long error_file_too_large = 223;     // ERROR_FILE_TOO_LARGE
inline constexpr unsigned long error_no_data = 232;            // ERROR_NO_DATA
inline constexpr unsigned long error_pipe_not_connected = 233; // ERROR_PIPE_NOT_CONNECTED

// The system calls the write loop makes, in one table that a test fills with
// its own to play short, failed and cancelled writes, as posix::calls is on
// POSIX. system_calls() gives the system's: output.cpp defines it on Windows,
// the test of the loop on the other hosts.
struct Calls {
  // WriteFile (bytes) and WriteConsoleW (UTF-16 units): `units` units at
  // `data`; true with `done` units taken, or false with the call's `error`.
  bool (*write_file)(void* handle, const char* data, unsigned long units, unsigned long& done,
                     unsigned long& error);
  bool (*write_console)(void* handle, const char* data, unsigned long units,
                        unsigned long& done, unsigned long& error);
  // A short wait before trying again a pipe that took nothing (one that does
  // not wait, PIPE_NOWAIT): Windows has no poll for it.
  void (*pause)();
  // Whether something that ends the game came: waits are bounded then.
  bool (*ending)();
};
extern Calls calls;
Calls system_calls();

// Writes all of `size` bytes to `handle`, as UTF-16 characters to a console
// (`console`: two bytes a unit, with write_console) or as bytes (write_file):
// 0, or the error code that failed it. One rule for every write: units taken
// move on; a write cancelled by the control handler goes on, unless the game
// is ending; one that took nothing is tried again after a pause, up to a
// second once the game is ending; a failure with no code given is
// ERROR_WRITE_FAULT.
unsigned long write_fully(void* handle, const char* data, std::size_t size, bool console);

// What a write's error code tells of the failure (none for 0); `other`
// leaves the code and the system's words to the caller.
platform::WriteFailure::Kind failure_kind(unsigned long error);

}  // namespace console::windows
