// The terminal's clear from compiled terminfo entries that tic writes here:
// what the entry's flags and padding make of it, and which folder's entry
// wins.

#include "terminfo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char ansi[] = "\x1b[H\x1b[2J";

// A folder of entries compiled from terminfo source, and the environment
// that points at it; both undone at the end.
class Terminfo : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/viselica-terminfo-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    root_ = name;
    for (const char* v : {"TERM", "TERMINFO", "TERMINFO_DIRS", "HOME"}) {
      const char* value = std::getenv(v);
      saved_.emplace_back(v, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(v);
    }
    ::setenv("HOME", (root_ / "home").c_str(), 1);
  }

  void TearDown() override {
    for (const auto& [v, value] : saved_) {
      if (value)
        ::setenv(v.c_str(), value->c_str(), 1);
      else
        ::unsetenv(v.c_str());
    }
    fs::remove_all(root_);
  }

  // Compiles `source` into `folder` (under the test's root) with tic; `-x`
  // keeps extended capabilities, so that large numbers take the 32-bit format.
  fs::path compile(const std::string& folder, const std::string& source, bool extended = false) {
    fs::path dir = root_ / folder;
    fs::create_directories(dir);
    const fs::path src = root_ / "entry.ti";
    std::ofstream(src) << source;
    std::vector<std::string> args = {"tic", "-o", dir.string(), src.string()};
    if (extended) args.insert(args.begin() + 1, "-x");
    EXPECT_EQ(run(args), 0) << "tic failed";
    return dir;
  }

  // The exit status of a program run with `args`, its messages to /dev/null.
  static int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string clear_for(const char* term) {
    ::setenv("TERM", term, 1);
    return console::terminfo().clear;
  }

  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(Terminfo, FlagsAndPaddingMakeTheClear) {
  const fs::path dir = compile("db",
                               "vis-plain|plain, clear=\\E[H\\E[J,\n"
                               "vis-pad|padding, clear=\\E[H$<50>\\E[J$<5*/>,\n"
                               "vis-dollars|odd marks, clear=$$A$<x>B$<5x>C$<.5>D$<3.25*>E$,\n"
                               "vis-cut|a mark cut short, clear=AB$<,\n"
                               "vis-gen|generic, gn, cols#80,\n"
                               "vis-genmove|generic that moves, gn, cup=\\E[%i%p1%d;%p2%dH, clear=\\EC,\n"
                               "vis-paper|hardcopy, hc, clear=\\EX,\n"
                               "vis-none|no clear, cols#80,\n"
                               "vis-cancel|cancelled, clear@, use=vis-plain,\n");
  ::setenv("TERMINFO", dir.c_str(), 1);
  const struct {
    const char* term;
    std::string clear;
  } cases[] = {
      {"vis-plain", "\x1b[H\x1b[J"},
      {"vis-pad", "\x1b[H\x1b[J"},          // padding marks left out
      {"vis-dollars", "$$A$<x>B>CDE$"},     // as tputs: only a digit or '.' opens a mark
      {"vis-cut", "AB$<"},                  // no '>': no mark
      {"vis-gen", ansi},                    // says nothing of the terminal
      {"vis-genmove", ""},                  // not really generic: no clear
      {"vis-paper", ""},
      {"vis-none", ""},
      {"vis-cancel", ""},
      {"vis-missing", ansi},
      {"vis/plain", ansi},                  // no file name
      {"..", ansi},
  };
  for (const auto& c : cases) EXPECT_EQ(clear_for(c.term), c.clear) << c.term;
  ::unsetenv("TERM");
  EXPECT_EQ(console::terminfo().clear, ansi);
}

TEST_F(Terminfo, AlternateScreenOnlyWithBothHalves) {
  const fs::path dir = compile("db",
                               "vis-alt|both, clear=\\E[H\\E[J, smcup=\\E[?1049h$<5>, rmcup=\\E[?1049l,\n"
                               "vis-enter|smcup alone, clear=\\E[H\\E[J, smcup=\\E7,\n"
                               "vis-leave|rmcup alone, clear=\\E[H\\E[J, rmcup=\\E8,\n"
                               "vis-paperalt|hardcopy, hc, smcup=\\E7, rmcup=\\E8,\n");
  ::setenv("TERMINFO", dir.c_str(), 1);
  const struct {
    const char* term;
    std::string enter, leave;
  } cases[] = {
      {"vis-alt", "\x1b[?1049h", "\x1b[?1049l"},  // padding left out
      {"vis-enter", "", ""},
      {"vis-leave", "", ""},
      {"vis-paperalt", "", ""},
      {"vis-missing", "", ""},
  };
  for (const auto& c : cases) {
    ::setenv("TERM", c.term, 1);
    const console::Terminfo found = console::terminfo();
    EXPECT_EQ(found.enter, c.enter) << c.term;
    EXPECT_EQ(found.leave, c.leave) << c.term;
  }
}

TEST_F(Terminfo, ExtendedNumberFormatIsRead) {
  // A number above 32767 makes tic write the format with 4-byte numbers.
  const fs::path dir = compile("db", "vis-wide|wide numbers, colors#0x20000, pairs#0x10000, clear=WIDE,\n",
                               true);
  std::ifstream entry(dir / "v" / "vis-wide", std::ios::binary);
  char magic[2] = {};
  entry.read(magic, 2);
  ASSERT_EQ(magic[0], '\x1e');  // 01036, little-endian
  ASSERT_EQ(magic[1], '\x02');
  ::setenv("TERMINFO", dir.c_str(), 1);
  EXPECT_EQ(clear_for("vis-wide"), "WIDE");
}

// macOS's folders are named by the first letter's code (76 for 'v', 58 for
// 'X'); where a folder has both, the letter's is read first.
TEST_F(Terminfo, HexadecimalFoldersAreReadToo) {
  const fs::path dir = compile("db",
                               "vis-hex|hex, clear=HEX, smcup=\\E[?1049h, rmcup=\\E[?1049l,\n"
                               "Xvis|upper case, clear=UPPER,\n");
  fs::rename(dir / "v", dir / "76");
  fs::rename(dir / "X", dir / "58");
  ::setenv("TERMINFO", dir.c_str(), 1);
  EXPECT_EQ(clear_for("Xvis"), "UPPER");
  ::setenv("TERM", "vis-hex", 1);
  const console::Terminfo found = console::terminfo();
  EXPECT_EQ(found.clear, "HEX");
  EXPECT_EQ(found.enter, "\x1b[?1049h");
  EXPECT_EQ(found.leave, "\x1b[?1049l");
  compile("db", "vis-hex|letter, clear=LETTER,\n");
  EXPECT_EQ(clear_for("vis-hex"), "LETTER");
}

TEST_F(Terminfo, FirstFolderWithTheEntryWins) {
  const fs::path one = compile("one", "vis-t|one, clear=ONE,\n");
  const fs::path two = compile("two", "vis-t|two, clear=TWO,\nvis-u|two, clear=U2,\n");
  const fs::path home = compile("home/.terminfo", "vis-t|home, clear=HOME,\nvis-h|home, clear=H,\n");
  ::setenv("TERMINFO_DIRS", ("/nowhere::" + two.string()).c_str(), 1);
  EXPECT_EQ(clear_for("vis-t"), "HOME");  // ~/.terminfo before TERMINFO_DIRS
  EXPECT_EQ(clear_for("vis-u"), "U2");    // past a missing folder and the system's
  ::setenv("TERMINFO", one.c_str(), 1);
  EXPECT_EQ(clear_for("vis-t"), "ONE");   // TERMINFO first
  EXPECT_EQ(clear_for("vis-h"), "H");     // and the others after it
  EXPECT_EQ(clear_for("vt100"), "\x1b[H\x1b[J");  // the system's folders last
}

TEST_F(Terminfo, DamagedEntryIsPassedOver) {
  const fs::path one = compile("one", "vis-d|damaged, clear=DAMAGED,\n");
  const fs::path two = compile("two", "vis-d|whole, clear=WHOLE,\n");
  const fs::path file = one / "v" / "vis-d";
  const auto size = fs::file_size(file);
  ::setenv("TERMINFO", one.c_str(), 1);
  ::setenv("TERMINFO_DIRS", two.c_str(), 1);
  ASSERT_EQ(clear_for("vis-d"), "DAMAGED");
  for (const auto cut : {size - 1, std::uintmax_t{11}, std::uintmax_t{0}}) {
    fs::resize_file(file, cut);  // the string table, then the header, cut short
    EXPECT_EQ(clear_for("vis-d"), "WHOLE") << cut;
  }
  std::ofstream(file, std::ios::binary) << "not an entry at all";
  EXPECT_EQ(clear_for("vis-d"), "WHOLE");
}

}  // namespace
