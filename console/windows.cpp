#include "platform.h"

#include "console.h"
#include "files.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <string>

#include "cp866.h"
#include "winkeys.h"

namespace console {
namespace {

namespace wk = winkeys;
static_assert(wk::right_alt == RIGHT_ALT_PRESSED && wk::left_alt == LEFT_ALT_PRESSED &&
              wk::right_ctrl == RIGHT_CTRL_PRESSED && wk::left_ctrl == LEFT_CTRL_PRESSED &&
              wk::shift_pressed == SHIFT_PRESSED && wk::enhanced_key == ENHANCED_KEY);

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#ifndef ENABLE_VIRTUAL_TERMINAL_INPUT
#define ENABLE_VIRTUAL_TERMINAL_INPUT 0x0200
#endif

// ---- the console: raw keys, modes restored on every way out -----------------

// What start found and changed. The control handler runs on a thread of its
// own and reads this too; `changed` says whether there is anything to put
// back, and is taken by whoever restores first.
struct Console {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  bool keys_from_console = false;  // standard input is the console's keyboard
  bool text_to_console = false;    // standard output is the console's screen
  HANDLE screen = INVALID_HANDLE_VALUE;  // where clears go: the screen buffer, or none
  bool vt = false;                       // the screen takes VT sequences
  DWORD in_mode = 0, screen_mode = 0;    // the modes found at start
  bool in_changed = false, screen_changed = false;
  volatile LONG changed = 0;
};
Console con;

bool is_console(HANDLE h, DWORD& mode) {
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode) != 0;
}

void restore_modes() {
  if (InterlockedExchange(&con.changed, 0) == 0) return;
  if (con.in_changed) SetConsoleMode(con.in, con.in_mode);
  if (con.screen_changed) SetConsoleMode(con.screen, con.screen_mode);
}

// Ctrl-Break (always a signal, even with processed input off) is the quit
// key; closing the window, logging off and shutting down end the game as
// Windows' own handler would. Nothing else of the program runs any more:
// cout stays unwritten and no destructor runs.
BOOL WINAPI on_control(DWORD event) {
  restore_modes();
  TerminateProcess(GetCurrentProcess(),
                   event == CTRL_BREAK_EVENT ? 1U : static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

void start_console() {
  SetConsoleCtrlHandler(on_control, TRUE);
  if (con.keys_from_console) {
    // Every key an event, as typed: no line editing or echo, and Ctrl-C
    // arrives as a key. Mouse and window events are not asked for.
    con.in_changed = true;
    SetConsoleMode(con.in, con.in_mode & ~static_cast<DWORD>(
                                             ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                             ENABLE_ECHO_INPUT | ENABLE_WINDOW_INPUT |
                                             ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT));
  }
  if (con.screen != INVALID_HANDLE_VALUE) {
    // A console that knows VT sequences clears by them, in the same write
    // as the text; an older one refuses the mode and is cleared by calls.
    con.vt = SetConsoleMode(con.screen, con.screen_mode | ENABLE_PROCESSED_OUTPUT |
                                            ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    con.screen_changed = con.vt;
  }
  InterlockedExchange(&con.changed, 1);
  // An exception nobody caught must not leave the console raw either.
  std::set_terminate([] {
    restore_modes();
    std::abort();
  });
  (void)std::atexit(restore_modes);
}

bool write_file(HANDLE h, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD n = 0;
    const auto chunk = static_cast<DWORD>(size < 0x10000 ? size : 0x10000);
    if (WriteFile(h, data, chunk, &n, nullptr) == 0 || n == 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

bool write_console(HANDLE h, const wchar_t* text, std::size_t size) {
  while (size > 0) {
    DWORD n = 0;
    const auto chunk = static_cast<DWORD>(size < 0x4000 ? size : 0x4000);
    if (WriteConsoleW(h, text, chunk, &n, nullptr) == 0 || n == 0) return false;
    text += n;
    size -= n;
  }
  return true;
}

std::wstring wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                    nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

std::string utf8(std::wstring_view w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string s(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
  return s;
}

// ---- keys -------------------------------------------------------------------

std::string pending_keys;  // bytes of events read but not yet handed out
std::size_t next_key = 0;

// More key bytes from the console's input events; false when it has none
// to give any more.
bool read_events() {
  INPUT_RECORD records[16];
  DWORD n = 0;
  if (ReadConsoleInputW(con.in, records, 16, &n) == 0) return false;
  pending_keys.erase(0, next_key);
  next_key = 0;
  for (DWORD i = 0; i < n; ++i) {
    if (records[i].EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& k = records[i].Event.KeyEvent;
    pending_keys += wk::key_bytes({k.bKeyDown != 0, k.wRepeatCount, k.wVirtualKeyCode,
                                   k.wVirtualScanCode, static_cast<char16_t>(k.uChar.UnicodeChar),
                                   k.dwControlKeyState});
  }
  return true;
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
  FlushConsoleInputBuffer(con.in);
  for (;;) {
    INPUT_RECORD r;
    DWORD n = 0;
    if (ReadConsoleInputW(con.in, &r, 1, &n) == 0 || n == 0) return;
    if (r.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
    if (!wk::key_bytes({k.bKeyDown != 0, 1, k.wVirtualKeyCode, k.wVirtualScanCode,
                        static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState})
             .empty())
      return;
  }
}

}  // namespace

namespace platform {

bool start() {
  con.in = GetStdHandle(STD_INPUT_HANDLE);
  con.out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  con.keys_from_console = is_console(con.in, con.in_mode);
  con.text_to_console = is_console(con.out, mode);
  if (con.text_to_console) {
    con.screen = con.out;
  } else {
    // Output goes elsewhere: clears still go to the console, if there is one.
    con.screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
  }
  if (con.screen != INVALID_HANDLE_VALUE && !is_console(con.screen, con.screen_mode))
    con.screen = INVALID_HANDLE_VALUE;
  start_console();
  return con.text_to_console;
}

// To the console as characters by the CP866 table, whatever its code page;
// elsewhere as the bytes themselves (WriteFile: no C runtime text mode).
bool write_out(const char* data, std::size_t size) {
  if (!con.text_to_console) return write_file(con.out, data, size);
  std::wstring text(size, L'\0');
  for (std::size_t i = 0; i < size; ++i) {
    const auto b = static_cast<unsigned char>(data[i]);
    text[i] = b < 0x80 ? static_cast<wchar_t>(b) : static_cast<wchar_t>(cp866_upper[b - 0x80]);
  }
  return write_console(con.out, text.data(), text.size());
}

void clear() {
  if (con.screen == INVALID_HANDLE_VALUE) return;
  if (con.vt) {
    static constexpr wchar_t clear[] = L"\x1b[H\x1b[2J";
    write_console(con.screen, clear, sizeof clear / sizeof clear[0] - 1);
    return;
  }
  // The visible window blanked in the current colours, the cursor at its top.
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(con.screen, &info) == 0) return;
  const SMALL_RECT w = info.srWindow;
  const auto width = static_cast<DWORD>(w.Right - w.Left + 1);
  for (SHORT y = w.Top; y <= w.Bottom; ++y) {
    DWORD n = 0;
    FillConsoleOutputCharacterW(con.screen, L' ', width, COORD{w.Left, y}, &n);
    FillConsoleOutputAttribute(con.screen, info.wAttributes, width, COORD{w.Left, y}, &n);
  }
  SetConsoleCursorPosition(con.screen, COORD{w.Left, w.Top});
}

int read_key() {
  if (!con.keys_from_console) {
    // Raw bytes through ReadFile: no C runtime text mode to drop CRs or stop at 0x1A.
    unsigned char byte = 0;
    DWORD n = 0;
    if (ReadFile(con.in, &byte, 1, &n, nullptr) != 0 && n == 1) return byte;
    console::exit(1);  // end of input, or no input at all
  }
  while (next_key == pending_keys.size())
    if (!read_events()) console::exit(1);
  return static_cast<unsigned char>(pending_keys[next_key++]);
}

void restore() { restore_modes(); }

// UTF-16 to a console, whatever its code page; UTF-8 to a file or pipe.
void write_error(std::string_view utf8_line) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (is_console(err, mode)) {
    const std::wstring line = wide(utf8_line) + L"\r\n";
    write_console(err, line.data(), line.size());
    if (owns_console()) wait_for_key();
  } else {
    const std::string line = std::string(utf8_line) + "\r\n";
    write_file(err, line.data(), line.size());
  }
}

}  // namespace platform

// ---- word lists ---------------------------------------------------------------

namespace files {

int open_list(const char* path) {
  const std::wstring name = wide(path);
  const int fd = _wopen(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0 && errno == EACCES) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      errno = EISDIR;  // the C runtime says EACCES for a folder
  }
  return fd;
}

long read_list(int fd, void* data, std::size_t size) {
  return _read(fd, data, static_cast<unsigned>(size < INT_MAX ? size : INT_MAX));
}

void close_list(int fd) { (void)_close(fd); }

// word.txt in the folder of the running program.
std::string sample_list() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0) return {};
    if (n < self.size()) {
      self.resize(n);
      break;
    }
    if (self.size() >= 32768) return {};
    self.resize(self.size() * 2);
  }
  const std::size_t folder = self.find_last_of(L"\\/");
  if (folder == std::wstring::npos) return {};
  return utf8(self.substr(0, folder + 1) + L"word.txt");
}

}  // namespace files
}  // namespace console
