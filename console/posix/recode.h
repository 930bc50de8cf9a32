#pragma once
// Between CP866, the game's only encoding, and the terminal's own encoding.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

// The locale's character encoding (after setlocale from the environment);
// a C or POSIX locale counts as UTF-8, as every modern terminal speaks it.
std::string locale_codeset();

// CP866 bytes to the bytes of `codeset`, one table entry per byte, built once
// with iconv from the characters of cp866.h. Control bytes pass unchanged; a
// character the codeset lacks becomes '?'.
class Cp866Out {
 public:
  explicit Cp866Out(const std::string& codeset);
  void append(std::string& out, std::string_view cp866) const;

 private:
  std::string bytes_;                    // every byte's text, one after another
  std::array<std::uint16_t, 257> at_{};  // where byte b's text starts in bytes_
};

// One character in `codeset` to its CP866 byte.
class Cp866In {
 public:
  static constexpr int incomplete = -1;
  static constexpr int no_character = -2;

  explicit Cp866In(const std::string& codeset);
  ~Cp866In();
  Cp866In(const Cp866In&) = delete;
  Cp866In& operator=(const Cp866In&) = delete;

  // The CP866 byte of the character spelt by `bytes`, '?' for one CP866
  // lacks; `incomplete` while they are only the start of one (the converter
  // says EINVAL); `no_character` for bytes that spell none (EILSEQ). A codeset whose converter holds a character back
  // (waiting for a combining mark, as TCVN5712-1 does) is made to give it up,
  // so every key counts at once.
  int key(std::string_view bytes) const;

 private:
  void* to_ucs4_;  // codeset -> UCS-4 characters; from there by cp866.h
};

// UTF-8 text to the bytes of `codeset`: " and - for the quotes and dashes it
// lacks (plain_stand_in), '?' for any other character it lacks.
std::string from_utf8(std::string_view utf8, const std::string& codeset);

}  // namespace console
