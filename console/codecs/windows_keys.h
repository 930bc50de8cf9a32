#pragma once
// The Windows console's key events as PC key bytes. Plain code over the
// event's fields, so that it builds and is tested on every platform;
// windows/terminal.cpp hands it each KEY_EVENT_RECORD.

#include <cstdint>
#include <string>

namespace console::windows_keys {

// The dwControlKeyState bits that decide key bytes, as <windows.h> defines
// them; the lock keys' bits (0x0020, 0x0040, 0x0080) change none.
enum : std::uint32_t {
  right_alt = 0x0001,
  left_alt = 0x0002,
  right_ctrl = 0x0004,
  left_ctrl = 0x0008,
  shift_pressed = 0x0010,
  enhanced_key = 0x0100,
};

// The fields of a KEY_EVENT_RECORD that decide its key bytes.
struct KeyEvent {
  bool down = true;            // bKeyDown
  std::uint16_t repeat = 1;    // wRepeatCount
  std::uint16_t vk = 0;        // wVirtualKeyCode
  std::uint16_t scan = 0;      // wVirtualScanCode
  char16_t ch = 0;             // uChar.UnicodeChar; 0 for a key without a character
  std::uint32_t state = 0;     // dwControlKeyState
};

// The key bytes one event gives, repeats included, in order: a character's
// CP866 byte ('?' for one CP866 lacks); 0 and the PC scan code for a
// function or cursor key, for Alt with a letter, digit or punctuation key
// (by the key's place, whatever the layout), for Shift+Tab and Ctrl+2.
// Nothing for a modifier or lock key alone, a key-up, or Ctrl+Break, which
// comes as a console control event instead. AltGr (Right Alt with Left
// Ctrl) gives its character; a character composed on the numeric pad with
// Alt held arrives with Alt's key-up, and counts.
std::string key_bytes(const KeyEvent& event);

// The CP866 byte of a UTF-16 unit; '?' for a character CP866 lacks.
unsigned char cp866_byte(char16_t ch);

}  // namespace console::windows_keys
