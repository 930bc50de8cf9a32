// The Windows console's write loop, plain code over the table of its calls.
#include "write_loop.h"

namespace console::windows {

Calls calls = system_calls();

unsigned long write_fully(void* handle, const char* data, std::size_t size, bool console) {
  constexpr std::size_t most = 0x4000;  // units a call: within what WriteConsoleW takes
  constexpr int pauses_at_end = 100;    // of 10 ms: a second
  const std::size_t unit = console ? 2 : 1;
  const auto write = console ? calls.write_console : calls.write_file;
  int pauses = 0;
  std::size_t units = size / unit;
  while (units > 0) {
    unsigned long done = 0, error = 0;
    const auto chunk = static_cast<unsigned long>(units < most ? units : most);
    if (!write(handle, data, chunk, done, error)) {
      if (error != error_operation_aborted || calls.ending()) return error != 0 ? error : error_write_fault;
      continue;  // cancelled, but not for an end: the write goes on
    }
    if (done == 0) {
      if (calls.ending() && ++pauses > pauses_at_end) return error_write_fault;
      calls.pause();
      continue;
    }
    if (done > chunk) done = chunk;
    data += done * unit;
    units -= done;
  }
  return 0;
}

platform::WriteFailure::Kind failure_kind(unsigned long error) {
  using Failure = platform::WriteFailure;
  switch (error) {
    case 0: return Failure::none;
    // A pipe being closed (ERROR_NO_DATA) has lost its reader as a broken one has.
    case error_broken_pipe:
    case error_no_data:
    case error_pipe_not_connected: return Failure::reader_gone;
    case error_disk_full:
    case error_handle_disk_full: return Failure::no_space;
    case error_invalid_handle: return Failure::closed;
    case error_file_too_large: return Failure::too_large;
    default: return Failure::other;
  }
}

}  // namespace console::windows
