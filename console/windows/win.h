#pragma once
// What the Windows console's files share: the handles and modes found at
// start, and what the control handler records.
//
//   terminal.cpp    start and restore, the control handler, keys, the language
//   output.cpp      standard output and error: writes, clears, messages
//   list_files.cpp  the word lists
//   write_loop.cpp  the write loop, its error codes (plain code, tested everywhere)
// The clock is the seam's own, the C library's on every platform (seam/clock.cpp).
// Key events become PC key bytes in codecs/windows_keys, the console's text
// UTF-16 in codecs/utf16.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace console::windows {

// What start found and changed. The control handler runs on a thread of its
// own and reads this too; `changed` says whether there is anything to put
// back, and is taken by whoever restores first.
struct Console {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  bool keys_from_console = false;        // standard input is the console's keyboard
  bool text_to_console = false;          // standard output is the console's screen
  HANDLE screen = INVALID_HANDLE_VALUE;  // where clears go: the screen buffer, or none
  bool vt = false;                       // the screen takes VT sequences
  DWORD in_mode = 0, screen_mode = 0;    // the modes found at start
  bool in_changed = false, screen_changed = false;
  volatile LONG changed = 0;
  // What the control handler records: Ctrl-C (keys not raw), Ctrl-Break,
  // the window closing (or logoff, shutdown). It wakes the key wait.
  volatile LONG interrupted = 0;
  volatile LONG quit = 0;
  volatile LONG hung_up = 0;
  HANDLE wake_event = nullptr;
  HANDLE main_thread = nullptr;  // for cancelling its write
  volatile LONG in_io = 0;       // the main thread waits in a write
};
extern Console con;

bool is_console(HANDLE h, DWORD& mode);

// Whether waits are bounded now: something that ends the game came.
inline bool waits_bounded() { return con.interrupted != 0 || con.quit != 0 || con.hung_up != 0; }

// The modes found at start back; safe from the handler's thread.
void restore_modes();

// UTF-8 to UTF-16 and back.
inline std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const auto size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, w.data(), n);
  return w;
}

inline std::string utf8(std::wstring_view w) {
  if (w.empty()) return {};
  const auto size = static_cast<int>(w.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), size, nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), size, s.data(), n, nullptr, nullptr);
  return s;
}

// Sets standard output up at start; the screen where clears go.
void start_output();

// Writes CP866 text's characters to a console: its clears among them.
unsigned long write_console_text(HANDLE h, std::string_view cp866);

}  // namespace console::windows
