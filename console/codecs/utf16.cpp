/*
 * Widens each CP866 byte to two, low byte first, looking up only the non-ASCII half.
 */
#include "utf16.h"

#include "cp866.h"

namespace console {

void append_utf16(std::string& out, std::string_view cp866) {
  out.reserve(out.size() + 2 * cp866.size());
  for (const char c : cp866) {
    // A signed char from 0x80 up would be negative and pass the ASCII test below.
    const auto b = static_cast<unsigned char>(c);
    const char32_t ch = b < 0x80 ? char32_t{b} : cp866_upper[b - 0x80];
    out += static_cast<char>(ch & 0xFF);
    out += static_cast<char>((ch >> 8) & 0xFF);
  }
}

}  // namespace console
