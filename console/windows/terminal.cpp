// The Windows console: its modes, saved once and given back on every way
// out; the control handler, which records; the key wait.
//   start and end  start, restore, ending, die; the control handler
//   keys           console input events, piped bytes, interruption, the quit key
//   messages       the display language
#include "platform.h"

#include <fcntl.h>
#include <io.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "utf16.h"
#include "write_loop.h"
#include "win.h"
#include "windows_keys.h"

namespace console::windows {

namespace wk = windows_keys;
static_assert(wk::right_alt == RIGHT_ALT_PRESSED && wk::left_alt == LEFT_ALT_PRESSED &&
              wk::right_ctrl == RIGHT_CTRL_PRESSED && wk::left_ctrl == LEFT_CTRL_PRESSED &&
              wk::shift_pressed == SHIFT_PRESSED && wk::enhanced_key == ENHANCED_KEY);
static_assert(error_write_fault == ERROR_WRITE_FAULT &&
              error_operation_aborted == ERROR_OPERATION_ABORTED &&
              error_invalid_handle == ERROR_INVALID_HANDLE &&
              error_handle_disk_full == ERROR_HANDLE_DISK_FULL &&
              error_broken_pipe == ERROR_BROKEN_PIPE && error_disk_full == ERROR_DISK_FULL &&
              error_file_too_large == ERROR_FILE_TOO_LARGE && error_no_data == ERROR_NO_DATA &&
              error_pipe_not_connected == ERROR_PIPE_NOT_CONNECTED);

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#ifndef ENABLE_VIRTUAL_TERMINAL_INPUT
#define ENABLE_VIRTUAL_TERMINAL_INPUT 0x0200
#endif

Console con;

bool is_console(HANDLE h, DWORD& mode) {
  return h != INVALID_HANDLE_VALUE && h != nullptr && GetConsoleMode(h, &mode) != 0;
}

void restore_modes() {
  if (InterlockedExchange(&con.changed, 0) == 0) return;
  if (con.in_changed) SetConsoleMode(con.in, con.in_mode);
  if (con.screen_changed) SetConsoleMode(con.screen, con.screen_mode);
}

namespace {

// ---- start and end --------------------------------------------------------------

// Keys raw, Ctrl-C is a key like any other. wine's console in a terminal
// raises the control event in its place (the terminal's own interrupt
// character): the key goes into the console's input as Windows would have
// put it there. With processed input on it stays the control event.
bool ctrl_c_is_a_key() {
  DWORD mode = 0;
  if (!con.keys_from_console || GetConsoleMode(con.in, &mode) == 0 ||
      (mode & ENABLE_PROCESSED_INPUT) != 0)
    return false;
  INPUT_RECORD press[2]{};
  for (int i = 0; i < 2; ++i) {
    press[i].EventType = KEY_EVENT;
    KEY_EVENT_RECORD& k = press[i].Event.KeyEvent;
    k.bKeyDown = i == 0 ? TRUE : FALSE;
    k.wRepeatCount = 1;
    k.wVirtualKeyCode = 'C';
    k.wVirtualScanCode = 0x2E;
    k.uChar.UnicodeChar = 3;
    k.dwControlKeyState = LEFT_CTRL_PRESSED;
  }
  DWORD n = 0;
  return WriteConsoleInputW(con.in, press, 2, &n) != 0;
}

// Ctrl-C (a control event only while keys are not raw), Ctrl-Break (one
// even with processed input off), the window closing (or logoff, shutdown):
// the handler records which, and the main thread acts where it waits or
// checks; its write is cancelled so that it does. Should the game
// not get there in time (a list on a stalled disk), the handler ends it,
// the modes given back; nothing of the program runs then.
BOOL WINAPI on_control(DWORD event) {
  if (event == CTRL_C_EVENT && ctrl_c_is_a_key()) return TRUE;
  volatile LONG* flag = event == CTRL_C_EVENT       ? &con.interrupted
                        : event == CTRL_BREAK_EVENT ? &con.quit
                                                    : &con.hung_up;
  InterlockedExchange(flag, 1);
  if (con.wake_event != nullptr) SetEvent(con.wake_event);
  for (int i = 0; i < 30; ++i) {
    if (con.in_io != 0 && con.main_thread != nullptr) CancelSynchronousIo(con.main_thread);
    Sleep(100);
  }
  restore_modes();
  TerminateProcess(GetCurrentProcess(),
                   event == CTRL_C_EVENT ? static_cast<UINT>(STATUS_CONTROL_C_EXIT) : 1);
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

// ---- keys -----------------------------------------------------------------------

std::string pending_keys;  // bytes of events read but not yet handed out
std::size_t next_key = 0;

// More key bytes from the console's input events, after waiting for them or
// for the control handler; false when the console has none to give any more.
bool read_events() {
  const HANDLE wait[2] = {con.in, con.wake_event};
  const DWORD count = con.wake_event != nullptr ? 2 : 1;
  if (WaitForMultipleObjects(count, wait, FALSE, INFINITE) == WAIT_FAILED) return false;
  if (waits_bounded()) return true;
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

// Piped keys are read on a thread of their own, one byte each time the key
// wait asks (no more than the game takes, as a read of its own would), so
// that the key wait waits on events, the control handler's among them.
struct PipedKeys {
  HANDLE thread = nullptr;
  HANDLE asked = nullptr;  // auto-reset: read one byte
  HANDLE ready = nullptr;  // auto-reset: the byte, or the end, is there
  bool waiting = false;    // a byte was asked for and has not come yet
  unsigned char byte = 0;
  bool got = false;
};
PipedKeys piped;

// The thread never ends of itself, at the end of the keys neither: under
// wine a thread that ends while the process does can break the process's
// end, its output unwritten.
DWORD WINAPI read_piped(LPVOID /*unused*/) {
  for (;;) {
    WaitForSingleObject(piped.asked, INFINITE);
    // Raw bytes through ReadFile: no C runtime text mode to drop CRs or stop
    // at 0x1A.
    DWORD n = 0;
    piped.got = ReadFile(con.in, &piped.byte, 1, &n, nullptr) != 0 && n == 1;
    SetEvent(piped.ready);
  }
}

constexpr int piped_end = -1, piped_woken = -2;

// The next piped byte, piped_end when there are no more, or piped_woken.
int piped_key() {
  if (piped.thread == nullptr) {
    piped.asked = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    piped.ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (piped.asked != nullptr && piped.ready != nullptr)
      piped.thread = CreateThread(nullptr, 0, read_piped, nullptr, 0, nullptr);
    if (piped.thread == nullptr) return piped_end;
  }
  if (!piped.waiting) {
    piped.waiting = true;
    SetEvent(piped.asked);
  }
  const HANDLE wait[2] = {piped.ready, con.wake_event};
  const DWORD count = con.wake_event != nullptr ? 2 : 1;
  const DWORD woke = WaitForMultipleObjects(count, wait, FALSE, INFINITE);
  if (woke == WAIT_OBJECT_0 + 1) return piped_woken;
  if (woke != WAIT_OBJECT_0) return piped_end;
  piped.waiting = false;
  return piped.got ? piped.byte : piped_end;
}

}  // namespace
}  // namespace console::windows

namespace console::platform {

using windows::con;

// ---- start and end --------------------------------------------------------------

std::string start(Screen& screen) {
  con.in = GetStdHandle(STD_INPUT_HANDLE);
  // Keys and text through the handles themselves; should anything use the C
  // runtime's descriptors, they take bytes as they are too.
  (void)_setmode(0, _O_BINARY);
  (void)_setmode(1, _O_BINARY);
  con.keys_from_console = windows::is_console(con.in, con.in_mode);
  windows::start_output();
  windows::start_console();

  screen.terminal = con.text_to_console;
  screen.adds_cr = false;  // the CR is ours, as in a file
  screen.can_clear = con.text_to_console;
  // Where VT sequences clear the console, they go among the text; an older
  // console is cleared by calls.
  if (con.text_to_console && con.vt) append_utf16(screen.clear, "\x1b[H\x1b[2J");
  return {};
}

void restore() { windows::restore_modes(); }

bool ending() { return con.interrupted != 0; }

void die() {
  windows::restore_modes();
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

// ---- keys -----------------------------------------------------------------------

int read_key() {
  for (;;) {
    if (con.interrupted != 0) return ended_by_signal;
    if (con.hung_up != 0) return no_more_keys;
    if (con.quit != 0) return quit_pressed;
    if (!con.keys_from_console) {
      const int byte = windows::piped_key();
      if (byte >= 0) return byte;
      if (byte == windows::piped_end) return no_more_keys;
      continue;  // woken by the control handler
    }
    if (windows::next_key < windows::pending_keys.size())
      return static_cast<unsigned char>(windows::pending_keys[windows::next_key++]);
    if (!windows::read_events()) return no_more_keys;
  }
}

int interruption() {
  if (con.interrupted != 0) return ended_by_signal;
  if (con.hung_up != 0) return no_more_keys;
  if (con.quit != 0) return quit_pressed;
  return 0;
}

std::string quit_key_name(bool& terminal_setting) {
  terminal_setting = false;
  return "Ctrl-Break";
}

// ---- messages -------------------------------------------------------------------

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

}  // namespace console::platform
