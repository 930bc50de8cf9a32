// The Windows console's standard output and standard error.
//   start and end  standard output found at start
//   output         the write loop's calls, the conversion, the clears
//   messages       help text and error lines; a window that closes waits
#include "platform.h"

#include <cstring>
#include <string>
#include <string_view>

#include "cp866.h"
#include "utf16.h"
#include "write_loop.h"
#include "win.h"
#include "windows_keys.h"
#include "with_clears.h"

namespace console::windows {

// A failed write's error code, ERROR_SUCCESS while none failed. After it
// nothing more is written.
DWORD out_error = ERROR_SUCCESS;

// ---- start and end --------------------------------------------------------------

void start_output() {
  con.out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (con.out == nullptr || con.out == INVALID_HANDLE_VALUE) out_error = ERROR_INVALID_HANDLE;
  DWORD mode = 0;
  con.text_to_console = is_console(con.out, mode);
  if (con.text_to_console) {
    con.screen = con.out;
  } else {
    // Output goes elsewhere: clears still go to the console, if there is one.
    con.screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
  }
  if (con.screen != INVALID_HANDLE_VALUE && !is_console(con.screen, con.screen_mode)) {
    if (con.screen != con.out) CloseHandle(con.screen);
    con.screen = INVALID_HANDLE_VALUE;
  }
}

namespace {

// ---- output ---------------------------------------------------------------------

// A write of the main thread's, marked as a wait the control handler may
// cancel.
template <typename Write>
bool marked(Write write, unsigned long& done, unsigned long& error) {
  DWORD n = 0;
  InterlockedExchange(&con.in_io, 1);
  const bool written = write(&n);
  InterlockedExchange(&con.in_io, 0);
  done = n;
  error = written ? 0 : GetLastError();
  return written;
}

bool write_file(void* h, const char* data, unsigned long units, unsigned long& done,
                unsigned long& error) {
  return marked([&](DWORD* n) { return WriteFile(h, data, units, n, nullptr) != 0; }, done, error);
}

bool write_console(void* h, const char* data, unsigned long units, unsigned long& done,
                   unsigned long& error) {
  wchar_t text[0x4000];  // the loop's most units a call; copied for wchar_t's alignment
  std::memcpy(text, data, units * sizeof(wchar_t));
  return marked([&](DWORD* n) { return WriteConsoleW(h, text, units, n, nullptr) != 0; }, done,
                error);
}

}  // namespace

Calls system_calls() { return {write_file, write_console, [] { Sleep(10); }, waits_bounded}; }

namespace {

// The visible window blanked in the current colours, the cursor at its top.
void clear_by_calls(HANDLE h) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(h, &info) == 0) return;
  const SMALL_RECT w = info.srWindow;
  const auto width = static_cast<DWORD>(w.Right - w.Left + 1);
  for (SHORT y = w.Top; y <= w.Bottom; ++y) {
    DWORD n = 0;
    FillConsoleOutputCharacterW(h, L' ', width, COORD{w.Left, y}, &n);
    FillConsoleOutputAttribute(h, info.wAttributes, width, COORD{w.Left, y}, &n);
  }
  SetConsoleCursorPosition(h, COORD{w.Left, w.Top});
}

DWORD write_wide(HANDLE h, std::wstring_view text) {
  return write_fully(h, reinterpret_cast<const char*>(text.data()),
                     text.size() * sizeof(wchar_t), true);
}

// ---- messages -------------------------------------------------------------------

// LF to CR LF, as a Windows text is written.
std::wstring with_crs(std::wstring_view text) {
  std::wstring out;
  out.reserve(text.size() + text.size() / 16);
  for (const wchar_t c : text) {
    if (c == L'\n') out += L'\r';
    out += c;
  }
  return out;
}

// UTF-8 text to a console as characters, whatever its code page; to a file
// or pipe as CP866 bytes by our table, the game's own encoding and the OEM
// code page of a Russian Windows, with " and - for the quotes and dashes it lacks. The error code of a failed write, or 0.
DWORD write_text_to(HANDLE h, std::string_view utf8_text) {
  const std::wstring text = with_crs(wide(utf8_text));
  DWORD mode = 0;
  if (is_console(h, mode)) return write_wide(h, text);
  std::string bytes;
  bytes.reserve(text.size());
  for (const wchar_t c : text) {
    if (c >= 0xD800 && c <= 0xDBFF) continue;  // a pair stands for one '?'
    const char plain = plain_stand_in(static_cast<char32_t>(c));
    bytes += plain != 0 ? plain : static_cast<char>(windows_keys::cp866_byte(static_cast<char16_t>(c)));
  }
  return write_fully(h, bytes.data(), bytes.size(), false);
}

// Whether the game is the only program in its console window: started from
// Explorer, the window closes as the game ends.
bool owns_console() {
  DWORD list[2];
  return GetConsoleProcessList(list, 2) == 1;
}

// Waits for a key that gives a byte, so that a message stays readable
// before the window closes.
void wait_for_key() {
  DWORD mode = 0;
  if (!is_console(con.in, mode)) return;
  (void)write_wide(GetStdHandle(STD_ERROR_HANDLE),
                   wide("Нажмите любую клавишу, чтобы закрыть окно.\r\n"));
  FlushConsoleInputBuffer(con.in);
  for (;;) {
    INPUT_RECORD r;
    DWORD n = 0;
    if (ReadConsoleInputW(con.in, &r, 1, &n) == 0 || n == 0) return;
    if (r.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
    if (!windows_keys::key_bytes({k.bKeyDown != 0, 1, k.wVirtualKeyCode, k.wVirtualScanCode,
                             static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState})
             .empty())
      return;
  }
}

}  // namespace

}  // namespace console::windows

namespace console::platform {

using windows::con;

// ---- output ---------------------------------------------------------------------

bool write_out(std::string_view text, std::string_view clear,
               std::span<const std::size_t> clears_at) {
  if (windows::out_error != ERROR_SUCCESS) return false;
  DWORD error = 0;
  if (con.text_to_console) {
    // The console is written as characters: WriteConsoleW's UTF-16, whatever
    // its code page; kept for its capacity.
    static std::string shown;
    shown.clear();
    console::append_with_clears(shown, text, clear, clears_at, append_utf16);
    error = windows::write_fully(con.out, shown.data(), shown.size(), true);
  } else {
    error = windows::write_fully(con.out, text.data(), text.size(), false);
  }
  if (error != 0) windows::out_error = error;
  return error == 0;
}

WriteFailure write_failure() {
  WriteFailure why;
  const DWORD error = windows::out_error;
  why.kind = windows::failure_kind(error);
  if (why.kind != why.other) return why;
  why.code = error;
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n > 0 && text != nullptr) {
    std::wstring_view said(text, n);
    while (!said.empty() && (said.back() == L'\r' || said.back() == L'\n' || said.back() == L'.' ||
                             said.back() == L' '))
      said.remove_suffix(1);
    why.said = windows::utf8(said);
  }
  if (text != nullptr) LocalFree(text);
  return why;
}

void clear_screen() {
  if (con.screen == INVALID_HANDLE_VALUE) return;
  if (!con.vt) return windows::clear_by_calls(con.screen);
  (void)windows::write_wide(con.screen, L"\x1b[H\x1b[2J");
}

// ---- messages -------------------------------------------------------------------

void write_error(std::string_view utf8_line) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  (void)windows::write_text_to(err, std::string(utf8_line) + "\n");
  DWORD mode = 0;
  // Not in a window that is closing anyway.
  if (con.hung_up == 0 && windows::is_console(err, mode) && windows::owns_console())
    windows::wait_for_key();
}

bool write_text(std::string_view utf8_text) {
  const DWORD error = windows::write_text_to(GetStdHandle(STD_OUTPUT_HANDLE), utf8_text);
  if (error != 0) windows::out_error = error;
  return error == 0;
}

}  // namespace console::platform
