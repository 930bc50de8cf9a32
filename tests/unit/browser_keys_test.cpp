#include "browser_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "cp866.h"
#include "windows_keys.h"

namespace {

using console::browser_keys::KeyEvent;
using console::browser_keys::key_bytes;
namespace wk = console::browser_keys;

constexpr unsigned shift = wk::shift, alt = wk::alt, ctrl = wk::ctrl, meta = wk::meta,
                   altgr = wk::altgr, pasted = wk::pasted;

std::string ext_key(unsigned char code) { return std::string(1, '\0') + static_cast<char>(code); }

struct Case {
  const char* what;
  KeyEvent event;
  std::string bytes;
};

// What a browser reports for a key (modifiers, physical key, key value), and
// the key bytes the game is to get.
const Case cases[] = {
    {"a letter", {0, "KeyA", "a"}, "a"},
    {"a Cyrillic letter: its CP866 byte", {0, "KeyR", "к"}, "\xAA"},
    {"a capital one", {shift, "KeyR", "К"}, "\x8A"},
    {"Ё", {shift, "Backquote", "Ё"}, "\xF0"},
    {"a digit", {0, "Digit1", "1"}, "1"},
    {"space", {0, "Space", " "}, " "},
    {"a character CP866 lacks", {altgr, "KeyE", "€"}, "?"},
    {"a character outside UTF-16's first plane", {0, "", "😀"}, "?"},
    {"Enter", {0, "Enter", "Enter"}, "\r"},
    {"Enter on the numeric pad", {0, "NumpadEnter", "Enter"}, "\r"},
    {"Ctrl+Enter, a line feed as on the PC", {ctrl, "Enter", "Enter"}, "\n"},
    {"Esc, at once", {0, "Escape", "Escape"}, "\x1b"},
    {"Backspace", {0, "Backspace", "Backspace"}, "\b"},
    {"Ctrl+Backspace", {ctrl, "Backspace", "Backspace"}, "\x7f"},
    {"Tab", {0, "Tab", "Tab"}, "\t"},
    {"Shift+Tab", {shift, "Tab", "Tab"}, ext_key(0x0F)},
    // Ctrl with a letter key: its control code, whatever the layout.
    {"Ctrl-C is a key", {ctrl, "KeyC", "c"}, "\x03"},
    {"Ctrl with the Cyrillic letter on the C key", {ctrl, "KeyC", "с"}, "\x03"},
    {"Ctrl+Shift+A", {ctrl | shift, "KeyA", "A"}, "\x01"},
    {"Ctrl+[", {ctrl, "BracketLeft", "["}, "\x1b"},
    {"Ctrl+2, the PC's NUL", {ctrl, "Digit2", "2"}, ext_key(0x03)},
    {"Ctrl+1, no control code: the digit", {ctrl, "Digit1", "1"}, "1"},
    // Keys without a character: 0 and the PC's scan code.
    {"Left", {0, "ArrowLeft", "ArrowLeft"}, ext_key(0x4B)},
    {"Left on the numeric pad, Num Lock off", {0, "Numpad4", "ArrowLeft"}, ext_key(0x4B)},
    {"4 on the numeric pad, Num Lock on", {0, "Numpad4", "4"}, "4"},
    {"Up", {0, "ArrowUp", "ArrowUp"}, ext_key(0x48)},
    {"Delete", {0, "Delete", "Delete"}, ext_key(0x53)},
    {"Page Down", {0, "PageDown", "PageDown"}, ext_key(0x51)},
    {"F1", {0, "F1", "F1"}, ext_key(0x3B)},
    {"F10", {0, "F10", "F10"}, ext_key(0x44)},
    {"F11", {0, "F11", "F11"}, ext_key(0x85)},
    {"F12", {0, "F12", "F12"}, ext_key(0x86)},
    // The modifier rule the other platforms share.
    {"Shift+F1", {shift, "F1", "F1"}, ext_key(0x54)},
    {"Ctrl+F1", {ctrl, "F1", "F1"}, ext_key(0x5E)},
    {"Alt+F4", {alt, "F4", "F4"}, ext_key(0x6B)},
    {"Shift+F11", {shift, "F11", "F11"}, ext_key(0x87)},
    {"Alt+F12", {alt, "F12", "F12"}, ext_key(0x8C)},
    {"Shift+Left: Shift changes nothing on the cursor pad", {shift, "ArrowLeft", "ArrowLeft"},
     ext_key(0x4B)},
    {"Ctrl+Left", {ctrl, "ArrowLeft", "ArrowLeft"}, ext_key(0x73)},
    {"Ctrl+Home", {ctrl, "Home", "Home"}, ext_key(0x77)},
    {"Alt+Left", {alt, "ArrowLeft", "ArrowLeft"}, ext_key(0x9B)},
    {"Alt before Ctrl", {alt | ctrl, "F1", "F1"}, ext_key(0x68)},
    {"Meta counts as Alt", {meta, "F1", "F1"}, ext_key(0x68)},
    // Alt with a character key: the key's Alt code, by its place.
    {"Alt+a", {alt, "KeyA", "a"}, ext_key(0x1E)},
    {"Alt with the Cyrillic letter on the A key", {alt, "KeyA", "ф"}, ext_key(0x1E)},
    {"Alt+1", {alt, "Digit1", "1"}, ext_key(0x78)},
    {"Alt+9", {alt, "Digit9", "9"}, ext_key(0x80)},
    {"Alt+0", {alt, "Digit0", "0"}, ext_key(0x81)},
    {"Alt+=", {alt, "Equal", "="}, ext_key(0x83)},
    {"Alt+,", {alt, "Comma", ","}, ext_key(0x33)},
    {"Alt+Space has no Alt code: the space", {alt, "Space", " "}, " "},
    // AltGr: the browser reports Ctrl and Alt with it; its character counts.
    {"AltGr+Q, @ on a German layout", {altgr | ctrl | alt, "KeyQ", "@"}, "@"},
    // Nothing from modifiers, locks, dead keys and keys the PC lacked.
    {"Shift", {shift, "ShiftLeft", "Shift"}, ""},
    {"Ctrl", {ctrl, "ControlLeft", "Control"}, ""},
    {"Alt", {alt, "AltLeft", "Alt"}, ""},
    {"AltGr", {altgr, "AltRight", "AltGraph"}, ""},
    {"Caps Lock", {0, "CapsLock", "CapsLock"}, ""},
    {"Num Lock", {0, "NumLock", "NumLock"}, ""},
    {"a dead key", {0, "BracketLeft", "Dead"}, ""},
    {"an input method at work", {0, "KeyA", "Process"}, ""},
    {"a phone's keyboard, which tells no key", {0, "", "Unidentified"}, ""},
    {"F13", {0, "F13", "F13"}, ""},
    {"the menu key", {0, "ContextMenu", "ContextMenu"}, ""},
    {"no key at all", {0, "", ""}, ""},
    // Pasted text: every character a key, a line end Enter.
    {"pasted letters", {pasted, "", "кот"}, "\xAA\xAE\xE2"},
    {"pasted lines", {pasted, "", "а\r\nб\nв\rг"}, "\xA0\r\xA1\r\xA2\r\xA3"},
    {"pasted characters CP866 lacks", {pasted, "", "a€b"}, "a?b"},
};

TEST(WebKeys, EventsGiveTheirKeyBytes) {
  for (const Case& c : cases) EXPECT_EQ(key_bytes(c.event), c.bytes) << c.what;
}

// The page sends "mods<TAB>code<TAB>key"; the key is the rest, tabs and all.
TEST(WebKeys, PackedEventsAreReadWhole) {
  EXPECT_EQ(key_bytes("0\tKeyR\tк"), "\xAA");
  EXPECT_EQ(key_bytes("2\tKeyA\tф"), ext_key(0x1E));
  EXPECT_EQ(key_bytes("4\tKeyC\tc"), "\x03");
  EXPECT_EQ(key_bytes("32\t\ta\tb"), "a\tb");
  EXPECT_EQ(key_bytes("0\t\t"), "");
  for (const char* bad : {"", "0", "0\tKeyA", "x\tKeyA\ta", "-1\tKeyA\ta"})
    EXPECT_EQ(key_bytes(bad), "") << bad;
}

// Every CP866 character typed in a browser gives its byte, as the Windows
// console's does.
TEST(WebKeys, EveryCp866CharacterGivesItsByte) {
  for (int b = 0x20; b < 256; ++b) {
    if (b == 0x7F) continue;  // Delete, a key without a character
    const char32_t ch =
        b < 0x80 ? static_cast<char32_t>(b) : console::cp866_upper[b - 0x80];
    std::string utf8;
    if (ch < 0x80) {
      utf8 += static_cast<char>(ch);
    } else if (ch < 0x800) {
      utf8 += static_cast<char>(0xC0 | (ch >> 6));
      utf8 += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
      utf8 += static_cast<char>(0xE0 | (ch >> 12));
      utf8 += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (ch & 0x3F));
    }
    EXPECT_EQ(key_bytes(KeyEvent{0, "", utf8}), std::string(1, static_cast<char>(b)))
        << "byte " << b;
  }
}

// The same key gives the same bytes in a browser as in a Windows console.
TEST(WebKeys, AgreeWithTheWindowsConsole) {
  namespace win = console::windows_keys;
  struct Pair {
    KeyEvent web;
    win::KeyEvent windows;
  };
  const Pair pairs[] = {
      {{alt, "KeyZ", "я"}, {true, 1, 'Z', 0x2C, u'я', win::left_alt}},
      {{alt, "Slash", "."}, {true, 1, 0xBF, 0x35, u'.', win::left_alt}},
      {{ctrl, "End", "End"}, {true, 1, 0x23, 0x4F, 0, win::left_ctrl | win::enhanced_key}},
      {{alt | shift, "F10", "F10"}, {true, 1, 0x79, 0x44, 0, win::left_alt | win::shift_pressed}},
      {{ctrl, "F12", "F12"}, {true, 1, 0x7B, 0x58, 0, win::right_ctrl}},
      {{shift, "Tab", "Tab"}, {true, 1, 0x09, 0x0F, u'\t', win::shift_pressed}},
      {{0, "KeyQ", "й"}, {true, 1, 'Q', 0x10, u'й', 0}},
  };
  for (const Pair& p : pairs) EXPECT_EQ(key_bytes(p.web), win::key_bytes(p.windows)) << p.web.code;
}

}  // namespace
