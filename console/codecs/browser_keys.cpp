#include "browser_keys.h"

#include <cstddef>

#include "cp866.h"
#include "scancodes.h"

namespace console::browser_keys {
namespace {

// A key by the name the browser gives it, with its PC scan code.
struct Named {
  std::string_view name;
  unsigned char scan;
};

// Keys without a character. The pads are looked up by `key`, so that the
// numeric pad with Num Lock off ("Numpad4" giving "ArrowLeft") counts too.
constexpr Named named_keys[] = {
    {"F1", 0x3B},       {"F2", 0x3C},         {"F3", 0x3D},        {"F4", 0x3E},
    {"F5", 0x3F},       {"F6", 0x40},         {"F7", 0x41},        {"F8", 0x42},
    {"F9", 0x43},       {"F10", 0x44},        {"F11", scancodes::f11}, {"F12", scancodes::f12},
    {"Home", 0x47},     {"ArrowUp", 0x48},    {"PageUp", 0x49},    {"ArrowLeft", 0x4B},
    {"ArrowRight", 0x4D}, {"End", 0x4F},      {"ArrowDown", 0x50}, {"PageDown", 0x51},
    {"Insert", 0x52},   {"Delete", 0x53},
};

// The US-layout character of a physical character key: "KeyQ" 'q',
// "Digit1" '1', "Minus" '-'; 0 for any other key.
char latin_of(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    return static_cast<char>(code[3] - 'A' + 'a');
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
    return code[5];
  constexpr std::pair<std::string_view, char> punctuation[] = {
      {"Minus", '-'},     {"Equal", '='},     {"BracketLeft", '['}, {"BracketRight", ']'},
      {"Semicolon", ';'}, {"Quote", '\''},    {"Backquote", '`'},   {"Backslash", '\\'},
      {"Comma", ','},     {"Period", '.'},    {"Slash", '/'},
  };
  for (const auto& [name, latin] : punctuation)
    if (name == code) return latin;
  return 0;
}

// The one character `key` holds, or -1 when it holds a name or several.
long single_character(std::string_view key) {
  if (key.empty()) return -1;
  const std::string text(key);  // utf8_next reads up to a NUL
  std::size_t i = 0;
  const long cp = utf8_next(text.c_str(), i);
  return i == text.size() ? cp : -1;
}

char cp866_char(long cp) {
  const int byte = cp < 0 ? -1 : cp866_byte_of(static_cast<char32_t>(cp));
  return static_cast<char>(byte < 0 ? '?' : byte);
}

std::string extended(unsigned char scan) { return {'\0', static_cast<char>(scan)}; }

// The control code Ctrl gives with the key at `latin`'s place, or -1.
int control_code(char latin) {
  if (latin >= 'a' && latin <= 'z') return latin - 'a' + 1;
  switch (latin) {
    case '[': return 0x1B;
    case '\\': return 0x1C;
    case ']': return 0x1D;
    case '6': return 0x1E;
    case '-': return 0x1F;
    default: return -1;
  }
}

// Text as keys: each character its byte; CR LF, CR or LF one Enter.
std::string pasted_keys(std::string_view text) {
  const std::string s(text);
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const long cp = utf8_next(s.c_str(), i);
    if (cp == '\r' && i < s.size() && s[i] == '\n') ++i;
    out += cp == '\n' ? '\r' : cp866_char(cp);
  }
  return out;
}

}  // namespace

std::string key_bytes(const KeyEvent& e) {
  if ((e.mods & pasted) != 0) return pasted_keys(e.key);
  const bool altgr_held = (e.mods & altgr) != 0;
  const bool alt_held = (e.mods & (alt | meta)) != 0 && !altgr_held;
  const bool ctrl_held = (e.mods & ctrl) != 0 && !altgr_held;
  const bool shift_held = (e.mods & shift) != 0;
  const char latin = latin_of(e.code);

  if (const long cp = single_character(e.key); cp >= 0) {
    if (alt_held) {
      const unsigned char make = latin != 0 ? scancodes::make_of(latin) : 0;
      if (const unsigned char code = scancodes::alt_code(make); code != 0) return extended(code);
    }
    if (ctrl_held && !alt_held) {
      if (latin == '2') return extended(0x03);  // Ctrl+2: the PC's NUL
      if (const int control = control_code(latin); control >= 0)
        return std::string(1, static_cast<char>(control));
    }
    return std::string(1, cp866_char(cp));
  }

  if (e.key == "Enter") return ctrl_held ? "\n" : "\r";
  if (e.key == "Escape") return "\x1b";
  if (e.key == "Backspace") return ctrl_held ? "\x7f" : "\b";
  if (e.key == "Tab") return shift_held && !alt_held && !ctrl_held ? extended(0x0F) : "\t";
  for (const Named& k : named_keys) {
    if (k.name != e.key) continue;
    const unsigned mods = (alt_held ? scancodes::alt : 0U) | (ctrl_held ? scancodes::ctrl : 0U) |
                          (shift_held ? scancodes::shift : 0U);
    return extended(scancodes::with_mods(k.scan, mods));
  }
  return {};  // a modifier or lock alone, a dead key, a key the PC lacked
}

std::string key_bytes(std::string_view packed) {
  const std::size_t first = packed.find('\t');
  if (first == std::string_view::npos) return {};
  const std::size_t second = packed.find('\t', first + 1);
  if (second == std::string_view::npos) return {};
  unsigned mods = 0;
  for (const char c : packed.substr(0, first)) {
    if (c < '0' || c > '9') return {};
    mods = mods * 10 + static_cast<unsigned>(c - '0');
  }
  return key_bytes(KeyEvent{mods, packed.substr(first + 1, second - first - 1),
                            packed.substr(second + 1)});
}

}  // namespace console::browser_keys
