// Conversion between the game's CP866 and the terminal's codeset, checked
// for UTF-8 and for an 8-bit codeset (KOI8-R).

#include "recode.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <string>

#include "cp866.h"

namespace {

using console::Cp866In;
using console::Cp866Out;
using console::operator""_866;

std::string to_terminal(const std::string& codeset, std::string_view cp866) {
  std::string out;
  Cp866Out(codeset).append(out, cp866);
  return out;
}

// Bytes 0x00..0x1F and DEL: the codes the game and the terminal share as they are.
std::string control_bytes() {
  std::string bytes;
  for (int b = 0; b < 0x20; ++b) bytes += static_cast<char>(b);
  bytes += '\x7F';
  return bytes;
}

struct OutCase {
  const char* codeset;
  std::string cp866;
  std::string expected;
};

TEST(Cp866Out, ConvertsTextForTheTerminal) {
  const OutCase cases[] = {
      {"UTF-8", "Игра \"Виселица\" ╔/═══╗ ║ ══╩══"_866, "Игра \"Виселица\" ╔/═══╗ ║ ══╩══"},
      {"UTF-8", "Ёё°Є№■"_866, "Ёё°Є№■"},
      {"KOI8-R", "Игра ║"_866, "\xE9\xC7\xD2\xC1 \xA1"},
      {"KOI8-R", "Ёё°"_866, "\xB3\xA3\x9C"},
      // KOI8-R has no Є and no №: each becomes one '?'.
      {"KOI8-R", "аЄб№"_866, "\xC1?\xC2?"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(to_terminal(c.codeset, c.cp866), c.expected) << c.codeset << " for " << c.expected;
}

TEST(Cp866Out, ControlBytesPassUnchanged) {
  for (const char* codeset : {"UTF-8", "KOI8-R"})
    EXPECT_EQ(to_terminal(codeset, control_bytes()), control_bytes()) << codeset;
}

struct InCase {
  const char* codeset;
  std::string bytes;
  int expected;
};

TEST(Cp866In, OneCharacterGivesItsCp866Byte) {
  const InCase cases[] = {
      {"UTF-8", "а", 0xA0},
      {"UTF-8", "Я", 0x9F},
      {"UTF-8", "ё", 0xF1},
      {"UTF-8", "║", 0xBA},
      {"UTF-8", "z", 'z'},
      {"UTF-8", "€", '?'},     // three bytes, no CP866 byte
      {"UTF-8", "😀", '?'},    // four bytes
      {"UTF-8", "\xFF", Cp866In::no_character},
      {"UTF-8", "\xB0", Cp866In::no_character},  // a continuation byte alone
      {"KOI8-R", "\xC1", 0xA0},  // а
      {"KOI8-R", "\xB3", 0xF0},  // Ё
      {"KOI8-R", "\x9C", 0xF8},  // °
      {"KOI8-R", "\xA1", 0xBA},  // ║
      {"KOI8-R", "\x98", '?'},   // ≤
  };
  for (const auto& c : cases) {
    const Cp866In in(c.codeset);
    EXPECT_EQ(in.key(c.bytes), c.expected) << c.codeset << " for " << c.bytes;
  }
}

TEST(Cp866In, StartOfAMultiByteCharacterIsIncomplete) {
  const Cp866In in("UTF-8");
  for (const std::string start : {"\xD0", "\xE2", "\xE2\x95", "\xF0\x9F\x98"})
    EXPECT_EQ(in.key(start), Cp866In::incomplete) << start;
  // An 8-bit codeset never waits for more.
  EXPECT_EQ(Cp866In("KOI8-R").key("\xD0"), 0xAF);  // п, a UTF-8 lead byte
}

TEST(Cp866In, ControlBytesPassUnchanged) {
  for (const char* codeset : {"UTF-8", "KOI8-R"}) {
    const Cp866In in(codeset);
    for (const char c : control_bytes())
      EXPECT_EQ(in.key(std::string(1, c)), static_cast<unsigned char>(c)) << codeset << " byte "
                                                                          << int{c};
  }
}

// Every byte the terminal can show comes back as the same key.
TEST(Cp866In, ReadsBackEveryByteCp866OutWrites) {
  for (const char* codeset : {"UTF-8", "KOI8-R"}) {
    const Cp866In in(codeset);
    for (int b = 0; b < 256; ++b) {
      const std::string shown = to_terminal(codeset, std::string(1, static_cast<char>(b)));
      if (shown == "?" && b != '?') continue;  // the codeset lacks it
      EXPECT_EQ(in.key(shown), b) << codeset << " byte " << b;
    }
  }
}

TEST(FromUtf8, ConvertsAndMarksWhatTheCodesetLacks) {
  EXPECT_EQ(console::from_utf8("Нет файла", "UTF-8"), "Нет файла");
  EXPECT_EQ(console::from_utf8("Нет Є", "KOI8-R"), "\xEE\xC5\xD4 ?");
}

// The help's quotes and dashes: kept where the codeset has them, plain ASCII
// where it lacks them, and '?' still for a lacking character that is no mark.
TEST(FromUtf8, QuotesAndDashesFallBackToAscii) {
  const std::string marks = "«Да» — F1–F12 „“”€";
  EXPECT_EQ(console::from_utf8(marks, "UTF-8"), marks);
  EXPECT_EQ(console::from_utf8(marks, "CP1251"),
            "\xAB\xc4\xe0\xBB \x97 F1\x96" "F12 \x84\x93\x94\x88");
  for (const char* codeset : {"KOI8-R", "CP866", "ISO-8859-5"})
    EXPECT_EQ(console::from_utf8(marks, codeset),
              console::from_utf8("\"Да\" - F1-F12 \"\"\"?", codeset)) << codeset;
}

TEST(LocaleCodeset, PlainLocalesCountAsUtf8) {
  for (const char* name : {"C", "POSIX"}) {
    setenv("LC_ALL", name, 1);
    EXPECT_EQ(console::locale_codeset(), "UTF-8") << name;
  }
  unsetenv("LC_ALL");
}

// The compile-time table must agree with the system's own CP866.
TEST(Cp866Table, MatchesIconv) {
  iconv_t cd = iconv_open("UCS-4BE", "CP866");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));  // NOLINT(performance-no-int-to-ptr): iconv's failure value
  for (std::size_t i = 0; i < console::cp866_upper.size(); ++i) {
    char byte = static_cast<char>(0x80 + i);
    char* src = &byte;
    std::size_t left = 1;
    unsigned char ucs4[4]{};
    char* dst = reinterpret_cast<char*>(ucs4);
    std::size_t room = sizeof ucs4;
    ASSERT_NE(iconv(cd, &src, &left, &dst, &room), static_cast<std::size_t>(-1)) << i;
    const char32_t code = (char32_t{ucs4[0]} << 24) | (char32_t{ucs4[1]} << 16) |
                          (char32_t{ucs4[2]} << 8) | char32_t{ucs4[3]};
    EXPECT_EQ(console::cp866_upper[i], code) << "byte 0x" << std::hex << 0x80 + i;
  }
  iconv_close(cd);
}

}  // namespace
