// Whole games on the fake platform, keys in and bytes out: the game sequence,
// the turn loop, the mask across games, the end screen's keys and the word
// list's failures, each run from the program's start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "fake_platform.h"
#include "list_files.h"
#include "screens.h"

namespace {

using fake::board;
using fake::crlf;
using fake::end_screen;
using fake::to_cp866;
using fake::waiting;
using namespace std::string_literals;

class Games : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::reset();
    fake::platform.disk = false;
  }
  void TearDown() override { fake::reset(); }

  // Plays `keys` on word.txt holding `list` (UTF-8 text as to_cp866() takes it).
  static fake::Outcome play(const std::string& list, const std::string& keys) {
    fake::platform.lists["word.txt"].bytes = to_cp866(list);
    fake::platform.keys = to_cp866(keys);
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

// ---- the tables in tests/games, which the process tests play too ----------

// One entry of a table: its name and its fields in order, values unescaped.
struct Entry {
  std::string name;
  std::vector<std::pair<std::string, std::string>> fields;
};

// A value with \n, \r, \0, \\ and \xNN made the bytes they stand for.
std::string unescaped(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (const char c = value[++i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '0': out += '\0'; break;
      case '\\': out += '\\'; break;
      case 'x':
        out += static_cast<char>(std::stoi(std::string(value.substr(i + 1, 2)), nullptr, 16));
        i += 2;
        break;
      default: ADD_FAILURE() << "an unknown escape \\" << c << " in " << value;
    }
  }
  return out;
}

// The entries of `file`, each begun by a line of the field `first`.
std::vector<Entry> table(const std::string& file, std::string_view first) {
  std::ifstream in(std::string(VISELICA_GAMES_TABLES) + "/" + file);
  std::vector<Entry> entries;
  if (!in) ADD_FAILURE() << "cannot read " << file;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t gap = std::min(line.find(' '), line.size());
    const std::string field = line.substr(0, gap);
    const std::string value = unescaped(line.substr(std::min(line.find_first_not_of(' ', gap), line.size())));
    if (field == first)
      entries.push_back({value, {}});
    else if (entries.empty())
      ADD_FAILURE() << file << ": a field before the first entry: " << line;
    else
      entries.back().fields.emplace_back(field, value);
  }
  return entries;
}

// A value split at `|`.
std::vector<std::string> parts(const std::string& value) {
  std::vector<std::string> out(1);
  for (const char c : value) {
    if (c == '|')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// A value's leading count, and the rest after its space.
std::pair<std::size_t, std::string> count_and_rest(const std::string& value) {
  const std::size_t gap = std::min(value.find(' '), value.size());
  return {std::stoul(value.substr(0, gap)), value.substr(std::min(gap + 1, value.size()))};
}

// Every transcript of transcripts.txt, played from the program's start.
TEST_F(Games, Transcripts) {
  const std::vector<Entry> games = table("transcripts.txt", "game");
  EXPECT_GE(games.size(), 20U);
  for (const Entry& game : games) {
    SCOPED_TRACE(game.name);
    fake::reset();
    fake::platform.disk = false;
    std::string want, says;
    int status = 0;
    long read = -1;
    for (const auto& [field, value] : game.fields) {
      const std::vector<std::string> part = parts(value);
      if (field == "list") {
        fake::platform.lists["word.txt"].bytes = to_cp866(value);
      } else if (field == "keys") {
        fake::platform.keys = to_cp866(value);
      } else if (field == "change") {
        const auto [after, bytes] = count_and_rest(value);
        fake::platform.events.push_back(
            fake::list_event(after, "word.txt", fake::regular(to_cp866(bytes))));
      } else if (field == "board" && part.size() == 1) {
        want += board(value);
      } else if (field == "board" && part.size() == 3) {
        want += board(part[0], std::stoi(part[1]), part[2]);
      } else if (field == "waiting" && part.size() == 2) {
        want += waiting(part[0], std::stoi(part[1]));
      } else if (field == "end") {
        want += end_screen(std::stoi(value));
      } else if (field == "status") {
        status = std::stoi(value);
      } else if (field == "says") {
        says = value;
      } else if (field == "read") {
        read = std::stol(value);
      } else {
        ADD_FAILURE() << "an unknown field: " << field << " " << value;
      }
    }
    const fake::Outcome run = fake::play();
    EXPECT_OUTPUT(run, want);
    EXPECT_EQ(run.status, status);
    if (says.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
    }
    if (read >= 0) {
      EXPECT_EQ(run.keys_read, static_cast<std::size_t>(read));
    }
    EXPECT_EQ(run.restores, 1);
  }
}

// A list saved in UTF-8 plays as its CP866 letters.
TEST_F(Games, Utf8ListsPlayAsTheirCp866Letters) {
  const std::string want = board("***", 10, "а") + board("***", 9, "к") + board("к**", 9, "о") +
                           board("ко*", 9, "т") + board("кот") + end_screen(9);
  for (const std::string& utf8 : {"кот\n"s, "кот\r\n"s, "\xef\xbb\xbfкот\n"s}) {
    SCOPED_TRACE(::testing::PrintToString(utf8));
    fake::platform.lists["word.txt"].bytes = utf8;
    fake::platform.keys = to_cp866("акот3");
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
    fake::platform.lists["word.txt"].bytes = to_cp866(list);
    fake::platform.keys = "a3";
    const fake::Outcome run = fake::play(args);
    EXPECT_OUTPUT(run, board(mask, 10, "a") + board(std::string(53, 'a')) + end_screen(10));
    EXPECT_EQ(run.status, 0);
  }
}

// ---- word lists the game cannot play ---------------------------------------

// Nothing drawn, one line on standard error, status 1: every list of bad_lists.txt.
TEST_F(Games, ListsThatCannotBePlayed) {
  const std::vector<Entry> lists = table("bad_lists.txt", "bad");
  EXPECT_GE(lists.size(), 10U);
  for (const Entry& list : lists) {
    SCOPED_TRACE(list.name);
    fake::reset();
    fake::platform.disk = false;
    std::string says, sample_list;
    bool has_sample_list = false;
    for (const auto& [field, value] : list.fields) {
      if (field == "list") {
        fake::platform.lists["word.txt"] = fake::regular(to_cp866(value));
      } else if (field == "folder") {
        fake::platform.lists["word.txt"] = fake::of_kind(fake::List::folder);
      } else if (field == "fifo") {
        fake::platform.lists["word.txt"] = fake::of_kind(fake::List::fifo);
      } else if (field == "failing") {
        const std::size_t gap = std::min(value.find(' '), value.size());
        const std::string error = value.substr(0, gap);
        const int number = error == "EIO" ? EIO : console::platform::not_regular;
        EXPECT_TRUE(error == "EIO" || error == "would_wait") << error;
        fake::platform.lists["word.txt"] =
            fake::failing(to_cp866(value.substr(std::min(gap + 1, value.size()))), number);
      } else if (field == "sample") {
        fake::platform.sample = value;
      } else if (field == "sample_list") {
        sample_list = to_cp866(value);
        has_sample_list = true;
      } else if (field == "says") {
        says = value;
      } else {
        ADD_FAILURE() << "an unknown field: " << field << " " << value;
      }
    }
    if (has_sample_list) fake::platform.lists[fake::platform.sample] = fake::regular(sample_list);
    if (const std::size_t at = says.find("{sample}"); at != std::string::npos)
      says.replace(at, 8, fake::platform.sample);
    fake::platform.keys = "3";
    const fake::Outcome run = fake::play();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "not one line: " << run.err;
    EXPECT_EQ(run.restores, 1);
  }
}

// A signal that cuts a list's read short, and does not end the game, costs
// the read only: it is made again, in both passes.
TEST_F(Games, AListReadCutShortBySignalIsMadeAgain) {
  fake::List list = fake::regular(to_cp866("кот\n"));
  list.interrupted = true;
  fake::platform.lists["word.txt"] = list;
  fake::platform.keys = to_cp866("кот3");
  const fake::Outcome run = fake::play();
  EXPECT_OUTPUT(run, board("***", 10, "к") + board("к**", 10, "о") + board("ко*", 10, "т") +
                         board("кот") + end_screen(10));
  EXPECT_EQ(run.status, 0);
}

TEST_F(Games, TheSampleStandsInForAMissingWordTxt) {
  fake::platform.sample = "/usr/share/games/viselica/word.txt";
  fake::platform.lists[fake::platform.sample].bytes = to_cp866("да\n");
  fake::platform.keys = to_cp866("да3");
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
                             crlf(to_cp866("к\n")) + clear + crlf(waiting("к**", 10)),
                             crlf(to_cp866("о\n")) + clear + crlf(waiting("ко*", 10)),
                             crlf(to_cp866("т\n")) + clear + crlf(board("кот")) + clear +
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
                                                   crlf(to_cp866("о\n")) + second, second, "\r\n"}));
  EXPECT_EQ(run.status, 1);
}

// A console cleared by calls (no VT sequences): what comes before a clear is
// written before it, and a redraw clears and writes the board again.
TEST_F(Games, AConsoleClearedByCallsGetsItsTextAroundTheClears) {
  fake::platform.screen = fake::terminal();
  fake::platform.screen.clear.clear();
  fake::platform.events = {fake::event(fake::Event::redraw, 1)};
  const fake::Outcome run = play("кот\n", "о");
  const std::string second = crlf(waiting("*о*", 10));
  EXPECT_EQ(writes(run), (std::vector<std::string>{crlf(waiting("***", 10)), crlf(to_cp866("о\n")),
                                                   second, second, "\r\n"}));
  EXPECT_EQ(run.clears, 3);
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
