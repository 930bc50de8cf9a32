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
#include <cstring>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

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

// What a console with VT sequences clears by. The frame holds it among the
// CP866 text; a console without them is cleared by calls where it stands.
constexpr std::string_view vt_clear = "\x1b[H\x1b[2J";

// ---- the console: raw keys, modes restored on every way out -----------------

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
  // Ctrl-Break, and the window closing (or logoff, shutdown): the handler
  // says so and wakes the key wait.
  volatile LONG quit = 0;
  volatile LONG hung_up = 0;
  HANDLE wake_event = nullptr;
  HANDLE main_thread = nullptr;     // for cancelling a read of piped keys
  volatile LONG reading_keys = 0;   // the main thread is in that read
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

// ---- standard output, kept ready ---------------------------------------------

// A failed write's error code, ERROR_SUCCESS while none failed. Set once;
// after it nothing more is written.
volatile LONG out_error = ERROR_SUCCESS;

void set_failed(DWORD error) {
  const auto code = static_cast<LONG>(error != 0 ? error : ERROR_WRITE_FAULT);
  (void)InterlockedCompareExchange(&out_error, code, ERROR_SUCCESS);
}

bool failed() { return out_error != ERROR_SUCCESS; }

// WriteFile until all is written; the error code of a write that failed,
// 0 when none did. A write that takes nothing (a pipe that does not wait)
// is tried again a little later; one cut short by a cancelled key read
// (see on_control) goes on.
DWORD write_file(HANDLE h, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD n = 0;
    const auto chunk = static_cast<DWORD>(size < 0x10000 ? size : 0x10000);
    if (WriteFile(h, data, chunk, &n, nullptr) == 0) {
      const DWORD error = GetLastError();
      if (error != ERROR_OPERATION_ABORTED) return error != 0 ? error : ERROR_WRITE_FAULT;
    } else if (n == 0) {
      Sleep(10);
    }
    data += n;
    size -= n;
  }
  return 0;
}

DWORD write_console(HANDLE h, const wchar_t* text, std::size_t size) {
  while (size > 0) {
    DWORD n = 0;
    const auto chunk = static_cast<DWORD>(size < 0x4000 ? size : 0x4000);
    if (WriteConsoleW(h, text, chunk, &n, nullptr) == 0) {
      const DWORD error = GetLastError();
      if (error != ERROR_OPERATION_ABORTED) return error != 0 ? error : ERROR_WRITE_FAULT;
    } else if (n == 0) {
      return ERROR_WRITE_FAULT;  // a console that takes nothing will not later
    }
    text += n;
    size -= n;
  }
  return 0;
}

DWORD write_screen(HANDLE h, std::string_view cp866);

// To the console as characters by the CP866 table, whatever its code page;
// elsewhere as the bytes themselves (WriteFile: no C runtime text mode).
DWORD write_bytes(const char* data, std::size_t size) {
  if (con.text_to_console) return write_screen(con.out, {data, size});
  return write_file(con.out, data, size);
}

// What cout holds, already as it is to be written, so that the control
// handler can write it out at a sudden end. The handler runs on a thread of
// its own: the lock keeps the two threads' writes whole and in order.
struct Ready {
  SRWLOCK lock = SRWLOCK_INIT;
  char bytes[16384];
  std::size_t end = 0;  // under the lock
};
Ready ready;

// Writes out all that is kept, blocking while standard output takes
// nothing; false once a write has failed.
bool write_ready() {
  AcquireSRWLockExclusive(&ready.lock);
  if (!failed() && ready.end > 0) {
    const DWORD error = write_bytes(ready.bytes, ready.end);
    if (error != 0) set_failed(error);
  }
  ready.end = 0;
  ReleaseSRWLockExclusive(&ready.lock);
  return !failed();
}

bool keep(const char* data, std::size_t size) {
  while (size > 0 && !failed()) {
    AcquireSRWLockExclusive(&ready.lock);
    const std::size_t room = sizeof ready.bytes - ready.end;
    const std::size_t n = size < room ? size : room;
    std::memcpy(ready.bytes + ready.end, data, n);
    ready.end += n;
    ReleaseSRWLockExclusive(&ready.lock);
    data += n;
    size -= n;
    if (size > 0 && !write_ready()) return false;
  }
  return !failed();
}

// What a sudden end writes out first, on the handler's thread: what is kept
// and, on the console, the line end after it; not to a console that is
// going away. Gives up after a second or so when the main thread holds the
// lock (stalled in a write) or the write itself stalls.
DWORD WINAPI write_kept(LPVOID) {
  const DWORD error = write_bytes(ready.bytes, ready.end);
  const std::string_view end = closing_line_end();
  if (error == 0 && con.text_to_console) (void)write_bytes(end.data(), end.size());
  return 0;
}

void write_ready_at_end(bool to_console) {
  if (con.text_to_console && !to_console) return;
  bool locked = false;
  for (int i = 0; i < 100 && !(locked = TryAcquireSRWLockExclusive(&ready.lock) != 0); ++i)
    Sleep(10);
  if (!locked || failed()) return;
  // Never released: the process ends right after, and nothing more is written.
  const HANDLE writer = CreateThread(nullptr, 0, write_kept, nullptr, 0, nullptr);
  if (writer == nullptr) return;
  if (WaitForSingleObject(writer, 1000) == WAIT_TIMEOUT) {
    CancelSynchronousIo(writer);
    (void)WaitForSingleObject(writer, 100);
  }
}

// Ctrl-Break (a control event even with processed input off) is the quit
// key, and closing the window (or logoff, shutdown) a hangup: the key wait
// hears of it and the game ends there in order, its text written out.
// Should the game not get there in time, the handler ends it, after writing
// out what is kept. Ctrl-C with piped keys ends the game at once, what is
// kept written out first. Either way the modes are given back, and nothing
// else of the program runs: no destructor, no atexit.
BOOL WINAPI on_control(DWORD event) {
  UINT status = static_cast<UINT>(STATUS_CONTROL_C_EXIT);
  bool to_console = true;
  if (event != CTRL_C_EVENT) {
    InterlockedExchange(event == CTRL_BREAK_EVENT ? &con.quit : &con.hung_up, 1);
    if (con.wake_event != nullptr) SetEvent(con.wake_event);
    // The main thread may be just about to read: cancel until the game ends.
    for (int i = 0; i < 30; ++i) {
      if (con.reading_keys != 0 && con.main_thread != nullptr) CancelSynchronousIo(con.main_thread);
      Sleep(100);
    }
    status = 1;
    to_console = event == CTRL_BREAK_EVENT;  // a closing window shows nothing more
  }
  write_ready_at_end(to_console);
  restore_modes();
  TerminateProcess(GetCurrentProcess(), status);
  return TRUE;
}

void start_console() {
  con.wake_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                      &con.main_thread, 0, FALSE, DUPLICATE_SAME_ACCESS) == 0)
    con.main_thread = nullptr;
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
  SetConsoleCtrlHandler(on_control, TRUE);
  // An exception nobody caught must not leave the console raw either.
  std::set_terminate([] {
    restore_modes();
    std::abort();
  });
  (void)std::atexit(restore_modes);
}

// CP866 bytes as the characters they stand for, by our table.
std::wstring from_cp866(std::string_view cp866) {
  std::wstring text(cp866.size(), L'\0');
  for (std::size_t i = 0; i < cp866.size(); ++i) {
    const auto b = static_cast<unsigned char>(cp866[i]);
    text[i] = b < 0x80 ? static_cast<wchar_t>(b) : static_cast<wchar_t>(cp866_upper[b - 0x80]);
  }
  return text;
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
// code page of a Russian Windows.
bool write_text_to(HANDLE h, std::string_view utf8_text) {
  const std::wstring text = with_crs(wide(utf8_text));
  DWORD mode = 0;
  if (is_console(h, mode)) return write_console(h, text.data(), text.size()) == 0;
  std::string bytes;
  bytes.reserve(text.size());
  for (const wchar_t c : text) {
    if (c >= 0xD800 && c <= 0xDBFF) continue;  // a pair stands for one '?'
    bytes += static_cast<char>(wk::cp866_byte(static_cast<char16_t>(c)));
  }
  return write_file(h, bytes.data(), bytes.size()) == 0;
}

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

// CP866 text with the clears among it to the console: one write where the
// console takes VT sequences, the clears done by calls between where not.
DWORD write_screen(HANDLE h, std::string_view cp866) {
  if (con.vt) {
    const std::wstring text = from_cp866(cp866);
    return write_console(h, text.data(), text.size());
  }
  for (;;) {
    const std::size_t at = cp866.find(vt_clear);
    const std::wstring text = from_cp866(cp866.substr(0, at));
    if (const DWORD error = write_console(h, text.data(), text.size()); error != 0) return error;
    if (at == std::string_view::npos) return 0;
    clear_by_calls(h);
    cp866.remove_prefix(at + vt_clear.size());
  }
}

// ---- keys -------------------------------------------------------------------

std::string pending_keys;  // bytes of events read but not yet handed out
std::size_t next_key = 0;

// More key bytes from the console's input events, after waiting for them or
// for the control handler; false when the console has none to give any more.
bool read_events() {
  const HANDLE wait[2] = {con.in, con.wake_event};
  const DWORD count = con.wake_event != nullptr ? 2 : 1;
  if (WaitForMultipleObjects(count, wait, FALSE, INFINITE) == WAIT_FAILED) return false;
  if (con.quit != 0 || con.hung_up != 0) return true;
  INPUT_RECORD records[16];
  DWORD n = 0;
  if (GetNumberOfConsoleInputEvents(con.in, &n) != 0 && n == 0) return true;  // woken for nothing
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
  const std::wstring prompt = wide("Нажмите любую клавишу, чтобы закрыть окно.\r\n");
  write_console(GetStdHandle(STD_ERROR_HANDLE), prompt.data(), prompt.size());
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

Screen start() {
  con.in = GetStdHandle(STD_INPUT_HANDLE);
  con.out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (con.out == nullptr || con.out == INVALID_HANDLE_VALUE) set_failed(ERROR_INVALID_HANDLE);
  // Keys and text through the handles themselves; should anything use the C
  // runtime's descriptors, they take bytes as they are too.
  (void)_setmode(0, _O_BINARY);
  (void)_setmode(1, _O_BINARY);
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
  if (con.screen != INVALID_HANDLE_VALUE && !is_console(con.screen, con.screen_mode)) {
    if (con.screen != con.out) CloseHandle(con.screen);
    con.screen = INVALID_HANDLE_VALUE;
  }
  start_console();

  Screen screen;
  screen.terminal = con.text_to_console;
  screen.adds_cr = false;  // the CR is ours, as in a file
  screen.can_clear = con.text_to_console;
  return screen;
}

bool hold(const char* data, std::size_t size) { return keep(data, size); }

bool write_out() { return !failed() && write_ready(); }

std::string write_failure() {
  const auto error = static_cast<DWORD>(out_error);
  switch (error) {
    case ERROR_SUCCESS: return {};
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED: return "канал закрыт с другого конца";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "нет места на устройстве";
    case ERROR_INVALID_HANDLE: return "стандартный вывод закрыт";
    case ERROR_FILE_TOO_LARGE: return "файл слишком велик";
    default: break;
  }
  std::string why = "ошибка " + std::to_string(error);
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n > 0 && text != nullptr) {
    std::wstring_view said(text, n);
    while (!said.empty() && (said.back() == L'\r' || said.back() == L'\n' || said.back() == L'.' ||
                             said.back() == L' '))
      said.remove_suffix(1);
    if (!said.empty()) why += " (" + utf8(said) + ")";
  }
  if (text != nullptr) LocalFree(text);
  return why;
}

// The frame keeps CP866: write_out turns it into characters.
void to_screen(std::string& out, std::string_view cp866) { out += cp866; }

void screen_clear(std::string& out) { out += vt_clear; }

void clear() {
  if (con.screen == INVALID_HANDLE_VALUE) return;
  (void)write_screen(con.screen, vt_clear);
}

int read_key() {
  for (;;) {
    if (con.hung_up != 0) console::exit(1);  // no more keys will come
    if (con.quit != 0) return quit_key;
    if (!con.keys_from_console) {
      // Raw bytes through ReadFile: no C runtime text mode to drop CRs or
      // stop at 0x1A. The control handler cancels the read.
      unsigned char byte = 0;
      DWORD n = 0;
      InterlockedExchange(&con.reading_keys, 1);
      const bool got = ReadFile(con.in, &byte, 1, &n, nullptr) != 0 && n == 1;
      InterlockedExchange(&con.reading_keys, 0);
      if (got) return byte;
      if (con.quit != 0 || con.hung_up != 0) continue;
      console::exit(1);  // end of input, or no input at all
    }
    if (next_key < pending_keys.size()) return static_cast<unsigned char>(pending_keys[next_key++]);
    if (!read_events()) console::exit(1);
  }
}

void restore() { restore_modes(); }

void write_error(std::string_view utf8_line) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  write_text_to(err, std::string(utf8_line) + "\n");
  DWORD mode = 0;
  // Not in a window that is closing anyway.
  if (con.hung_up == 0 && is_console(err, mode) && owns_console()) wait_for_key();
}

QuitKey quit_key_name() { return {"Ctrl-Break", false}; }

std::string system_language() {
  // The display language the user chose, not the environment: Windows sets
  // no LANG.
  wchar_t name[LOCALE_NAME_MAX_LENGTH]{};
  const LCID id = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (LCIDToLocaleName(id, name, LOCALE_NAME_MAX_LENGTH, 0) == 0) return "C";
  std::string locale;
  for (const wchar_t* c = name; *c != L'\0' && *c < 0x80; ++c)
    locale += *c == L'-' ? '_' : static_cast<char>(*c);  // "ru-RU" as "ru_RU"
  return locale.empty() ? "C" : locale;
}

bool hangup_pending() { return con.hung_up != 0 || con.quit != 0; }

bool write_text(std::string_view utf8_text) {
  return write_text_to(GetStdHandle(STD_OUTPUT_HANDLE), utf8_text);
}

}  // namespace platform

// ---- word lists ---------------------------------------------------------------

namespace files {

int open_list(const char* path) {
  const std::wstring name = wide(path);
  const int fd = _wopen(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (errno == EACCES && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      errno = EISDIR;  // the C runtime says EACCES for a folder
    return -1;
  }
  // A device (CON, NUL, a serial port) or a pipe is no list to read.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    (void)_close(fd);
    errno = not_regular;
    return -1;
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
