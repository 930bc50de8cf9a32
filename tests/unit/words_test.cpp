// The word choice over word.txt files written for each case, on the fake
// platform: its reads cut the list into small blocks, its clock stands still.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "words.h"

// g++ 12 at -O3 sees an overlap that cannot be in libstdc++'s "w" + std::string (GCC bug 105329).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh folder of its own, where word.txt is written.
class WordList : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("words_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fake::reset();
    fs::current_path(home_);
    fs::remove_all(dir_);
  }
  static void write(const std::string& bytes) {
    std::ofstream("word.txt", std::ios::binary) << bytes;
  }

 private:
  fs::path home_, dir_;
};

// The draw handed to the word choice: records the count, returns `chosen`.
long counted = 0;
long chosen = 0;
long fixed_draw(long count) {
  counted = count;
  return chosen;
}

// Plays the word choice with draw `r` and returns the line it leaves.
std::string choose(long r) {
  chosen = r;
  EXPECT_EQ(words::choose_word(fixed_draw), words::chosen);
  return words::zagadka;
}

struct Case {
  const char* name;
  std::string file;
  long count;
  std::vector<std::string> by_draw;  // what draws 0, 1, 2 ... give
};

const std::string a511(511, 'a');
const std::string a520 = std::string(520, 'b');

const std::vector<Case> cases = {
    {"two lines", "ab\ncd\n", 3, {"cd\n", "ab\n", "cd\n"}},
    {"last line without line feed, completed", "ab\ncd", 2, {"cd\n", "ab\n"}},
    {"CR LF line ends", "ab\r\ncd\r\n", 3, {"cd\n", "ab\n", "cd\n"}},
    {"CR inside a line", "a\rb\nc\r\rd\n", 3, {"cd\n", "ab\n", "cd\n"}},
    {"0x1A behind the last line", "ab\ncd\n\x1a" "ef\n", 3, {"cd\n", "ab\n", "cd\n"}},
    {"0x1A between the lines", "ab\n\x1a" "cd\n", 2, {"ab\n", "ab\n"}},
    {"0x1A inside a line ends it", "ab\x1a" "cd\n", 1, {"ab\n"}},
    {"one line", "ab\n", 2, {"ab\n", "ab\n"}},
    {"a line feed alone", "\n", 2, {"\n", "\n"}},
    {"blank last line", "ab\n\n", 3, {"\n", "ab\n", "\n"}},
    {"520 characters read in two pieces", a520 + "\n", 3,
     {std::string(9, 'b') + "\n", std::string(511, 'b'), std::string(9, 'b') + "\n"}},
    {"511 characters then the line feed alone", a511 + "\n", 3, {"\n", a511, "\n"}},
    {"510 characters at the end completed", std::string(510, 'c'), 1,
     {std::string(510, 'c') + "\n"}},
    {"NUL inside a line ends the word", std::string("ab\0cd\n", 6), 2, {"ab", "ab"}},
    {"CP866 bytes kept", "\xaa\xae\xe2\n", 2, {"\xaa\xae\xe2\n", "\xaa\xae\xe2\n"}},
    // 512 bytes as they stand, 511 once the carriage return is dropped: one piece.
    {"510 characters, CR, LF", std::string(510, 'd') + "\r\n", 2,
     {std::string(510, 'd') + "\n", std::string(510, 'd') + "\n"}},
    {"lines about a chunk long among short ones",
     "x\n" + std::string(300, 'e') + "\ny\n" + std::string(255, 'f') + "\n", 5,
     {std::string(255, 'f') + "\n", "x\n", std::string(300, 'e') + "\n", "y\n",
      std::string(255, 'f') + "\n"}},
};

// The list is read in blocks; small ones cut lines, chunks and CR LF pairs.
using Blocks = WordList;

TEST_F(Blocks, CountAndEveryDraw) {
  for (const std::size_t block : {words::block_size, std::size_t{1}, std::size_t{3},
                                  std::size_t{256}, std::size_t{300}}) {
    fake::platform.read_size = block;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
      write(c.file);
      ASSERT_EQ(c.by_draw.size(), static_cast<std::size_t>(c.count));
      for (long r = 0; r < c.count; ++r) {
        EXPECT_EQ(choose(r), c.by_draw[static_cast<std::size_t>(r)]) << "draw " << r;
        EXPECT_EQ(counted, c.count);
      }
    }
  }
}

TEST_F(WordList, DrawZeroOfAnEndedListKeepsTheCountingPassLine) {
  write("ab\ncd\n");
  choose(1);
  write("xy\n");
  EXPECT_EQ(choose(0), "xy\n");  // the change shows at the next choice
}

TEST_F(WordList, ListsWithNoLineAreReported) {
  for (const std::string& file : {std::string(), std::string("\x1a" "ab\n"), std::string("\r\r\r")}) {
    write(file);
    chosen = 0;
    EXPECT_EQ(words::choose_word(fixed_draw), words::no_line) << testing::PrintToString(file);
  }
  EXPECT_NE(words::failure_message(words::no_line, true).find("word.txt"), std::string::npos);
}

TEST_F(WordList, UnreadableListsReportTheirErrno) {
  EXPECT_EQ(words::choose_word(fixed_draw), words::no_sample);  // none, and no sample known
  fs::create_directory("word.txt");
  EXPECT_EQ(words::choose_word(fixed_draw), EISDIR);
  for (const int e : {ENOENT, EISDIR, EACCES, ENOSPC}) {
    const std::string line = words::failure_message(e, true);
    EXPECT_NE(line.find("word.txt"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
  EXPECT_NE(words::failure_message(ENOENT, true).find("нет такого файла"), std::string::npos);
}

TEST_F(WordList, MoreThan32767LinesAllCountedAndDrawable) {
  std::string file;
  for (int n = 1; n <= 40000; ++n) file += "w" + std::to_string(n) + "\n";
  write(file);
  EXPECT_EQ(choose(39999), "w39999\n");
  EXPECT_EQ(counted, 40001);
  EXPECT_EQ(choose(32768), "w32768\n");
}

// The file changed by the draw, between the two passes of one game.
long shorten(long) {
  std::ofstream("word.txt", std::ios::binary) << "x\ny\n";
  return 4;
}
long empty(long) {
  std::ofstream("word.txt", std::ios::binary).flush();
  return 3;
}
long remove_list(long) {
  fs::remove("word.txt");
  return 2;
}

TEST_F(WordList, ListChangedBetweenThePasses) {
  struct Change {
    const char* name;
    long (*draw)(long);
    int result;
    const char* word;  // zagadka after the skip pass
  };
  const Change changes[] = {
      // The skip pass reads what is left and stops at its end: the new last line.
      {"shortened", shorten, words::chosen, "y\n"},
      // It reads nothing: the counting pass's last line stays.
      {"emptied", empty, words::chosen, "d\n"},
      {"removed", remove_list, ENOENT, nullptr},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    write("a\nb\nc\nd\n");
    EXPECT_EQ(words::choose_word(c.draw), c.result);
    if (c.word != nullptr) {
      EXPECT_STREQ(words::zagadka, c.word);
    }
  }
}

// ---- UTF-8 lists ------------------------------------------------------------

// A line as UTF-8 bytes, and as CP866 bytes.
std::string u8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

TEST_F(WordList, Utf8LinesPlayAsCp866) {
  const std::string kot = "\xaa\xae\xe2\n";  // кот in CP866
  struct Utf8Case {
    const char* name;
    std::string line;
    std::string word;
  };
  const Utf8Case lines[] = {
      {"UTF-8", u8(u8"кот\n"), kot},
      {"capitals, Ё and ё", u8(u8"ЁЖ ёж\n"), "\xf0\x86 \xf1\xa6\n"},
      {"byte order mark dropped", u8(u8"\uFEFFкот\n"), kot},
      {"byte order mark inside is a character CP866 lacks", u8(u8"к\uFEFFт\n"), "\xaa?\xe2\n"},
      {"characters CP866 lacks", u8(u8"Ґанок €\n"), "?\xa0\xad\xae\xaa ?\n"},
      {"box drawing and signs CP866 has", u8(u8"к╬№\n"), "\xaa\xce\xfc\n"},
      {"a last line without line feed, completed", u8(u8"кот"), kot},
      {"CP866 stays", "\xaf\xf1\xe1\n", "\xaf\xf1\xe1\n"},
      {"UTF-8 without Cyrillic stays", u8(u8"café\n"), u8(u8"café\n")},
      {"byte order mark on a line without Cyrillic stays", u8(u8"\uFEFFcat\n"),
       u8(u8"\uFEFFcat\n")},
      {"overlong form stays", "\xd0\xba\xc0\xaf\n", "\xd0\xba\xc0\xaf\n"},
      {"surrogate stays", "\xd0\xba\xed\xa0\x80\n", "\xd0\xba\xed\xa0\x80\n"},
      {"beyond U+10FFFF stays", "\xd0\xba\xf4\x90\x80\x80\n", "\xd0\xba\xf4\x90\x80\x80\n"},
      {"cut short stays", "\xd0\xba\xd0\n", "\xd0\xba\xd0\n"},
      {"NUL ends the word, the rest is not judged", std::string("\xd0\xba\0\xff\n", 5), "\xaa"},
  };
  for (const Utf8Case& c : lines) {
    SCOPED_TRACE(c.name);
    write(c.line);
    EXPECT_EQ(choose(0), c.word);  // the counting pass's line
    if (counted > 1) {
      EXPECT_EQ(choose(1), c.word);  // the skip pass's
    }
  }
}

TEST_F(WordList, MixedListCountsBytesAndRecodesOnlyUtf8Lines) {
  write(u8(u8"кот\n") + "\xaf\xf1\xe1\n" + "cat\n" + u8(u8"\uFEFFёж\n"));
  EXPECT_EQ(choose(1), "\xaa\xae\xe2\n");
  EXPECT_EQ(counted, 5);
  EXPECT_EQ(choose(2), "\xaf\xf1\xe1\n");
  EXPECT_EQ(choose(3), "cat\n");
  EXPECT_EQ(choose(4), "\xf1\xa6\n");
}

TEST_F(WordList, EachPieceOfALongUtf8LineIsJudgedOnItsOwn) {
  std::string ya;  // я, 2 bytes each
  for (int k = 0; k < 300; ++k) ya += u8(u8"я");
  // 511 bytes end inside the 256th я: neither piece is valid UTF-8.
  write(ya + "\n");
  EXPECT_EQ(choose(1), ya.substr(0, 511));
  EXPECT_EQ(choose(2), ya.substr(511) + "\n");
  // One byte ahead the cut falls between two я: both pieces are recoded.
  write("a" + ya + "\n");
  EXPECT_EQ(choose(1), "a" + std::string(255, '\xef'));
  EXPECT_EQ(choose(2), std::string(45, '\xef') + "\n");
}

// ---- the draw ---------------------------------------------------------------

// The clock stopped at 1798765432 s, 0x6B36FB78: bit 15 set, seed 0xFB78,
// whose first generator value is 17369.
class StoppedClock : public WordList {
 protected:
  void SetUp() override {
    WordList::SetUp();
    fake::platform.now = 1798765432;
  }
  static void lines(int n) {
    std::string file;
    for (int k = 1; k <= n; ++k) file += "w" + std::to_string(k) + "\n";
    write(file);
  }
};

TEST_F(StoppedClock, RealDrawSeedsFromTheLow16Bits) {
  // 99 lines count 100: 17369 * 100 / 32768 = 53.
  lines(99);
  ASSERT_EQ(words::choose_word(), words::chosen);
  EXPECT_STREQ(words::zagadka, "w53\n");
}

TEST_F(StoppedClock, DrawAtTheEdgeOfOneGeneratorValue) {
  // 32,766 lines count 32,767, the most one value draws: 17369 * 32767 / 32768.
  lines(32766);
  ASSERT_EQ(words::choose_word(), words::chosen);
  EXPECT_STREQ(words::zagadka, "w17368\n");
  // 32,767 lines count 32,768: two values, 17369 and 32121, make 30 bits;
  // (17369 * 2^15 + 32121) * 32768 / 2^30 = 17369.
  lines(32767);
  ASSERT_EQ(words::choose_word(), words::chosen);
  EXPECT_STREQ(words::zagadka, "w17369\n");
}

long seeded_draw(long count) {
  words::srand(4321);
  return words::random(count);
}

TEST_F(WordList, SameSeedSameLine) {
  std::string file;
  for (int n = 0; n < 500; ++n) file += "line" + std::to_string(n) + "\n";
  write(file);
  ASSERT_EQ(words::choose_word(seeded_draw), words::chosen);
  const std::string first = words::zagadka;
  ASSERT_EQ(words::choose_word(seeded_draw), words::chosen);
  EXPECT_EQ(words::zagadka, first);
}

// ---- which list is played: word.txt, or the sample when there is none ------

// A sample list in the test's folder, under a folder of its own.
class SampleList : public WordList {
 protected:
  void SetUp() override {
    WordList::SetUp();
    fs::create_directory("share");
    sample_ = fs::absolute("share/word.txt").string();
    fake::platform.sample = sample_;
  }
  void write_sample(const std::string& bytes) const {
    std::ofstream(sample_, std::ios::binary) << bytes;
  }
  std::string sample_;
};

TEST_F(SampleList, PlayedOnlyWhenWordTxtDoesNotExist) {
  write_sample("s1\ns2\n");
  EXPECT_EQ(choose(2), "s2\n");
  EXPECT_EQ(counted, 3);
  write("w1\n");
  EXPECT_EQ(choose(1), "w1\n");
  EXPECT_EQ(counted, 2);
}

TEST_F(SampleList, FailuresOfWordTxtOtherThanMissingAreReportedAsTheirOwn) {
  write_sample("s1\n");
  struct Bad {
    const char* name;
    void (*make)();
    int result;
  };
  const Bad bad[] = {
      {"empty", [] { write(""); }, words::no_line},
      {"a directory", [] { fs::create_directory("word.txt"); }, EISDIR},
      {"a FIFO", [] { ASSERT_EQ(::mkfifo("word.txt", 0600), 0); }, words::not_a_file},
      {"a link to /dev/zero", [] { fs::create_symlink("/dev/zero", "word.txt"); },
       words::not_a_file},
  };
  for (const Bad& c : bad) {
    SCOPED_TRACE(c.name);
    fs::remove_all("word.txt");
    c.make();
    EXPECT_EQ(words::choose_word(fixed_draw), c.result);
    const std::string line = words::failure_message(c.result, true);
    EXPECT_NE(line.find("word.txt"), std::string::npos) << line;
    EXPECT_EQ(line.find(sample_), std::string::npos) << line;
  }
  EXPECT_NE(words::failure_message(words::not_a_file, true).find("это не обычный файл"), std::string::npos);
}

TEST_F(SampleList, NeitherListNamesBothPlaces) {
  EXPECT_EQ(words::choose_word(fixed_draw), words::no_list);
  const std::string line = words::failure_message(words::no_list, true);
  EXPECT_NE(line.find("word.txt"), std::string::npos) << line;
  EXPECT_NE(line.find(sample_), std::string::npos) << line;
  EXPECT_EQ(line.find('\n'), std::string::npos) << line;

  // No sample known: word.txt is named, and why the sample was not looked for.
  fake::platform.sample.clear();
  EXPECT_EQ(words::choose_word(fixed_draw), words::no_sample);
  const std::string unknown = words::failure_message(words::no_sample, true);
  EXPECT_NE(unknown.find("word.txt"), std::string::npos) << unknown;
  EXPECT_NE(unknown.find("где лежит сама игра"), std::string::npos) << unknown;
}

// Started from its own folder, the game looks for one file: it names it once.
TEST_F(SampleList, TheSampleInTheCurrentFolderIsNamedOnce) {
  fake::platform.sample = fs::absolute("word.txt").string();
  EXPECT_EQ(words::choose_word(fixed_draw), words::no_list);
  for (const bool russian : {true, false}) {
    const std::string line = words::failure_message(words::no_list, russian);
    EXPECT_NE(line.find(fake::platform.sample), std::string::npos) << line;
    EXPECT_EQ(line.find("word.txt"), line.rfind("word.txt")) << line;
  }
}

TEST_F(SampleList, FailingSampleIsReportedByItsPath) {
  for (const int want : {words::no_line, EISDIR}) {
    fs::remove_all(sample_);
    if (want == EISDIR)
      fs::create_directory(sample_);
    else
      write_sample("\x1a");
    EXPECT_EQ(words::choose_word(fixed_draw), want);
    const std::string line = words::failure_message(want, true);
    EXPECT_NE(line.find(sample_), std::string::npos) << line;
  }
}

// The draw runs between the two passes; this one puts a word.txt there.
long make_word_txt(long) {
  std::ofstream("word.txt", std::ios::binary) << "w1\n";
  return 1;
}

TEST_F(SampleList, SkipPassReadsTheListTheCountCameFrom) {
  write_sample("s1\ns2\n");
  ASSERT_EQ(words::choose_word(make_word_txt), words::chosen);
  EXPECT_STREQ(words::zagadka, "s1\n");

  // Counted from word.txt, gone before the skip pass: reported, not filled from the sample.
  EXPECT_EQ(words::choose_word(remove_list), ENOENT);
  const std::string line = words::failure_message(ENOENT, true);
  EXPECT_NE(line.find("word.txt"), std::string::npos) << line;
  EXPECT_EQ(line.find(sample_), std::string::npos) << line;
}

}  // namespace
