#pragma once
// The Windows console's write loop: no <windows.h> here, so that it builds
// and is tested on every platform. output.cpp hands it the system's calls.

#include <cstddef>

namespace console::windows {

// Error codes as <windows.h> defines them (terminal.cpp checks them there).
inline constexpr unsigned long error_write_fault = 29;         // ERROR_WRITE_FAULT
inline constexpr unsigned long error_operation_aborted = 995;  // ERROR_OPERATION_ABORTED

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

}  // namespace console::windows
