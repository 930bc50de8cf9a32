#include "windows_keys.h"

#include <gtest/gtest.h>

#include "terminal_keys.h"

#include <string>
#include <tuple>
#include <utility>

#include "cp866.h"

namespace {

using console::windows_keys::KeyEvent;
using console::windows_keys::key_bytes;
namespace wk = console::windows_keys;

constexpr std::uint32_t lalt = wk::left_alt, lctrl = wk::left_ctrl, rctrl = wk::right_ctrl,
                        ralt = wk::right_alt, shift = wk::shift_pressed, ext = wk::enhanced_key;
// NUMLOCK_ON and CAPSLOCK_ON, which the table must ignore.
constexpr std::uint32_t numlock = 0x0020, caps = 0x0080;

KeyEvent down(std::uint16_t vk, std::uint16_t scan, char16_t ch, std::uint32_t state = 0,
              std::uint16_t repeat = 1) {
  return {true, repeat, vk, scan, ch, state};
}

std::string ext_key(unsigned char code) { return std::string(1, '\0') + static_cast<char>(code); }

struct Case {
  const char* what;
  KeyEvent event;
  std::string bytes;
};

// What a Windows console reports for a key (virtual key, scan code,
// character, modifier state), and the key bytes the game is to get.
const Case cases[] = {
    {"a letter", down('A', 0x1E, u'a'), "a"},
    {"a Cyrillic letter: its CP866 byte", down('R', 0x13, u'к'), "\xAA"},
    {"Ё", down(0xC0, 0x29, u'Ё', shift), "\xF0"},
    {"a character CP866 lacks", down('E', 0x12, u'€', ralt | lctrl), "?"},
    {"Caps Lock on changes nothing but the character", down('A', 0x1E, u'A', caps), "A"},
    {"Enter", down(0x0D, 0x1C, u'\r'), "\r"},
    {"Esc, at once", down(0x1B, 0x01, u'\x1b'), "\x1b"},
    {"Ctrl-C is a key", down('C', 0x2E, u'\x03', lctrl), "\x03"},
    {"Tab", down(0x09, 0x0F, u'\t'), "\t"},
    {"Shift+Tab", down(0x09, 0x0F, u'\t', shift), ext_key(0x0F)},
    {"Ctrl+2, the PC's NUL", down('2', 0x03, 0, lctrl), ext_key(0x03)},
    // Keys without a character: 0 and the PC's scan code.
    {"Left", down(0x25, 0x4B, 0, ext), ext_key(0x4B)},
    {"Left on the numeric pad, Num Lock off", down(0x25, 0x4B, 0), ext_key(0x4B)},
    {"Delete", down(0x2E, 0x53, 0, ext), ext_key(0x53)},
    {"F1", down(0x70, 0x3B, 0), ext_key(0x3B)},
    {"F10", down(0x79, 0x44, 0), ext_key(0x44)},
    {"F11 reported as 0x57", down(0x7A, 0x57, 0), ext_key(0x85)},
    {"F12 reported as 0x58", down(0x7B, 0x58, 0), ext_key(0x86)},
    // The modifier rule the terminal decoder shares.
    {"Shift+F1", down(0x70, 0x3B, 0, shift), ext_key(0x54)},
    {"Ctrl+F1", down(0x70, 0x3B, 0, rctrl), ext_key(0x5E)},
    {"Alt+F4", down(0x73, 0x3E, 0, lalt), ext_key(0x6B)},
    {"Shift+F11", down(0x7A, 0x57, 0, shift), ext_key(0x87)},
    {"Ctrl+F12", down(0x7B, 0x58, 0, lctrl), ext_key(0x8A)},
    {"Alt+F12", down(0x7B, 0x58, 0, lalt), ext_key(0x8C)},
    {"Shift+Left: Shift changes nothing on the cursor pad", down(0x25, 0x4B, 0, shift | ext),
     ext_key(0x4B)},
    {"Ctrl+Left", down(0x25, 0x4B, 0, lctrl | ext), ext_key(0x73)},
    {"Ctrl+Home", down(0x24, 0x47, 0, lctrl | ext), ext_key(0x77)},
    {"Alt+Left", down(0x25, 0x4B, 0, lalt | ext), ext_key(0x9B)},
    {"Alt before Ctrl", down(0x70, 0x3B, 0, lalt | lctrl), ext_key(0x68)},
    // Alt with a character key: the key's Alt code, by its place.
    {"Alt+a", down('A', 0x1E, u'a', lalt), ext_key(0x1E)},
    {"Alt with the Cyrillic letter on the A key", down('A', 0x1E, u'ф', lalt), ext_key(0x1E)},
    {"Alt+1", down('1', 0x02, u'1', lalt), ext_key(0x78)},
    {"Alt+=", down(0xBB, 0x0D, u'=', lalt), ext_key(0x83)},
    {"Alt+,", down(0xBC, 0x33, u',', ralt), ext_key(0x33)},
    // AltGr is Right Alt with Left Ctrl: its character counts.
    {"AltGr+Q, @ on a German layout", down('Q', 0x10, u'@', ralt | lctrl), "@"},
    // Nothing from modifiers and locks alone, nor from Ctrl+Break.
    {"Shift", down(0x10, 0x2A, 0, shift), ""},
    {"Ctrl", down(0x11, 0x1D, 0, lctrl), ""},
    {"Alt", down(0x12, 0x38, 0, lalt), ""},
    {"Right Alt", down(0xA5, 0x38, 0, ralt | ext), ""},
    {"Caps Lock", down(0x14, 0x3A, 0, caps), ""},
    {"Num Lock", down(0x90, 0x45, 0, numlock | ext), ""},
    {"Ctrl+Break", down(0x03, 0x46, 0, lctrl | ext), ""},
    {"a key-up", {false, 1, 'A', 0x1E, u'a', 0}, ""},
    // Repeats.
    {"a held letter, three times", down('A', 0x1E, u'a', 0, 3), "aaa"},
    {"a held arrow, twice", down(0x25, 0x4B, 0, ext, 2), ext_key(0x4B) + ext_key(0x4B)},
    {"a repeat count of 0 is once", down('A', 0x1E, u'a', 0, 0), "a"},
    // A character outside UTF-16's first plane: one '?' for the pair.
    {"a surrogate pair's first half", down(0, 0, u'\xD83D'), ""},
    {"a surrogate pair's second half", down(0, 0, u'\xDE00'), "?"},
};

TEST(WinKeys, EventsGiveTheirKeyBytes) {
  for (const Case& c : cases) EXPECT_EQ(key_bytes(c.event), c.bytes) << c.what;
}

TEST(WinKeys, AltOnTheNumericPadComposesACharacterGivenAtAltsKeyUp) {
  std::string got;
  got += key_bytes(down(0x12, 0x38, 0, lalt | numlock));
  // Alt+1, 1, 8, 2 on the pad with Num Lock: ж (U+0436) arrives with Alt's key-up.
  for (const auto& [vk, scan] : {std::pair{0x61, 0x4F}, {0x61, 0x4F}, {0x68, 0x48}, {0x62, 0x50}})
    got += key_bytes(down(static_cast<std::uint16_t>(vk), static_cast<std::uint16_t>(scan), 0,
                          lalt | numlock));
  EXPECT_EQ(got, "");
  EXPECT_EQ(key_bytes({false, 1, 0x12, 0x38, u'ж', numlock}), "\xA6");
  // Alt let go after an ordinary key brings no character and gives nothing.
  EXPECT_EQ(key_bytes({false, 1, 0x12, 0x38, 0, 0}), "");
}

// The bytes the terminal decoder gives for `sequence`, typed all at once.
std::string from_terminal(const std::string& sequence) {
  console::KeyDecoder d([](std::string_view bytes) { return static_cast<unsigned char>(bytes[0]); });
  for (const char c : sequence) d.feed(static_cast<unsigned char>(c), 0);
  d.tick(console::KeyDecoder::esc_wait);
  std::string out;
  while (const auto k = d.next()) out += static_cast<char>(*k);
  return out;
}

// A key with modifiers gives the same bytes from a Windows console as from
// a terminal: xterm's "Esc [ 1 ; m X" and "Esc [ n ; m ~" against the
// console's key event with the same modifiers held.
TEST(WinKeys, ModifiedKeysAgreeWithTheTerminal) {
  struct Key {
    const char* xterm;  // the sequence with "%" where the modifier parameter goes
    std::uint16_t vk, scan;
    std::uint32_t state;
  };
  const Key keys[] = {
      {"\x1b[1;%A", 0x26, 0x48, ext}, {"\x1b[1;%B", 0x28, 0x50, ext},
      {"\x1b[1;%C", 0x27, 0x4D, ext}, {"\x1b[1;%D", 0x25, 0x4B, ext},
      {"\x1b[1;%H", 0x24, 0x47, ext}, {"\x1b[1;%F", 0x23, 0x4F, ext},
      {"\x1b[5;%~", 0x21, 0x49, ext}, {"\x1b[6;%~", 0x22, 0x51, ext},
      {"\x1b[2;%~", 0x2D, 0x52, ext}, {"\x1b[3;%~", 0x2E, 0x53, ext},
      {"\x1b[1;%P", 0x70, 0x3B, 0},   {"\x1b[1;%S", 0x73, 0x3E, 0},
      {"\x1b[15;%~", 0x74, 0x3F, 0},  {"\x1b[21;%~", 0x79, 0x44, 0},
      {"\x1b[23;%~", 0x7A, 0x57, 0},  {"\x1b[24;%~", 0x7B, 0x58, 0},
  };
  const std::pair<char, std::uint32_t> mods[] = {
      {'2', shift}, {'5', lctrl}, {'3', lalt}, {'7', lalt | rctrl}, {'4', lalt | shift}};
  for (const Key& k : keys) {
    for (const auto& [param, state] : mods) {
      std::string sequence = k.xterm;
      sequence[sequence.find('%')] = param;
      const std::string terminal = from_terminal(sequence);
      EXPECT_EQ(terminal.size(), 2U) << sequence.substr(1);  // 0 and a scan code
      EXPECT_EQ(key_bytes(down(k.vk, k.scan, 0, k.state | state)), terminal)
          << sequence.substr(1);
    }
  }
  // Alt with a character key is Esc and the character on a terminal.
  for (const auto& [latin, vk, scan] :
       {std::tuple{'a', 'A', 0x1E}, {'z', 'Z', 0x2C}, {'1', '1', 0x02}, {'0', '0', 0x0B},
        {'-', 0xBD, 0x0C}, {'/', 0xBF, 0x35}}) {
    EXPECT_EQ(key_bytes(down(static_cast<std::uint16_t>(vk), static_cast<std::uint16_t>(scan),
                             static_cast<char16_t>(latin), lalt)),
              from_terminal(std::string("\x1b") + latin))
        << "Alt+" << latin;
  }
  EXPECT_EQ(key_bytes(down(0x09, 0x0F, u'\t', shift)), from_terminal("\x1b[Z"));
}

TEST(WinKeys, EveryCp866CharacterMapsBack) {
  for (int b = 0; b < 256; ++b) {
    const char16_t ch = b < 0x80 ? static_cast<char16_t>(b)
                                 : static_cast<char16_t>(console::cp866_upper[b - 0x80]);
    EXPECT_EQ(wk::cp866_byte(ch), b) << "byte " << b;
  }
}

}  // namespace
