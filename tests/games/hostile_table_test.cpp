// Hostile word lists played to the end with hostile key streams on the fake
// platform, under several clocks, so that different lines are drawn. Each
// run must end by itself with the status its transcript calls for.
//
// Which line a game draws depends on the clock, so the transcript is checked
// against the keys rather than against a known word: every guess is echoed,
// so each screen tells which key it took and what the next screen may be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fake_platform.h"
#include "screens.h"
#include "words.h"

namespace {

using fake::crlf;
using fake::to_cp866;

const std::string kBoard = crlf(fake::board(""));
const std::string kAttempts = crlf(to_cp866("\nОсталось попыток: "));
const std::string kPrompt = crlf(to_cp866("\nНажмите русскую букву"));
const std::string kLost = crlf(to_cp866("Вы проиграли.\n")), kWon = crlf(to_cp866("Вы выиграли.\n"));
const std::string kCarryOn = crlf(
    to_cp866("\nВыберите действие: \n1 - Новая игра (10 попыток)\n2 - Продолжение игры ("));

// A rule of the transcript that the output breaks.
struct Broken {
  std::string why;
};

// Walks the game's output screen by screen along the keys it was given.
class Transcript {
 public:
  Transcript(const std::string& out, const std::string& keys) : out_(out), keys_(keys) {}

  // The status the run must end with: games follow one another until the
  // output stops, which is either where the keys ran out (1) or at an end
  // screen whose key was neither 1 nor 2 (0).
  int status() {
    int popitka = 10;
    for (;;) {
      popitka = game(popitka);
      if (popitka < 0 || ended()) {
        if (!ended()) fail("output after the keys ran out");
        if (used_ == keys_.size()) return 1;
        if (keys_[used_] == '1' || keys_[used_] == '2')
          fail("the game ended after a 1 or 2 on the end screen");
        return 0;
      }
      const char key = next_key();
      if (key != '1' && key != '2') fail("a game followed an end-screen key other than 1 or 2");
      if (key == '1') popitka = 10;
    }
  }

 private:
  // One game that starts with `popitka` attempts, up to and with its end
  // screen: the attempts that end screen offers to carry on with, or -1
  // where the keys ran out.
  int game(int popitka) {
    std::set<int> allowed{popitka};  // what the next screen may show as attempts left
    std::string cells;
    bool first = true;
    char key = 0;
    int left = 0;
    for (;;) {
      if (allowed.count(0) != 0 && !at(kBoard)) {
        left = 0;  // the last attempt is gone
        break;
      }
      expect(kBoard, "no board");
      const std::string new_cells = mask();
      if (!first) {
        if (new_cells.size() != cells.size()) fail("the mask changed its length within a game");
        bool changed = false;
        for (std::size_t i = 0; i < cells.size(); ++i) {
          if (cells[i] == new_cells[i]) continue;
          if (new_cells[i] != key) fail("a mask cell changed to another byte than the key");
          changed = true;
        }
        if (changed) allowed = {*allowed.rbegin()};  // a found letter costs nothing
      }
      first = false;
      cells = new_cells;
      if (!at(kAttempts)) {
        left = won_with();  // every letter found
        if (allowed.count(left) == 0 || left == 0) fail("won with attempts not allowed");
        break;
      }
      expect(kAttempts, "no attempts line");
      const int shown = number("no attempts");
      if (allowed.count(shown) == 0 || shown == 0) fail("attempts shown that are not allowed");
      expect(kPrompt, "no prompt");
      if (ended()) return -1;
      key = next_key();
      expect(crlf(std::string(1, key)) + "\r\n", "the echo is not the key given");
      allowed = {shown, shown - 1};
    }
    expect(crlf(fake::end_screen(left)), "no end screen for the attempts left");
    return left;
  }

  // The mask cells of a board: up to its attempts line or the end screen.
  std::string mask() {
    std::size_t end = std::string::npos;
    for (const std::string* mark : {&kAttempts, &kLost, &kWon})
      end = std::min(end, out_.find(*mark, at_));
    if (end == std::string::npos) fail("a board that ends nowhere");
    std::string cells;
    for (std::size_t i = at_; i < end; ++i)
      if (!(out_[i] == '\r' && i + 1 < end && out_[i + 1] == '\n')) cells += out_[i];
    at_ = end;
    return cells;
  }

  // The attempts the end screen at this point offers (it is not taken).
  int won_with() {
    const std::size_t start = at_;
    expect(kWon + kCarryOn, "no end screen after a won board");
    const int left = number("no attempts on the end screen");
    at_ = start;
    return left;
  }

  bool at(const std::string& data) const { return out_.compare(at_, data.size(), data) == 0; }
  bool ended() const { return at_ == out_.size(); }

  void expect(const std::string& data, const char* why) {
    if (!at(data)) fail(why);
    at_ += data.size();
  }

  int number(const char* why) {
    std::size_t end = at_;
    while (end < out_.size() && end - at_ < 3 && out_[end] >= '0' && out_[end] <= '9') ++end;
    if (end == at_) fail(why);
    const int n = std::stoi(out_.substr(at_, end - at_));
    at_ = end;
    return n;
  }

  char next_key() {
    if (used_ == keys_.size()) fail("the game went on without keys");
    return keys_[used_++];
  }

  [[noreturn]] void fail(const std::string& why) const {
    throw Broken{why + " at byte " + std::to_string(at_) + " of the output (key " +
                 std::to_string(used_) + "): " + fake::readable(out_.substr(at_, 60))};
  }

  const std::string& out_;
  const std::string& keys_;
  std::size_t at_ = 0;    // in the output
  std::size_t used_ = 0;  // keys taken so far
};

std::string junk(unsigned seed, std::size_t size) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(rng() & 0xFF);
  return bytes;
}

// Mostly 1s and 2s with random keys among them: many games follow one another.
std::string menu_heavy(unsigned seed, std::size_t size) {
  std::mt19937 rng(seed);
  std::string keys;
  while (keys.size() < size)
    keys += rng() % 100 < 95 ? "12"[rng() % 2] : static_cast<char>(rng() & 0xFF);
  return keys;
}

// `lines` short Cyrillic words, CR LF ended as on DOS.
std::string dictionary(std::size_t lines) {
  const std::string letters = to_cp866("абвгдежзийклмнопрстуфхцчшщъыьэюя");
  std::mt19937 rng(70000);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same words every run
  std::string list;
  for (std::size_t i = 0; i < lines; ++i) {
    for (auto n = 2 + rng() % 7; n > 0; --n) list += letters[rng() % letters.size()];
    list += "\r\n";
  }
  return list;
}

std::string repeat(const std::string& s, std::size_t n) {
  std::string out;
  for (; n > 0; --n) out += s;
  return out;
}

const std::vector<std::pair<std::string, std::string>>& key_streams() {
  static const std::vector<std::pair<std::string, std::string>> streams = [] {
    std::string all(256, '\0');
    for (int b = 0; b < 256; ++b) all[static_cast<std::size_t>(b)] = static_cast<char>(b);
    return std::vector<std::pair<std::string, std::string>>{
        {"random bytes", junk(3, 3000)},
        {"all 256 bytes", all},
        {"line feeds and NULs", repeat(std::string("\n\0", 2), 300)},
        {"a long run of '2'", std::string(400, '2')},
        {"random bytes among 1s and 2s", menu_heavy(4, 3000)},
    };
  }();
  return streams;
}

struct HostileList {
  const char* name;
  std::string bytes;
};

void PrintTo(const HostileList& list, std::ostream* os) { *os << list.name; }

class Hostile : public ::testing::TestWithParam<HostileList> {
 protected:
  void SetUp() override {
    fake::reset();
    fake::platform.disk = false;
  }
  void TearDown() override { fake::reset(); }
};

TEST_P(Hostile, EveryKeyStreamPlaysToItsEnd) {
  for (const std::time_t now : {std::time_t{0}, std::time_t{12345}, std::time_t{1798765432}}) {
    for (const auto& [name, keys] : key_streams()) {
      SCOPED_TRACE(name + " at " + std::to_string(now));
      fake::platform.lists["word.txt"].bytes = GetParam().bytes;
      fake::platform.keys = keys;
      fake::platform.now = now;
      const fake::Outcome run = fake::play();
      ASSERT_TRUE(run.reported) << "status " << run.status;
      ASSERT_GE(run.status, 0) << "ended by a signal";
      EXPECT_EQ(run.err, "");
      try {
        EXPECT_EQ(run.status, Transcript(run.out, keys).status());
      } catch (const Broken& broken) {
        ADD_FAILURE() << broken.why;
      }
    }
  }
}

// On a terminal the same text goes out, each screen after its clear, whole
// in one write at its key wait, and a line end at the end for the shell's
// prompt: nothing of a long or odd screen is lost or kept back.
TEST_P(Hostile, OnATerminalTheSameTextGoesOutAfterItsClears) {
  for (const auto& [name, keys] : key_streams()) {
    SCOPED_TRACE(name);
    fake::platform.lists["word.txt"].bytes = GetParam().bytes;
    fake::platform.keys = keys;
    fake::platform.screen = {};
    const fake::Outcome piped = fake::play();
    fake::platform.screen = fake::terminal();
    const fake::Outcome shown = fake::play();
    ASSERT_TRUE(piped.reported && shown.reported);
    EXPECT_EQ(shown.status, piped.status);
    std::string text;
    std::size_t clears = 0;
    const std::string clear = fake::clear;
    for (std::size_t at = 0; at < shown.out.size();) {
      if (shown.out.compare(at, clear.size(), clear) == 0) {
        at += clear.size();
        ++clears;
      } else {
        text += shown.out[at++];
      }
    }
    EXPECT_TRUE(fake::first_difference(text, piped.out + "\r\n").empty())
        << fake::first_difference(text, piped.out + "\r\n");
    EXPECT_EQ(clears, static_cast<std::size_t>(piped.clears));
    EXPECT_LE(shown.writes.size(), shown.keys_read + 2);
  }
}

// Judged the game's own encoding, each plays as it always has.
TEST_P(Hostile, IsJudgedCp866) {
  fake::platform.lists["word.txt"].bytes = GetParam().bytes;
  ASSERT_EQ(words::choose_word(), words::chosen);
  EXPECT_EQ(words::list_encoding(), words::Encoding::cp866);
}

std::vector<HostileList> hostile_lists() {
  const std::string nul(1, '\0');
  return {
      {"binary junk", junk(1, std::size_t{64} * 1024)},
      {"NUL bytes", std::string(300, '\0') + "\n" + repeat(std::string("\0\0\n", 3), 100) + to_cp866("к") +
                        nul + to_cp866("т\n") + nul},
      {"a 100,000-byte line", repeat(to_cp866("абвгдежзий"), 10000) + "\n"},
      {"a 70,000-line dictionary", dictionary(70000)},
      {"0x1A in the middle of a line", to_cp866("кот") + "\x1a" + repeat(to_cp866("собака\n"), 100) + junk(2, 1000)},
  };
}

std::string test_name(const ::testing::TestParamInfo<HostileList>& param_info) {
  std::string name;
  for (const char c : std::string(param_info.param.name))
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) name += c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Lists, Hostile, ::testing::ValuesIn(hostile_lists()), test_name);

// A list of carriage returns alone holds no line: whatever the keys, the game
// says so and ends before its first board.
TEST(HostileLists, OnlyCarriageReturns) {
  fake::reset();
  fake::platform.disk = false;
  fake::platform.lists["word.txt"].bytes = std::string(5000, '\r');
  for (const auto& [name, keys] : key_streams()) {
    SCOPED_TRACE(name);
    fake::platform.keys = keys;
    const fake::Outcome run = fake::play();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "viselica: word.txt holds no word\n");
  }
  fake::reset();
}

}  // namespace
