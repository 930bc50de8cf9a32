/*
 * Builds the CP866 screens a test expects and turns output bytes back into legible text when a
 * comparison fails. Screen texts are written in UTF-8 and pass through to_cp866(), with LF line
 * ends until a caller applies crlf(). The functions share no state. first_difference() leaves the
 * display of both excerpts to readable().
 */
#include "screens.h"

#include <algorithm>

#include "cp866.h"

namespace fake {

std::string to_cp866(std::string_view utf8) {
  const std::string text(utf8);  // NUL-terminated, as utf8_next reads it
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const long cp = console::utf8_next(text.c_str(), i);
    const int byte = cp < 0 ? -1 : console::cp866_byte_of(static_cast<char32_t>(cp));
    // On failure only the first byte is copied and decoding resumes at the next, so a bad sequence
    // loses nothing and the loop still advances.
    if (byte < 0 || i > text.size()) {
      out += text[at];
      i = at + 1;
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

std::string crlf(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string board(std::string_view mask, int popitka, std::string_view key) {
  // waiting() calls back with the default -1, so this recursion stops after one level.
  if (popitka >= 0) return waiting(mask, popitka) + to_cp866(key) + "\n";
  return to_cp866("Игра \"Виселица\"\n  ╔/═══╗\n  ║    ║\n  ║   (_)\n  ║\n  ║\n══╩══\n\n"
           "\nУгаданные символы: ") + to_cp866(mask);
}

std::string waiting(std::string_view mask, int popitka) {
  return board(mask) +
         to_cp866("\nОсталось попыток: " + std::to_string(popitka) + "\nНажмите русскую букву");
}

std::string end_screen(int popitka) {
  return to_cp866((popitka == 0 ? "Вы проиграли.\n" : "Вы выиграли.\n") +
           std::string("\nВыберите действие: \n1 - Новая игра (10 попыток)\n2 - Продолжение игры (") +
           std::to_string(popitka) + " попыток)\n3 - Выход из программы");
}

}  // namespace fake

namespace fake {

std::string readable(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // A backslash is escaped too, as \x5c, so it can't be mistaken for the start of an escape.
    if (b >= 0x20 && b < 0x7F && c != '\\') {
      shown += c;
    } else if (b >= 0x80) {  // the CP866 character, in UTF-8
      const char32_t cp = console::cp866_upper[b - 0x80];
      // Below 0x800 two UTF-8 bytes suffice: 0xA4 is U+0434, giving 0xD0 0xB4.
      if (cp < 0x800) {
        shown += static_cast<char>(0xC0 | (cp >> 6));
      } else {
        shown += static_cast<char>(0xE0 | (cp >> 12));
        shown += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      }
      shown += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      static constexpr char hex[] = "0123456789abcdef";
      shown += "\\x";
      shown += hex[b >> 4];
      shown += hex[b & 15];
    }
  }
  return shown;
}

std::string first_difference(std::string_view got, std::string_view want) {
  if (got == want) return {};
  // If one output is a prefix of the other, k stops at the shorter length.
  std::size_t k = 0;
  while (k < got.size() && k < want.size() && got[k] == want[k]) ++k;
  // Up to 40 matching bytes lead in: k = 100 shows bytes 60 to 139.
  const std::size_t from = k < 40 ? 0 : k - 40;
  const auto around = [&](std::string_view s) {
    return readable(s.substr(std::min(from, s.size()), 80));
  };
  return "first difference at byte " + std::to_string(k) + " (got " + std::to_string(got.size()) +
         " bytes, want " + std::to_string(want.size()) + ")\n  got:  " + around(got) +
         "\n  want: " + around(want);
}

}  // namespace fake
