// Word lists in every Russian encoding a player has: the judgement of each
// list, and the shipped list in each encoding drawing the same words at the
// same seconds as in CP866, on the fake platform.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "words.h"

namespace {

using words::Encoding;

// UTF-8 text in `codeset`, by the system's iconv (not the game's tables).
std::string in(const std::string& text, const char* codeset) {
  iconv_t cd = iconv_open(codeset, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1))  // NOLINT(performance-no-int-to-ptr): iconv's failure value
      << codeset;
  std::string out(text.size() * 4, '\0');
  char* from = const_cast<char*>(text.data());
  std::size_t left = text.size(), room = out.size();
  char* to = out.data();
  EXPECT_NE(iconv(cd, &from, &left, &to, &room), static_cast<std::size_t>(-1)) << codeset;
  iconv_close(cd);
  out.resize(out.size() - room);
  return out;
}

std::string crlf(const std::string& lf) {
  std::string out;
  for (const char c : lf) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

std::string shipped() {
  std::ifstream f(VISELICA_SHIPPED_LIST, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  EXPECT_GT(s.str().size(), 1000U);
  return s.str();
}

const std::string bom = "\xEF\xBB\xBF";

struct Variant {
  const char* name;
  std::string bytes;
  Encoding judged;
};

// The shipped list as a player may have saved it.
std::vector<Variant> shipped_variants() {
  const std::string utf8 = shipped();
  return {
      {"CP866", in(utf8, "CP866"), Encoding::cp866},
      {"CP866, CR LF", crlf(in(utf8, "CP866")), Encoding::cp866},
      {"CP1251", in(utf8, "CP1251"), Encoding::cp1251},
      {"CP1251, CR LF", crlf(in(utf8, "CP1251")), Encoding::cp1251},
      {"KOI8-R", in(utf8, "KOI8-R"), Encoding::koi8r},
      {"KOI8-R, CR LF", crlf(in(utf8, "KOI8-R")), Encoding::koi8r},
      {"UTF-8", utf8, Encoding::cp866},
      {"UTF-8, CR LF", crlf(utf8), Encoding::cp866},
      {"UTF-8 with BOM", bom + utf8, Encoding::cp866},
      {"UTF-8 with BOM, CR LF (Notepad's)", bom + crlf(utf8), Encoding::cp866},
  };
}

class ListEncodings : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::platform = {};
    fake::platform.disk = false;
  }
  void TearDown() override { fake::platform = {}; }

  // The judgement of `bytes` as word.txt, and the line draw `r` gives.
  static std::pair<Encoding, std::string> choose(const std::string& bytes, long r) {
    fake::platform.lists["word.txt"] = fake::regular(bytes);
    chosen = r;
    EXPECT_EQ(words::choose_word([](long) { return chosen; }), words::chosen);
    return {words::list_encoding(), words::zagadka};
  }
  static inline long chosen = 0;
};

TEST_F(ListEncodings, TheShippedListInEveryEncodingIsJudgedSo) {
  for (const Variant& v : shipped_variants()) {
    SCOPED_TRACE(v.name);
    EXPECT_EQ(choose(v.bytes, 1).first, v.judged);
  }
}

// Short lists, and lists where too little is Russian or the pages are mixed:
// what cannot be told is CP866, the game's own.
TEST_F(ListEncodings, ShortAndDoubtfulLists) {
  const std::string kot = in("кот\n", "CP866");
  const struct {
    const char* name;
    std::string bytes;
    Encoding judged;
    std::string word;  // what draw 1 gives
  } cases[] = {
      {"one word, CP866", kot, Encoding::cp866, kot},
      {"one word, CP1251", in("кот\n", "CP1251"), Encoding::cp1251, kot},
      {"one word, KOI8-R", in("кот\n", "KOI8-R"), Encoding::koi8r, kot},
      {"one word, UTF-8", "кот\n", Encoding::cp866, kot},
      {"capitals and Ё, CP1251", in("ЁЖИК\n", "CP1251"), Encoding::cp1251, in("ЁЖИК\n", "CP866")},
      {"capitals and Ё, KOI8-R", in("ЁЖИК\n", "KOI8-R"), Encoding::koi8r, in("ЁЖИК\n", "CP866")},
      {"CP866 of р..я alone, «вл» in CP1251", in("ты\n", "CP866"), Encoding::cp866,
       in("ты\n", "CP866")},
      {"CP1251 signs CP866 lacks become '?'", in("котёнок — №1\n", "CP1251"), Encoding::cp1251,
       in("котёнок ? №1\n", "CP866")},
      {"KOI8-R box drawing CP866 has", in("кот═\n", "KOI8-R"), Encoding::koi8r,
       in("кот═\n", "CP866")},
      {"ASCII alone", "cat\ndog\n", Encoding::cp866, "cat\n"},
      {"two high bytes among ASCII, «ая» in CP1251", "cat\n\xE0\xFF\n", Encoding::cp866, "cat\n"},
      {"CP866 and UTF-8 lines mixed", kot + "собака\n", Encoding::cp866, kot},
      // Past the 0x1A mark nothing is read, so nothing is judged.
      {"CP1251 behind the 0x1A mark", "cat\n\x1a" + in("собака\n", "CP1251"), Encoding::cp866,
       "cat\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose(c.bytes, 1), std::make_pair(c.judged, c.word));
  }
}

// The judgement is made of the first 512 bytes above 0x7F among the first
// 4 KiB of data, however the reads cut it.
TEST_F(ListEncodings, TheJudgementIsTheSameForAnyReadSize) {
  const std::string koi8 = in(shipped(), "KOI8-R");
  // 4 KiB of ASCII ahead: the KOI8-R words behind it are not looked at.
  const std::string late = std::string(words::judged_size - 1, 'a') + "\n" + koi8;
  // Built in place: g++ 12 with LTO takes a temporary's operator+ here for an
  // overflow of its short-string buffer (-Wstringop-overflow, a false alarm).
  const auto ahead_of_koi8 = [&koi8](char letter) {
    std::string list(words::judged_letters, letter);
    list += '\n';
    list += koi8;
    return list;
  };
  for (const std::size_t read_size : {std::size_t{1}, std::size_t{7}, std::size_t{4096},
                                      static_cast<std::size_t>(-1)}) {
    SCOPED_TRACE(read_size);
    fake::platform.read_size = read_size;
    EXPECT_EQ(choose(koi8, 1).first, Encoding::koi8r);
    EXPECT_EQ(choose(late, 1).first, Encoding::cp866);
    // 512 CP866 letters ahead: the KOI8-R words behind them are not looked at.
    EXPECT_EQ(choose(ahead_of_koi8('\xAE'), 1).first,
              Encoding::cp866);
    // As many ASCII bytes count for nothing.
    EXPECT_EQ(choose(ahead_of_koi8('a'), 1).first,
              Encoding::koi8r);
  }
}

// Every encoding of the shipped list draws the CP866 list's word at every
// second: the same lines, counted the same, recoded to the same bytes.
TEST_F(ListEncodings, TheSameWordsAtTheSameSeconds) {
  const std::vector<Variant> variants = shipped_variants();
  std::vector<std::time_t> seconds;
  for (std::time_t s = 0; s < 400; ++s) seconds.push_back(1798765432 + s * 97);
  for (const std::time_t now : seconds) {
    fake::platform.now = now;
    fake::platform.lists["word.txt"] = fake::regular(variants[0].bytes);
    ASSERT_EQ(words::choose_word(), words::chosen);
    const std::string word = words::zagadka;
    for (const Variant& v : variants) {
      fake::platform.lists["word.txt"] = fake::regular(v.bytes);
      ASSERT_EQ(words::choose_word(), words::chosen);
      ASSERT_EQ(words::zagadka, word) << v.name << " at " << now;
    }
  }
}

}  // namespace
