// Game texts turn into the CP866 bytes the screen must show.
#include <gtest/gtest.h>

#include <string>

#include "cp866.h"

namespace {

using console::operator""_866;

TEST(Cp866, TextsBecomeTheirBytes) {
  EXPECT_EQ(std::string("Игра \"Виселица\""_866),
            "\x88\xa3\xe0\xa0 \"\x82\xa8\xe1\xa5\xab\xa8\xe6\xa0\"");
  EXPECT_EQ(std::string("\n  ╔/═══╗"_866), "\n  \xc9/\xcd\xcd\xcd\xbb");
  EXPECT_EQ(std::string("\n══╩══\n\n"_866), "\n\xcd\xcd\xca\xcd\xcd\n\n");
  EXPECT_EQ(std::string("Ёё№"_866), "\xf0\xf1\xfc");
  EXPECT_EQ(std::string(""_866), "");
}

// Every Cyrillic letter of the alphabet lands on its CP866 byte.
TEST(Cp866, AlphabetInOrder) {
  const std::string upper = "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"_866;
  const std::string lower = "абвгдежзийклмнопрстуфхцчшщъыьэюя"_866;
  ASSERT_EQ(upper.size(), 32U);
  ASSERT_EQ(lower.size(), 32U);
  for (int k = 0; k < 32; ++k) {
    EXPECT_EQ(static_cast<unsigned char>(upper[static_cast<std::size_t>(k)]), 0x80 + k);
    EXPECT_EQ(static_cast<unsigned char>(lower[static_cast<std::size_t>(k)]),
              k < 16 ? 0xA0 + k : 0xE0 + k - 16);
  }
}

}  // namespace
