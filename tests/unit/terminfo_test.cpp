// The terminal's clear from compiled terminfo entries that tic writes here:
// what the entry's flags and padding make of it, which folder's entry wins,
// and, over entries damaged on purpose, agreement with ncurses' own reading.

#include "terminfo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr char ansi[] = "\x1b[H\x1b[2J";

// The exit status of a program run with `args`, its messages to /dev/null;
// -1 when it did not exit (a crash). `out`: its standard output.
int run(std::vector<std::string> args, std::string* out = nullptr,
               const std::vector<std::string>& env = {}) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipe_ends[2] = {-1, -1};
  if (out != nullptr && ::pipe(pipe_ends) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(out != nullptr ? pipe_ends[1] : null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  if (out != nullptr) {
    ::close(pipe_ends[1]);
    out->clear();
    char chunk[4096];
    ssize_t n = 0;
    while ((n = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0)
      out->append(chunk, static_cast<std::size_t>(n));
    ::close(pipe_ends[0]);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

// ---- agreement with ncurses -------------------------------------------------------

// A capability's value as infocmp prints it (\E, ^X, \072 and the like) in bytes.
std::string from_infocmp(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '^' && i + 1 < v.size()) {
      ++i;
      out += v[i] == '?' ? '\x7f' : static_cast<char>(v[i] & 0x1f);
    } else if (v[i] == '\\' && i + 1 < v.size()) {
      const char c = v[++i];
      if (c >= '0' && c <= '7') {
        int n = 0;
        std::size_t k = 0;
        for (; k < 3 && i + k < v.size() && v[i + k] >= '0' && v[i + k] <= '7'; ++k)
          n = n * 8 + (v[i + k] - '0');
        i += k - 1;
        out += static_cast<char>(n == 0 ? 0x80 : n);  // \0 stands for the byte 0x80
        continue;
      }
      static const std::map<char, char> named = {
          {'E', '\x1b'}, {'e', '\x1b'}, {'n', '\n'}, {'l', '\n'}, {'r', '\r'}, {'t', '\t'},
          {'b', '\b'},   {'f', '\f'},   {'s', ' '},   {'a', '\a'}};
      const auto found = named.find(c);
      out += found != named.end() ? found->second : c;  // \^ \\ \, \: as themselves
    } else {
      out += v[i];
    }
  }
  return out;
}

// ncurses' reading of the entry `name` in the test's TERMINFO: what the game
// would have from it, worked out as console::terminfo() works it out from
// the same capabilities. infocmp tells whether ncurses takes the entry at all
// (a crash counts as refused) and gives its strings; tput says which flags
// are set (only the value 1 sets one) and how a string with padding goes out.
console::Terminfo ncurses_reading(const std::string& name, const std::string& dir) {
  console::Terminfo want;
  want.clear = ansi;
  std::string listing;
  if (run({"infocmp", "-1", "-x", "-A", dir, name}, &listing) != 0) return want;
  std::map<std::string, std::string> strings;
  bool shown_gn = false, shown_hc = false;
  std::size_t line_start = 0;
  for (std::size_t nl; (nl = listing.find('\n', line_start)) != std::string::npos; line_start = nl + 1) {
    std::string_view line(listing.data() + line_start, nl - line_start);
    if (line.empty() || line[0] != '\t' || line.back() != ',') continue;
    line = line.substr(1, line.size() - 2);
    if (const std::size_t eq = line.find('='); eq != std::string_view::npos)
      strings[std::string(line.substr(0, eq))] = from_infocmp(line.substr(eq + 1));
    shown_gn = shown_gn || line == "gn";
    shown_hc = shown_hc || line == "hc";
  }
  const std::string terminfo = "TERMINFO=" + dir;
  const auto tput = [&](const char* cap, std::string* out = nullptr) {
    return run({"tput", "-x", "-T", name, cap}, out, {terminfo});
  };
  // tput refuses a generic terminal it cannot drive (3): its flag is set.
  const bool generic = shown_gn && tput("gn") != 1;
  const bool hardcopy = shown_hc && tput("hc") == 0;
  const auto has = [&](const char* cap) { return strings.count(cap) != 0; };
  const auto value = [&](const char* cap) {
    std::string out = strings[cap];
    if (out.find("$<") != std::string::npos) (void)tput(cap, &out);  // as tputs writes it
    return out;
  };
  if (generic) {
    if ((has("cup") || (has("cud1") && has("home"))) && has("clear")) want.clear.clear();
    return want;
  }
  want.clear = hardcopy || !has("clear") ? "" : value("clear");
  if (!hardcopy && has("smcup") && has("rmcup")) {
    want.enter = value("smcup");
    want.leave = value("rmcup");
  }
  return want;
}

// Entries as tic writes them, damaged in every part of them: each byte of
// the header set to 0, 0xFF and one bit changed; the clear's and the
// alternate screen's offsets at, before and past the string table's end, and
// negative; the extended part's header likewise; the file cut short; and
// bytes changed at random places. Wherever ncurses takes the entry, the
// game has what it has; where ncurses refuses it, the game uses nothing of it.
TEST_F(Terminfo, ReadsDamagedEntriesAsNcursesDoes) {
  const fs::path sources = root_ / "sources";
  fs::create_directories(sources);
  std::vector<std::string> names;
  for (const char* system : {"xterm", "screen", "linux", "vt100", "tmux-256color"}) {
    const std::string src = (sources / system).string();
    if (run({"sh", "-c", std::string("infocmp -1 -x ") + system + " > '" + src + "'"}) == 0 &&
        run({"tic", "-x", "-o", (root_ / "base").string(), src}) == 0)
      names.push_back(system);
  }
  ASSERT_GE(names.size(), 2U) << "no entries of the system's to start from";
  compile("base",
          "vis-wide|wide numbers and extended strings, colors#0x20000, clear=\\E[H\\E[J$<5>,\n"
          "\tsmcup=\\E[?1049h, rmcup=\\E[?1049l, XT, Ms=\\E]52;%p1%s;%p2%s\\007, kxIN=\\E[I,\n",
          true);
  names.push_back("vis-wide");

  const fs::path damaged_dir = root_ / "damaged";
  fs::create_directories(damaged_dir / "v");
  ::setenv("TERMINFO", damaged_dir.c_str(), 1);
  ::setenv("TERM", "vis-d", 1);
  std::mt19937 random(22);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same damage every run
  int compared = 0, refused = 0;
  for (const std::string& name : names) {
    std::ifstream in(root_ / "base" / name.substr(0, 1) / name, std::ios::binary);
    const std::string entry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(entry.size(), 12U) << name;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(entry[i]); };
    const auto field = [&](std::size_t i) { return static_cast<long>(at(2 * i) | (at(2 * i + 1) << 8)); };
    const bool wide = field(0) == 01036;
    const long names_size = field(1), bools = field(2), numbers = field(3), strings = field(4),
               table = field(5);
    const long offsets_at = 12 + names_size + bools + (names_size + bools) % 2 + numbers * (wide ? 4 : 2);
    const long extended_at = offsets_at + strings * 2 + table + table % 2;

    std::vector<std::string> variants;
    const auto with = [&](std::initializer_list<std::pair<long, unsigned>> bytes) {
      std::string v = entry;
      for (const auto& [i, b] : bytes)
        if (i >= 0 && static_cast<std::size_t>(i) < v.size()) v[static_cast<std::size_t>(i)] = static_cast<char>(b);
      variants.push_back(v);
    };
    for (long i = 0; i < 12; ++i)
      for (const unsigned b : {0x00U, 0xFFU, at(static_cast<std::size_t>(i)) ^ 0x01U, at(static_cast<std::size_t>(i)) ^ 0x80U})
        with({{i, b}});
    for (const long index : {5L, 28L, 40L})
      for (const long offset : {table, table - 1, table + 1, 0x8000L, 0xFFFDL})
        with({{offsets_at + 2 * index, static_cast<unsigned>(offset & 0xFF)},
              {offsets_at + 2 * index + 1, static_cast<unsigned>(offset >> 8)}});
    for (long i = extended_at; i < extended_at + 10 && static_cast<std::size_t>(i) < entry.size(); ++i)
      for (const unsigned b : {0x00U, 0xFFU, at(static_cast<std::size_t>(i)) ^ 0x01U}) with({{i, b}});
    for (std::size_t k = 1; k <= 16; ++k) variants.push_back(entry.substr(0, entry.size() * k / 17));
    for (int k = 0; k < 60; ++k) {
      std::uniform_int_distribution<long> place(0, static_cast<long>(entry.size()) - 1);
      std::uniform_int_distribution<unsigned> byte(0, 255);
      if (k % 2 == 0)
        with({{place(random), byte(random)}});
      else
        with({{place(random), byte(random)}, {place(random), byte(random)}, {place(random), byte(random)}});
    }

    for (std::size_t k = 0; k < variants.size(); ++k) {
      std::ofstream(damaged_dir / "v" / "vis-d", std::ios::binary | std::ios::trunc) << variants[k];
      const console::Terminfo want = ncurses_reading("vis-d", damaged_dir.string());
      const console::Terminfo got = console::terminfo();
      // Where ncurses would take an entry whose extended names are damaged,
      // the game may refuse it: ncurses may crash on such a name.
      const bool refused_here = got.clear == ansi && got.enter.empty() && got.leave.empty() &&
                                (want.clear != ansi || !want.enter.empty());
      if (refused_here) {
        ++refused;
        continue;
      }
      ++compared;
      EXPECT_EQ(got.clear, want.clear) << name << " variant " << k;
      EXPECT_EQ(got.enter, want.enter) << name << " variant " << k;
      EXPECT_EQ(got.leave, want.leave) << name << " variant " << k;
    }
  }
  // Refusing is the exception, kept for damage ncurses itself does not survive.
  EXPECT_LT(refused * 10, compared) << refused << " refused, " << compared << " compared";
}

// Entries at the edges the damage above does not reach, each judged by
// ncurses' answer with no refusal excused: every one keeps its alternate
// screen there. A flag byte of 2 (xterm's gn: only 1 sets a flag), and a
// header of exactly the 414 standard strings ncurses knows, the extra ones
// absent.
TEST_F(Terminfo, EdgesOfTheFormatReadAsNcursesDoes) {
  const fs::path base = root_ / "base";
  const fs::path src = root_ / "xterm.ti";
  ASSERT_EQ(run({"sh", "-c", "infocmp -1 -x xterm > '" + src.string() + "'"}), 0);
  ASSERT_EQ(run({"tic", "-x", "-o", base.string(), src.string()}), 0);
  std::ifstream in(base / "x" / "xterm", std::ios::binary);
  const std::string xterm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(xterm.size(), 12U);
  const auto field = [](const std::string& e, std::size_t i) {
    return static_cast<long>(static_cast<unsigned char>(e[2 * i]) |
                             (static_cast<unsigned char>(e[2 * i + 1]) << 8));
  };
  const auto set_field = [](std::string& e, std::size_t at, long value) {
    e[at] = static_cast<char>(value & 0xFF);
    e[at + 1] = static_cast<char>((value >> 8) & 0xFF);
  };
  const bool wide = field(xterm, 0) == 01036;
  const long names_size = field(xterm, 1), bools = field(xterm, 2), numbers = field(xterm, 3),
             strings = field(xterm, 4);
  const long offsets_at = 12 + names_size + bools + (names_size + bools) % 2 + numbers * (wide ? 4 : 2);
  ASSERT_GT(bools, 6) << "gn is the seventh flag";
  ASSERT_LE(strings, 414);

  std::string flag_two = xterm;
  flag_two[static_cast<std::size_t>(12 + names_size + 6)] = 2;  // gn

  // The offsets grow to 414, the added ones absent (0xFFFF); an even number
  // of bytes, so that the extended part stays aligned.
  std::string all_414 = xterm;
  all_414.insert(static_cast<std::size_t>(offsets_at + strings * 2),
                 static_cast<std::size_t>(414 - strings) * 2, '\xff');
  set_field(all_414, 8, 414);

  const fs::path dir = root_ / "edges";
  fs::create_directories(dir / "v");
  ::setenv("TERMINFO", dir.c_str(), 1);
  ::setenv("TERM", "vis-e", 1);
  for (const auto& [name, entry] : {std::pair{"gn set to 2", flag_two}, std::pair{"414 strings", all_414}}) {
    SCOPED_TRACE(name);
    std::ofstream(dir / "v" / "vis-e", std::ios::binary | std::ios::trunc) << entry;
    const console::Terminfo want = ncurses_reading("vis-e", dir.string());
    ASSERT_FALSE(want.enter.empty()) << "ncurses does not take the entry here";
    const console::Terminfo got = console::terminfo();
    EXPECT_EQ(got.clear, want.clear);
    EXPECT_EQ(got.enter, want.enter);
    EXPECT_EQ(got.leave, want.leave);
  }
}

}  // namespace
