#pragma once
// Game texts are written in the source as UTF-8 and become CP866 bytes at
// compile time: "Игра"_866 is a NUL-terminated CP866 string, and a character
// that CP866 lacks is a compile error.

#include <array>
#include <cstddef>

namespace console {

// The characters of CP866 bytes 0x80..0xFF; the lower half is ASCII.
inline constexpr std::array<char32_t, 128> cp866_upper = {
    // 0x80: А..Я
    0x410, 0x411, 0x412, 0x413, 0x414, 0x415, 0x416, 0x417, 0x418, 0x419, 0x41A, 0x41B, 0x41C,
    0x41D, 0x41E, 0x41F, 0x420, 0x421, 0x422, 0x423, 0x424, 0x425, 0x426, 0x427, 0x428, 0x429,
    0x42A, 0x42B, 0x42C, 0x42D, 0x42E, 0x42F,
    // 0xA0: а..п
    0x430, 0x431, 0x432, 0x433, 0x434, 0x435, 0x436, 0x437, 0x438, 0x439, 0x43A, 0x43B, 0x43C,
    0x43D, 0x43E, 0x43F,
    // 0xB0: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551,
    0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
    0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568,
    0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588,
    0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0: р..я
    0x440, 0x441, 0x442, 0x443, 0x444, 0x445, 0x446, 0x447, 0x448, 0x449, 0x44A, 0x44B, 0x44C,
    0x44D, 0x44E, 0x44F,
    // 0xF0: Ё ё Є є Ї ї Ў ў ° ∙ · √ № ¤ ■ nbsp
    0x401, 0x451, 0x404, 0x454, 0x407, 0x457, 0x40E, 0x45E, 0xB0, 0x2219, 0xB7, 0x221A, 0x2116,
    0xA4, 0x25A0, 0xA0};

// The CP866 byte of character `cp`, or -1 for a character CP866 lacks.
constexpr int cp866_byte_of(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  for (std::size_t b = 0; b < cp866_upper.size(); ++b)
    if (cp866_upper[b] == cp) return static_cast<int>(0x80 + b);
  return -1;
}

// The ASCII character that stands in for a typographic mark of the help and
// the messages where an encoding lacks it (CP866, KOI8-R): " for the quotes,
// - for the dashes; 0 for any other character.
constexpr char plain_stand_in(char32_t cp) {
  switch (cp) {
    case 0xAB: case 0xBB: case 0x201C: case 0x201D: case 0x201E: return '"';
    case 0x2013: case 0x2014: return '-';
    default: return 0;
  }
}

// The character at s[i] of a NUL-terminated string, advancing i past it; -1
// for a sequence that is not strictly UTF-8 (overlong, a surrogate, above
// U+10FFFF, cut short).
constexpr long utf8_next(const char* s, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i++]);
  if (lead < 0x80) return static_cast<long>(lead);
  int more = 0;
  unsigned lo = 0x80, hi = 0xBF;
  long cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;  // overlong below
    if (lead == 0xED) hi = 0x9F;  // surrogates above
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return -1;
  }
  for (; more > 0; --more) {
    const auto b = static_cast<unsigned char>(s[i]);  // the NUL fails the test, so i stays inside
    if (b < lo || b > hi) return -1;
    ++i;
    cp = (cp << 6) | static_cast<long>(b & 0x3F);
    lo = 0x80;
    hi = 0xBF;
  }
  return cp;
}

namespace detail {

// Decodes the UTF-8 character at s[i], advancing i; throws (so fails the
// compile) on a malformed sequence.
consteval char32_t next_code_point(const char* s, std::size_t& i) {
  const long cp = utf8_next(s, i);
  if (cp < 0) throw "malformed UTF-8 in a game text";
  return static_cast<char32_t>(cp);
}

consteval char to_cp866(char32_t cp) {
  const int byte = cp866_byte_of(cp);
  if (byte < 0) throw "a game text holds a character that CP866 lacks";
  return static_cast<char>(byte);
}

template <std::size_t N>
struct Utf8 {
  char s[N]{};
  consteval Utf8(const char (&in)[N]) {  // NOLINT(google-explicit-constructor): literal operand
    for (std::size_t i = 0; i < N; ++i) s[i] = in[i];
  }
  consteval std::size_t chars() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < N; ++n) next_code_point(s, i);
    return n;
  }
};

template <Utf8 text>
consteval auto encode() {
  std::array<char, text.chars() + 1> out{};
  std::size_t i = 0;
  for (std::size_t o = 0; o + 1 < out.size(); ++o) out[o] = to_cp866(next_code_point(text.s, i));
  return out;
}

template <Utf8 text>
inline constexpr auto encoded = encode<text>();

}  // namespace detail

// "Вы выиграли."_866: the text as a NUL-terminated CP866 string.
template <detail::Utf8 text>
constexpr const char* operator""_866() {
  return detail::encoded<text>.data();
}

}  // namespace console
