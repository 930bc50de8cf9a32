#pragma once
// The Windows console's write loop: no <windows.h> here, so that it builds
// and is tested on every platform. output.cpp hands it the system's calls.

#include <cstddef>

namespace console::windows {

// Error codes as <windows.h> defines them (terminal.cpp checks them there).
inline constexpr unsigned long error_write_fault = 29;         // ERROR_WRITE_FAULT
inline constexpr unsigned long error_operation_aborted = 995;  // ERROR_OPERATION_ABORTED

// The calls of the write loop.
struct WriteCalls {
  // WriteFile, or WriteConsoleW: `units` units of the loop's size at `data`;
  // true with `done` units taken, or false with the call's `error`.
  bool (*write)(void* handle, const char* data, unsigned long units, unsigned long& done,
                unsigned long& error);
  // A short wait before trying again a pipe that took nothing (one that does
  // not wait, PIPE_NOWAIT): Windows has no poll for it.
  void (*pause)();
  // Whether something that ends the game came: waits are bounded then.
  bool (*ending)();
};

// Writes all of `size` bytes, `unit` bytes a unit (1 for WriteFile, 2 for
// WriteConsoleW), to `handle`: 0, or the error code that failed it. One rule
// for every write: units taken move on; a write cancelled by the control
// handler goes on, unless the game is ending; one that took nothing is tried
// again after a pause, up to a second once the game is ending; a failure
// with no code given is ERROR_WRITE_FAULT.
unsigned long write_fully(const WriteCalls& calls, void* handle, const char* data,
                          std::size_t size, std::size_t unit);

}  // namespace console::windows
