// The Windows console's key events as PC key bytes: the virtual keys that give
// none, the scan codes of the extended keys, Alt by the key's place, and the
// CP866 byte of a UTF-16 unit. Plain code, built and tested everywhere.
#include "windows_keys.h"

#include "cp866.h"
#include "scancodes.h"

namespace console::windows_keys {
namespace {

// Virtual-key codes, as <windows.h> defines them.
enum : std::uint16_t {
  vk_cancel = 0x03,  // Ctrl+Break
  vk_shift = 0x10,
  vk_control = 0x11,
  vk_menu = 0x12,  // Alt
  vk_pause = 0x13,
  vk_capital = 0x14,
  vk_lwin = 0x5B,
  vk_rwin = 0x5C,
  vk_apps = 0x5D,
  vk_numlock = 0x90,
  vk_scroll = 0x91,
  vk_lshift = 0xA0,  // through VK_RMENU 0xA5
  vk_rmenu = 0xA5,
};

// Keys that give nothing by themselves: modifiers, locks, and the keys a PC
// keyboard either lacked or handled in its BIOS.
bool gives_nothing(std::uint16_t vk) {
  switch (vk) {
    case vk_cancel: case vk_shift: case vk_control: case vk_menu: case vk_pause:
    case vk_capital: case vk_lwin: case vk_rwin: case vk_apps: case vk_numlock:
    case vk_scroll:
      return true;
    default:
      return vk >= vk_lshift && vk <= vk_rmenu;
  }
}

// The console reports set-1 make codes; the PC's extended codes differ for
// F11 and F12. 0 for a key with no extended code.
unsigned char pc_code(std::uint16_t scan) {
  if (scan == 0x57) return scancodes::f11;
  if (scan == 0x58) return scancodes::f12;
  if (scan >= 0x3B && scan <= 0x44) return static_cast<unsigned char>(scan);  // F1..F10
  if (scan >= 0x47 && scan <= 0x53) return static_cast<unsigned char>(scan);  // the pads
  return 0;
}

// The numeric pad's digit keys, which Alt holds for composing a character.
bool numpad_digit(const KeyEvent& e) {
  if ((e.state & enhanced_key) != 0) return false;
  switch (e.scan) {
    case 0x47: case 0x48: case 0x49: case 0x4B: case 0x4C: case 0x4D:
    case 0x4F: case 0x50: case 0x51: case 0x52:
      return true;
    default:
      return false;
  }
}

struct Press {
  unsigned char bytes[2]{};
  std::size_t size = 0;
};

Press one(unsigned char b) { return {{b, 0}, 1}; }
Press extended(unsigned char code) { return {{0, code}, 2}; }

Press press(const KeyEvent& e) {
  const bool altgr = (e.state & right_alt) != 0 && (e.state & left_ctrl) != 0;
  const bool alt_held = (e.state & (left_alt | right_alt)) != 0 && !(altgr && e.ch != 0);
  const bool ctrl_held = (e.state & (left_ctrl | right_ctrl)) != 0 && !altgr;
  const bool shift_held = (e.state & shift_pressed) != 0;

  if (alt_held) {
    const unsigned char code =
        e.scan <= 0xFF ? scancodes::alt_code(static_cast<unsigned char>(e.scan)) : 0;
    if (code != 0) return extended(code);
    if (e.ch == 0 && numpad_digit(e)) return {};  // Alt+numpad composition in progress
  }
  if (e.ch != 0) {
    if (e.ch == '\t' && shift_held && !alt_held && !ctrl_held) return extended(0x0F);
    return one(cp866_byte(e.ch));
  }
  if (e.scan == 0x03 && ctrl_held && !alt_held) return extended(0x03);  // Ctrl+2: the PC's NUL
  const unsigned char code = pc_code(e.scan);
  if (code == 0) return {};
  const unsigned mods = (alt_held ? scancodes::alt : 0U) | (ctrl_held ? scancodes::ctrl : 0U) |
                        (shift_held ? scancodes::shift : 0U);
  return extended(scancodes::with_mods(code, mods));
}

}  // namespace

unsigned char cp866_byte(char16_t ch) {
  const int byte = cp866_byte_of(ch);
  return byte < 0 ? '?' : static_cast<unsigned char>(byte);
}

std::string key_bytes(const KeyEvent& event) {
  if (!event.down) {
    // The character composed with Alt held on the numeric pad.
    if (event.vk != vk_menu || event.ch == 0) return {};
    return std::string(1, static_cast<char>(cp866_byte(event.ch)));
  }
  if (gives_nothing(event.vk)) return {};
  // A surrogate pair is two events; its first half gives nothing, its
  // second the '?' of a character CP866 lacks.
  if (event.ch >= 0xD800 && event.ch <= 0xDBFF) return {};
  const Press p = press(event);
  std::string out;
  const unsigned times = event.repeat == 0 ? 1U : event.repeat;
  for (unsigned n = 0; n < times; ++n)
    for (std::size_t k = 0; k < p.size; ++k) out += static_cast<char>(p.bytes[k]);
  return out;
}

}  // namespace console::windows_keys
