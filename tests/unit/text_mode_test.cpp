// Text mode's LF expansion against the plain rule, over the lengths and LF
// places where its 16-byte steps, its last bytes and its stores past the end
// meet.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text_mode.h"

namespace {

std::string plain_with_cr(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The expansion of `text`, read from a buffer of its exact size (so that the
// sanitizers see a read past it), with what it writes beyond its room caught.
void expect_expanded(const std::string& text) {
  const std::vector<char> in(text.begin(), text.end());
  const std::size_t room = 2 * text.size() + console::with_cr_spill;
  std::vector<char> out(room + 16, '#');
  char* const end = console::with_cr(out.data(), in.data(), in.size());
  ASSERT_LE(end, out.data() + 2 * text.size());
  EXPECT_EQ(std::string(out.data(), end), plain_with_cr(text)) << testing::PrintToString(text);
  EXPECT_EQ(std::string(out.data() + room, 16), std::string(16, '#')) << "written past the room";
}

TEST(TextMode, EveryLfGetsItsCr) {
  // Lengths around the 16-byte steps and the 31 bytes a step reads, with the
  // LFs first, last, at every place of a step, and none or all of them.
  std::minstd_rand random(866);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same texts every run
  for (std::size_t n = 0; n <= 80; ++n) {
    expect_expanded(std::string(n, 'a'));
    expect_expanded(std::string(n, '\n'));
    for (std::size_t lf = 0; lf < n; ++lf) {
      std::string text(n, '\xDB');
      text[lf] = '\n';
      expect_expanded(text);
    }
    for (int round = 0; round < 20; ++round) {
      std::string text(n, ' ');
      for (char& c : text) c = random() % 4 == 0 ? '\n' : static_cast<char>(random());
      expect_expanded(text);
    }
  }
  expect_expanded(std::string("\r\n\n\r\0\n", 6));  // CRs and NULs pass as they are
}

}  // namespace
