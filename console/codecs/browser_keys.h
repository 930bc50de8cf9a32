#pragma once
// A browser's key events as PC key bytes. Plain code over the event's
// fields, so that it builds and is tested on every platform; the web
// platform hands it each keydown and each pasted text.

#include <string>
#include <string_view>

namespace console::browser_keys {

// Modifier bits of a key event, as the page packs them.
enum : unsigned {
  shift = 1,
  alt = 2,
  ctrl = 4,
  meta = 8,
  altgr = 16,  // getModifierState("AltGraph"): the browser sets Ctrl and Alt with it
  pasted = 32, // not a key: `key` is text pasted or typed through an input method
};

// The fields of a KeyboardEvent that decide its key bytes.
struct KeyEvent {
  unsigned mods = 0;
  std::string_view code;  // the physical key, "KeyA", "Digit1", "F5", "Numpad4"
  std::string_view key;   // UTF-8: the character typed, or the key's name ("ArrowLeft")
};

// The key bytes one event gives: a character's CP866 byte ('?' for one
// CP866 lacks); 0 and the PC scan code for a function or cursor key, and for
// Alt with a letter, digit or punctuation key, by the key's place whatever the
// layout; the modifier rule of the other platforms for the rest. Enter 13,
// Esc 27, Backspace 8, Tab 9, Shift+Tab 0 and 15; Ctrl with a letter key its
// control code. AltGr gives its character. Nothing for a modifier or lock key
// alone, nor for a key the PC lacked. Pasted text gives each character as its
// key, a line end as Enter.
std::string key_bytes(const KeyEvent& event);

// The same for an event as the page sends it: "mods<TAB>code<TAB>key".
std::string key_bytes(std::string_view packed);

}  // namespace console::browser_keys
