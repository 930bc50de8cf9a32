// Whole games on the fake platform, keys in and bytes out: the game sequence,
// the turn loop, the mask across games, the end screen's keys and the word
// list's failures, each run from the program's start.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "fake_platform.h"
#include "list_files.h"
#include "screens.h"

namespace {

using fake::board;
using fake::crlf;
using fake::end_screen;
using fake::t;
using fake::waiting;
using namespace std::string_literals;

class Games : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::platform = {};
    fake::platform.disk = false;
  }
  void TearDown() override { fake::platform = {}; }

  // Plays `keys` on word.txt holding `list` (UTF-8 text as t() takes it).
  static fake::Outcome play(const std::string& list, const std::string& keys) {
    fake::platform.lists["word.txt"].bytes = t(list);
    fake::platform.keys = t(keys);
    return fake::play();
  }
};

// Whether a run wrote `want` (as the game's texts, before text mode's CR LF),
// shown with its status and standard error where not: a game that never ran
// tells itself apart from one that lost its output.
::testing::AssertionResult wrote(const fake::Outcome& run, const std::string& want) {
  const std::string difference = fake::first_difference(run.out, crlf(want));
  if (difference.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << difference << "\n  status " << run.status
                                       << ", standard error " << run.err;
}
#define EXPECT_OUTPUT(run, want) EXPECT_TRUE(wrote((run), (want)))

struct Game {
  const char* name;
  std::string list, keys, want;
};

// Every case ends with 3 on its last end screen: status 0.
TEST_F(Games, Transcripts) {
  std::string misses = "абвгдежзий", lost;
  for (int n = 0; n < 10; ++n) lost += board("***", 10 - n, t(misses).substr(n, 1));
  std::string last_attempt;  // nine misses: one attempt left
  for (int n = 0; n < 9; ++n) last_attempt += board("**", 10 - n, t("бвгежзийк").substr(n, 1));
  std::string long_word, half;
  for (int i = 0; i < 30; ++i) long_word += "а";
  half = long_word + std::string(30, '*');
  for (int i = 0; i < 30; ++i) long_word += "б";
  const std::vector<Game> games = {
      {"a won game", "кот\n", "кот3",
       board("***", 10, "к") + board("к**", 10, "о") + board("ко*", 10, "т") + board("кот") +
           end_screen(10)},
      // After a loss, '2' plays a game of 0 attempts: the end screen at once.
      {"a lost game, then two games of no attempts", "кот\n", misses + "223",
       lost + end_screen(0) + end_screen(0) + end_screen(0)},
      {"attempts carry over, and a miss pressed again costs again", "да\n", "xxдда2да1ад3",
       board("**", 10, "x") + board("**", 9, "x") + board("**", 8, "д") + board("д*", 8, "д") +
           board("д*", 8, "а") + board("да") + end_screen(8) + board("**", 8, "д") +
           board("д*", 8, "а") + board("да") + end_screen(8) + board("**", 10, "а") +
           board("*а", 10, "д") + board("да") + end_screen(10)},
      {"case matters", "Кот\n", "кКот3",
       board("***", 10, "к") + board("***", 9, "К") + board("К**", 9, "о") + board("Ко*", 9, "т") +
           board("Кот") + end_screen(9)},
      {"stars in the word count as found", "к*т\n", "*кт3",
       board("***", 10, "*") + board("***", 10, "к") + board("к**", 10, "т") + board("к*т") +
           end_screen(10)},
      {"a word of stars is won at once", "***\n", "3", board("***") + end_screen(10)},
      {"a space is a letter", "а б\n", " аб3",
       board("***", 10, " ") + board("* *", 10, "а") + board("а *", 10, "б") + board("а б") +
           end_screen(10)},
      {"a line feed alone is a word of no letters", "\n", "3", board("") + end_screen(10)},
      {"a NUL byte first is a word of no letters", "\0\xaa\n"s, "3", board("") + end_screen(10)},
      {"control bytes echo unchanged", "да\n", "\x03\x1b\0да3"s,
       board("**", 10, "\x03") + board("**", 9, "\x1b") + board("**", 8, "\0"s) +
           board("**", 7, "д") + board("д*", 7, "а") + board("да") + end_screen(7)},
      {"a last line without a line feed plays its last letter", "кот", "кот3",
       board("***", 10, "к") + board("к**", 10, "о") + board("ко*", 10, "т") + board("кот") +
           end_screen(10)},
      {"a word longer than the old mask plays whole", long_word + "\n", "аб3",
       board(std::string(60, '*'), 10, "а") + board(half, 10, "б") + board(long_word) +
           end_screen(10)},
      {"the line-feed key is a hit on the line's end", "да\n", "\nда3",
       board("**", 10, "\n") + board("**", 10, "д") + board("д*", 10, "а") + board("да") +
           end_screen(10)},
      {"a hit with the last attempt left costs nothing", "да\n", "бвгежзийкда3",
       last_attempt + board("**", 1, "д") + board("д*", 1, "а") + board("да") + end_screen(1)},
  };
  for (const Game& game : games) {
    SCOPED_TRACE(game.name);
    const fake::Outcome run = play(game.list, game.keys);
    EXPECT_OUTPUT(run, game.want);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
  }
}

// An end-screen key other than 1, 2 and 3 ends the program with status 0,
// and the keys behind it stay unread.
TEST_F(Games, OtherEndScreenKeysEndTheProgram) {
  for (const std::string& key : {"4"s, "0"s, "а"s, "\x1b"s, "\r"s, " "s, "\0"s}) {
    SCOPED_TRACE(::testing::PrintToString(key));
    const fake::Outcome run = play("да\n", "да" + key + "1");
    EXPECT_OUTPUT(run, board("**", 10, "д") + board("д*", 10, "а") + board("да") + end_screen(10));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.keys_read, 3U);
  }
}

TEST_F(Games, TheEndOfTheKeysWritesOutWhatWasShownAndEndsWithOne) {
  const fake::Outcome run = play("кот\n", "к");
  EXPECT_OUTPUT(run, board("***", 10, "к") + waiting("к**", 10));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.restores, 1);
}

// What one game leaves for the next: the line-feed key's mask cell, and a
// list changed in between.
TEST_F(Games, ChangedListAndLineFeedKeyCarryIntoTheNextGame) {
  // The line-feed key hits position 2 of "да\n" and stays in that mask cell.
  fake::platform.events = {fake::list_event(3, "word.txt", fake::regular(t("дом\n")))};
  const fake::Outcome run = play("да\n", "\nда1дмо3");
  EXPECT_OUTPUT(run, board("**", 10, "\n") + board("**", 10, "д") + board("д*", 10, "а") +
                         board("да") + end_screen(10) + board("**\n", 10, "д") +
                         board("д*\n", 10, "м") + board("д*м", 10, "о") + board("дом") +
                         end_screen(10));
  EXPECT_EQ(run.status, 0);
}

TEST_F(Games, AGameOfNoAttemptsResetsTheMaskOverItsOwnLine) {
  // The mask reset after the lost game on "да" leaves cell 2, where the
  // line-feed key hit; '2' then plays a game of 0 attempts on "дом", whose
  // reset covers cell 2, and the next game starts with a clean mask.
  const std::string misses = "бвгежзийкл";
  std::string want = board("**", 10, "\n");
  for (int n = 0; n < 10; ++n) want += board("**", 10 - n, t(misses).substr(n, 1));
  want += end_screen(0) + end_screen(0) + board("***", 10, "д") + board("д**", 10, "о") +
          board("до*", 10, "м") + board("дом") + end_screen(10);
  fake::platform.events = {fake::list_event(11, "word.txt", fake::regular(t("дом\n")))};
  const fake::Outcome run = play("да\n", "\n" + misses + "21дом3");
  EXPECT_OUTPUT(run, want);
  EXPECT_EQ(run.status, 0);
}

// A list saved in UTF-8 plays as its CP866 letters.
TEST_F(Games, Utf8ListsPlayAsTheirCp866Letters) {
  const std::string want = board("***", 10, "а") + board("***", 9, "к") + board("к**", 9, "о") +
                           board("ко*", 9, "т") + board("кот") + end_screen(9);
  for (const std::string& utf8 : {"кот\n"s, "кот\r\n"s, "\xef\xbb\xbfкот\n"s}) {
    SCOPED_TRACE(::testing::PrintToString(utf8));
    fake::platform.lists["word.txt"].bytes = utf8;
    fake::platform.keys = t("акот3");
    const fake::Outcome run = fake::play();
    EXPECT_OUTPUT(run, want);
    EXPECT_EQ(run.status, 0);
  }
}

// The draw seeded from the clock: 1798765432 s is 0x6B36FB78, so the seed is
// 0xFB78, whose first generator value 17369 draws 17369 * 100 / 32768 = 53 of
// the count 100. Line k is k letters a, so the mask tells the line drawn.
TEST_F(Games, TheClockSeedsTheDraw) {
  std::string list;
  for (int k = 1; k < 100; ++k) list += std::string(static_cast<std::size_t>(k), 'a') + "\n";
  const std::string mask(53, '*');
  fake::platform.now = 1798765432;
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"x"}}) {
    SCOPED_TRACE(args.size());  // an argument other than --help or --version changes nothing
    fake::platform.lists["word.txt"].bytes = t(list);
    fake::platform.keys = "a3";
    const fake::Outcome run = fake::play(args);
    EXPECT_OUTPUT(run, board(mask, 10, "a") + board(std::string(53, 'a')) + end_screen(10));
    EXPECT_EQ(run.status, 0);
  }
}

// ---- word lists the game cannot play ---------------------------------------

struct BadList {
  const char* name;
  std::map<std::string, fake::List> lists;
  std::string sample, message;
};

// Nothing drawn, one line on standard error, status 1.
TEST_F(Games, ListsThatCannotBePlayed) {
  const std::string sample = "/usr/share/games/viselica/word.txt";
  const fake::List folder = fake::of_kind(fake::List::folder);
  const fake::List fifo = fake::of_kind(fake::List::fifo);
  const std::vector<BadList> lists = {
      {"none, and the sample's place unknown", {}, "",
       "viselica: no word list: no word.txt in the current folder, and the sample list installed "
       "with the game cannot be found, since where the game lies is unknown"},
      {"neither word.txt nor the sample", {}, sample,
       "viselica: no word list: neither word.txt in the current folder nor " + sample},
      {"empty", {{"word.txt", {}}}, "", "viselica: word.txt holds no word"},
      {"0x1A first", {{"word.txt", fake::regular(t("\x1aкот\n"))}}, "",
       "viselica: word.txt holds no word"},
      {"carriage returns alone", {{"word.txt", fake::regular("\r\r")}}, "",
       "viselica: word.txt holds no word"},
      {"a folder", {{"word.txt", folder}}, "", "a folder, not a file"},
      {"a FIFO", {{"word.txt", fifo}}, "", "not an ordinary file"},
      {"a read that fails", {{"word.txt", fake::failing("кот\n", EIO)}}, "",
       "input/output error"},
      // As /proc/kmsg answers a read with nothing logged: refused as a FIFO is.
      {"a read that would wait", {{"word.txt", fake::failing("кот\n", console::platform::not_regular)}},
       "", "not an ordinary file"},
      {"a sample that holds no word", {{sample, fake::regular("\x1a\r\n")}}, sample,
       "viselica: " + sample + " holds no word"},
      // The sample stands in only for a word.txt that does not exist.
      {"a folder beside the sample", {{"word.txt", folder}, {sample, fake::regular("да\n")}}, sample,
       "a folder, not a file"},
  };
  for (const BadList& list : lists) {
    SCOPED_TRACE(list.name);
    fake::platform.lists = list.lists;
    fake::platform.sample = list.sample;
    fake::platform.keys = "3";
    const fake::Outcome run = fake::play();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(list.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
    EXPECT_EQ(run.restores, 1);
  }
}

// A signal that cuts a list's read short, and does not end the game, costs
// the read only: it is made again, in both passes.
TEST_F(Games, AListReadCutShortBySignalIsMadeAgain) {
  fake::List list = fake::regular(t("кот\n"));
  list.interrupted = true;
  fake::platform.lists["word.txt"] = list;
  fake::platform.keys = t("кот3");
  const fake::Outcome run = fake::play();
  EXPECT_OUTPUT(run, board("***", 10, "к") + board("к**", 10, "о") + board("ко*", 10, "т") +
                         board("кот") + end_screen(10));
  EXPECT_EQ(run.status, 0);
}

TEST_F(Games, TheSampleStandsInForAMissingWordTxt) {
  fake::platform.sample = "/usr/share/games/viselica/word.txt";
  fake::platform.lists[fake::platform.sample].bytes = t("да\n");
  fake::platform.keys = t("да3");
  const fake::Outcome run = fake::play();
  EXPECT_OUTPUT(run, board("**", 10, "д") + board("д*", 10, "а") + board("да") + end_screen(10));
  EXPECT_EQ(run.status, 0);
}

// A list gone or turned into a FIFO by a later game: that game fails, after
// the first one's screens.
TEST_F(Games, AListThatFailsAtALaterGame) {
  const std::string first =
      board("**", 10, "д") + board("д*", 10, "а") + board("да") + end_screen(10);
  for (const auto& [name, event, message] :
       {std::tuple{"removed", fake::no_list_event(2, "word.txt"), "no word.txt in the current folder"},
        std::tuple{"a FIFO", fake::list_event(2, "word.txt", fake::of_kind(fake::List::fifo)),
                   "word.txt: not an ordinary file"}}) {
    SCOPED_TRACE(name);
    fake::platform.events = {event};
    const fake::Outcome run = play("да\n", "да1");
    EXPECT_OUTPUT(run, first);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
  }
}

// ---- how output goes out, and how a run ends ------------------------------

// Output to a file or a pipe goes in 512-byte blocks, and the rest at the end.
TEST_F(Games, OutputElsewhereGoesInBlocks) {
  const fake::Outcome run = play("кот\n", "абвгдежзий2223");
  ASSERT_GT(run.out.size(), 3 * 512U);
  EXPECT_EQ(run.writes.size(), (run.out.size() + 511) / 512);
  for (std::size_t i = 0; i + 1 < run.writes.size(); ++i) EXPECT_EQ(run.writes[i], 512U) << i;
  EXPECT_EQ(run.clears, 14);  // ten boards and four end screens, on the terminal if any
}

// The writes of a run, each as its bytes.
std::vector<std::string> writes(const fake::Outcome& run) {
  std::vector<std::string> got;
  for (std::size_t at = 0; const std::size_t size : run.writes) {
    got.push_back(run.out.substr(at, size));
    at += size;
  }
  return got;
}

// On a terminal each screen goes out whole in one write at its key wait,
// after its clear; the won board goes with the end screen that follows at
// once, and the end gives the shell's prompt a line of its own.
TEST_F(Games, OnATerminalAScreenGoesOutInOneWrite) {
  fake::platform.screen = fake::terminal();
  const std::string clear = fake::clear;
  const fake::Outcome run = play("кот\n", "кот3");
  EXPECT_EQ(writes(run), (std::vector<std::string>{
                             clear + crlf(waiting("***", 10)),
                             crlf(t("к\n")) + clear + crlf(waiting("к**", 10)),
                             crlf(t("о\n")) + clear + crlf(waiting("ко*", 10)),
                             crlf(t("т\n")) + clear + crlf(board("кот")) + clear +
                                 crlf(end_screen(10)),
                             "\r\n"}));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.clears, 0);
}

// A spoilt screen (after a stop, a resize) gets its board again, whole; the
// redraw costs no attempt.
TEST_F(Games, ASpoiltScreenIsDrawnAgain) {
  fake::platform.screen = fake::terminal();
  fake::platform.events = {fake::event(fake::Event::redraw, 1)};
  const std::string clear = fake::clear;
  const fake::Outcome run = play("кот\n", "о");
  const std::string second = clear + crlf(waiting("*о*", 10));
  EXPECT_EQ(writes(run), (std::vector<std::string>{clear + crlf(waiting("***", 10)),
                                                   crlf(t("о\n")) + second, second, "\r\n"}));
  EXPECT_EQ(run.status, 1);
}

// Output that fills up: the game plays on to its end, says so in one line,
// and ends with status 1 instead of 0.
TEST_F(Games, OutputThatFillsUp) {
  fake::platform.output_room = 600;
  const fake::Outcome run = play("кот\n", "кот3");
  const std::string want =
      crlf(board("***", 10, "к") + board("к**", 10, "о") + board("ко*", 10, "т") + board("кот") +
           end_screen(10));
  EXPECT_EQ(run.out, want.substr(0, 512));  // the first block; the second did not fit
  EXPECT_EQ(run.keys_read, 4U);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "viselica: cannot write the output: no space left on the device\n");
}

// Signals, a hangup and the quit key as they come: at a key wait, or during
// the word choice, which asks after every block of the list.
TEST_F(Games, WhatEndsTheProgramFromOutside) {
  const std::string first = board("***", 10, "к") + waiting("к**", 10);
  const std::string won = board("***", 10, "к") + board("к**", 10, "о") + board("ко*", 10, "т") +
                          board("кот") + end_screen(10);
  struct Ending {
    const char* name;
    fake::Event event;
    int status;
    std::string out;
  };
  // A signal that ends the program writes out what is held for a file.
  const std::vector<Ending> endings = {
      {"SIGTERM at the key wait", fake::event(fake::Event::signal, 1, SIGTERM), -SIGTERM, first},
      {"SIGINT at the key wait", fake::event(fake::Event::signal, 1, SIGINT), -SIGINT, first},
      {"a hangup at the key wait", fake::event(fake::Event::hangup, 1), 1, first},
      {"the quit key at the key wait", fake::event(fake::Event::quit, 1), 1, first},
      {"SIGTERM at the end screen", fake::event(fake::Event::signal, 3, SIGTERM), -SIGTERM, won},
      {"SIGTERM in the next word choice", fake::event(fake::Event::signal, 4, SIGTERM), -SIGTERM,
       won},
      {"a hangup in the next word choice", fake::event(fake::Event::hangup, 4), 1, won},
      {"SIGTERM in the first word choice", fake::event(fake::Event::signal, 0, SIGTERM), -SIGTERM, ""},
  };
  for (const Ending& ending : endings) {
    SCOPED_TRACE(ending.name);
    fake::platform.events = {ending.event};
    fake::platform.read_size = 2;  // the word choice asks after each 2 bytes
    const fake::Outcome run = play("кот\n", "кот1кот3");
    EXPECT_TRUE(run.reported);
    EXPECT_OUTPUT(run, ending.out);
    EXPECT_EQ(run.status, ending.status);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.restores, 1);
  }
}

}  // namespace
