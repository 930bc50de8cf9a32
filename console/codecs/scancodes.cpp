#include "scancodes.h"

#include <array>
#include <utility>

namespace console::scancodes {
namespace {

// The cursor pad's Ctrl codes, which follow no rule; its Alt codes are the
// plain ones plus 0x50.
constexpr std::array<std::pair<unsigned char, unsigned char>, 10> ctrl_pad = {{
    {0x47, 0x77}, {0x48, 0x8D}, {0x49, 0x84}, {0x4B, 0x73}, {0x4D, 0x74},
    {0x4F, 0x75}, {0x50, 0x91}, {0x51, 0x76}, {0x52, 0x92}, {0x53, 0x93},
}};

// The digit row, 1 .. =, whose Alt codes lie past the function keys.
constexpr unsigned char digit_row_first = 0x02, digit_row_last = 0x0D;
constexpr unsigned char digit_row_alt = 0x78;

// A character key of the US layout: its unshifted character, its make code.
struct CharKey {
  char latin;
  unsigned char make;
};

constexpr CharKey char_keys[] = {
    {'1', 0x02}, {'2', 0x03}, {'3', 0x04}, {'4', 0x05}, {'5', 0x06}, {'6', 0x07},
    {'7', 0x08}, {'8', 0x09}, {'9', 0x0A}, {'0', 0x0B}, {'-', 0x0C}, {'=', 0x0D},
    {'q', 0x10}, {'w', 0x11}, {'e', 0x12}, {'r', 0x13}, {'t', 0x14}, {'y', 0x15},
    {'u', 0x16}, {'i', 0x17}, {'o', 0x18}, {'p', 0x19}, {'[', 0x1A}, {']', 0x1B},
    {'a', 0x1E}, {'s', 0x1F}, {'d', 0x20}, {'f', 0x21}, {'g', 0x22}, {'h', 0x23},
    {'j', 0x24}, {'k', 0x25}, {'l', 0x26}, {';', 0x27}, {'\'', 0x28}, {'`', 0x29},
    {'\\', 0x2B}, {'z', 0x2C}, {'x', 0x2D}, {'c', 0x2E}, {'v', 0x2F}, {'b', 0x30},
    {'n', 0x31}, {'m', 0x32}, {',', 0x33}, {'.', 0x34}, {'/', 0x35},
};

}  // namespace

unsigned char with_mods(unsigned char scan, unsigned mods) {
  // 0 none, 1 Shift, 2 Ctrl, 3 Alt
  const std::size_t held = (mods & (alt | meta)) != 0 ? 3
                           : (mods & ctrl) != 0       ? 2
                           : (mods & shift) != 0      ? 1
                                                      : 0;
  if (held == 0) return scan;
  if (scan >= 0x3B && scan <= 0x44)  // F1..F10: a run of ten codes for each modifier
    return static_cast<unsigned char>(scan + std::array{0, 0x19, 0x23, 0x2D}[held]);
  if (scan == f11 || scan == f12)  // a pair for each modifier
    return static_cast<unsigned char>(scan + 2 * held);
  for (const auto& [plain, with_ctrl] : ctrl_pad) {
    if (plain != scan) continue;
    if (held == 3) return static_cast<unsigned char>(scan + 0x50);
    return held == 2 ? with_ctrl : scan;
  }
  return scan;
}

unsigned char alt_code(unsigned char make) {
  if (make >= digit_row_first && make <= digit_row_last)
    return static_cast<unsigned char>(make - digit_row_first + digit_row_alt);
  for (const CharKey& k : char_keys)
    if (k.make == make) return make;
  return 0;
}

unsigned char make_of(char latin) {
  for (const CharKey& k : char_keys)
    if (k.latin == latin) return k.make;
  return 0;
}

}  // namespace console::scancodes
