// The terminal's clear and alternate screen, read from its compiled terminfo
// entry (term(5)) where ncurses looks for it. The entry is checked whole, as
// ncurses checks it, but only the few fields these depend on are kept:
// loading the whole description would leave its buffers written for the rest
// of the game, for three short strings.
//   entry   the fields of one compiled entry
//   search  the folders, in ncurses' order, the clear and the alternate screen
#include "terminfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "posix.h"

namespace console {
namespace {

// ---- entry ----------------------------------------------------------------------

// Capabilities by their place in term(5)'s fixed order.
constexpr int generic_type = 6, hard_copy = 7;                          // booleans
constexpr int clear_screen = 5, cursor_address = 10, cursor_down = 11,
              cursor_home = 12, enter_ca_mode = 28, exit_ca_mode = 40;  // strings
constexpr int read_strings = exit_ca_mode + 1;                          // those kept

// What ncurses reads of an entry: no more of the file than this, and no more
// of the names than the other. An entry in the legacy format (16-bit
// numbers) may have no more than 4096 bytes of string offsets, one in the
// extended format no more than 32768.
constexpr long max_entry = 32769, max_names = 512;
constexpr long max_legacy = 4096, max_extended = 32768;
constexpr long known_strings = 414;  // ncurses' own count of standard strings

struct Entry {
  bool found = false;
  bool generic = false, hardcopy = false;
  std::array<std::string, read_strings> strings;  // the strings up to exit_ca_mode
  std::array<bool, read_strings> has{};           // which of them the entry has
};

unsigned le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
long signed16(const unsigned char* p) { return static_cast<short>(le16(p)); }

// An entry's file, read from its start as ncurses reads it: a part that is
// not there whole makes the entry garbled, but for the names and the pad
// bytes, which may be short.
struct File {
  int fd;
  long limit;  // the bytes ncurses takes of the file
  long at = 0;

  // Up to `size` bytes into `data` (nullptr: passed over); how many there were.
  long read(void* data, long size) {
    const long n = std::max(0L, std::min(size, limit - at));
    if (data != nullptr && n > 0 &&
        ::pread(fd, data, static_cast<std::size_t>(n), at) != static_cast<ssize_t>(n))
      return -1;
    at += n;
    return n;
  }
  bool whole(void* data, long size) { return read(data, size) == size; }
  // The pad byte after a part of odd size.
  void even(long size) {
    if (size % 2 != 0) (void)read(nullptr, 1);
  }
};

// The NUL-terminated string at `at` of a string table of `size` bytes at
// `table`; false when it has no NUL inside the table.
bool string_at(const File& file, long table, long size, long at, std::string& out) {
  char chunk[128];
  while (at < size) {
    const long n = std::min<long>(sizeof chunk, size - at);
    if (::pread(file.fd, chunk, static_cast<std::size_t>(n), table + at) != n) return false;
    if (const void* nul = std::memchr(chunk, '\0', static_cast<std::size_t>(n))) {
      out.append(chunk, static_cast<std::size_t>(static_cast<const char*>(nul) - chunk));
      return true;
    }
    out.append(chunk, static_cast<std::size_t>(n));
    at += n;
  }
  return false;
}

// Whether each of `count` offsets at `offsets` into a table of `size` bytes
// (of which `table` holds what is there) is sound, as ncurses converts them:
// -1, -2 or one past the end stand for no string, any other outside the
// table is corrupt. The strings' bytes and NULs add up in `base` up to the
// first corrupt one, where ncurses stops. `names`: the extended
// capabilities' names, each of which must be a string that is not empty,
// or ncurses may use a name it has not got.
bool offsets_sound(const unsigned char* offsets, long count, std::string_view table, long size,
                   bool names, long& base) {
  for (long i = 0; i < count; ++i) {
    const long at = signed16(offsets + 2 * i);
    if (at == -1 || at == -2 || at > size) {
      if (names) return false;
      continue;
    }
    if (at < 0 || at >= size) return false;
    // A string without its NUL is absent. Only what the table holds is
    // looked at, though ncurses may look past the names' table's end.
    const std::size_t nul = static_cast<std::size_t>(at) < table.size()
                                ? table.find('\0', static_cast<std::size_t>(at))
                                : std::string_view::npos;
    if (nul == std::string_view::npos) {
      if (names) return false;
      continue;
    }
    if (names && nul == static_cast<std::size_t>(at)) return false;  // an empty name
    if (!names) base += static_cast<long>(nul) - at + 1;
  }
  return true;
}

// Whether the extended part after the legacy one (extended capabilities'
// counts, flags, numbers, offsets, table and names) is as ncurses wants it;
// an entry without one is whole too. `max` is the format's limit. The
// counts and the parts' presence are ncurses' own checks; the names' is
// stricter, since ncurses may crash on a damaged name instead of refusing.
bool extended_part_whole(File& file, long number_size, long max) {
  unsigned char head[10];
  if (!file.whole(head, sizeof head)) return true;  // no extended part
  long count[5];
  bool any = false;
  for (int i = 0; i < 5; ++i) {
    count[i] = signed16(head + std::ptrdiff_t{2} * i);
    any = any || count[i] > 0;
  }
  if (!any) return true;  // nothing but zeros or padding: no extended part
  const long bools = count[0], numbers = count[1], strings = count[2], usage = count[3],
             limit = count[4];
  const long need = bools + numbers + strings;  // a name for each
  if (need >= max / 2 || usage >= max || limit >= max || bools < 0 || numbers < 0 ||
      strings < 0 || usage < 0 || limit < 0)
    return false;
  if (bools != 0 && !file.whole(nullptr, bools)) return false;
  file.even(bools);
  if (numbers != 0 && !file.whole(nullptr, numbers * number_size)) return false;
  if (strings + need >= max / 2) return false;
  std::string offsets(static_cast<std::size_t>(2 * (strings + need)), '\0');
  if (!offsets.empty() && !file.whole(offsets.data(), 2 * (strings + need))) return false;
  std::string table(static_cast<std::size_t>(limit), '\0');
  if (limit != 0 && !file.whole(table.data(), limit)) return false;
  const auto* at = reinterpret_cast<const unsigned char*>(offsets.data());
  long base = 0;  // where the names begin in the table
  (void)offsets_sound(at, strings, table, limit, false, base);  // ncurses only warns
  if (need == 0) return true;
  if (strings >= max / 2) return false;
  const std::string_view names =
      std::string_view(table).substr(std::min<std::size_t>(static_cast<std::size_t>(base), table.size()));
  return offsets_sound(at + 2 * strings, need, names, limit, true, base);
}

// The entry in the file at `path`, read as ncurses reads it: a header of six
// little-endian shorts, the names, the booleans (padded to an even offset),
// the numbers (2 bytes each, 4 in the extended format), the string offsets,
// the string table, and the extended capabilities after them. An entry
// ncurses takes for garbled gives nothing.
Entry read_entry(const std::string& path) {
  Entry entry;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return entry;
  struct stat st {};
  File file{fd, ::fstat(fd, &st) == 0 ? std::min<long>(st.st_size, max_entry) : 0};
  entry.found = [&] {
    unsigned char head[12];
    if (!file.whole(head, sizeof head)) return false;
    const unsigned magic = le16(head);
    if (magic != 0432 && magic != 01036) return false;
    const long number_size = magic == 01036 ? 4 : 2;
    const long max = magic == 01036 ? max_extended : max_legacy;
    const long names = signed16(head + 2), bools = signed16(head + 4),
               numbers = signed16(head + 6), strings = signed16(head + 8),
               table_size = signed16(head + 10);
    if (names < 0 || bools < 0 || numbers < 0 || strings < 0 || table_size < 0 ||
        strings > known_strings || strings * 2 >= max)
      return false;
    (void)file.read(nullptr, std::min(names, max_names));  // may be short
    unsigned char flags[8] = {};
    if (!file.whole(flags, std::min<long>(bools, 8)) ||
        !file.whole(nullptr, bools - std::min<long>(bools, 8)))
      return false;
    file.even(names + bools);
    if (!file.whole(nullptr, numbers * number_size)) return false;
    std::string offsets(static_cast<std::size_t>(strings * 2), '\0');
    long table = 0;
    if (strings != 0) {
      if (!file.whole(offsets.data(), strings * 2)) return false;
      table = file.at;
      if (!file.whole(nullptr, table_size)) return false;
    }
    if (!extended_part_whole((file.even(table_size), file), number_size, max)) return false;
    // A flag is set only by the value 1, as tigetflag tells it.
    entry.generic = flags[generic_type] == 1;
    entry.hardcopy = flags[hard_copy] == 1;
    for (long i = 0; i < std::min<long>(strings, read_strings); ++i) {
      const long at = signed16(reinterpret_cast<const unsigned char*>(offsets.data()) + i * 2);
      // -1 absent, -2 cancelled; any other offset outside the table (its
      // end itself included, which ncurses calls corrupt but passes over) is
      // absent, and so is a string without its NUL inside the table.
      if (at < 0 || at >= table_size) continue;
      entry.has[i] = string_at(file, table, table_size, at, entry.strings[i]);
      if (!entry.has[i]) entry.strings[i].clear();
    }
    return true;
  }();
  (void)::close(fd);
  return entry;
}

// The capability string with its padding marks ($<5>, $<20*/>) left out, as
// tputs writes it at no line speed: no padding bytes, and no delay that a
// terminal emulator needs.
std::string without_padding(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '$') {
      out += s[i++];
      continue;
    }
    ++i;
    if (i >= s.size() || s[i] != '<') {
      out += '$';
      if (i < s.size()) out += s[i++];
      continue;
    }
    ++i;
    const bool mark = i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) != 0 || s[i] == '.') &&
                      s.find('>', i) != std::string_view::npos;
    if (!mark) {
      out += "$<";
      continue;
    }
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) != 0) ++i;
    if (i < s.size() && s[i] == '.') ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) != 0) ++i;
    while (i < s.size() && (s[i] == '*' || s[i] == '/')) ++i;
    if (i < s.size()) ++i;  // the closing '>', or whatever stands in its place
  }
  return out;
}

// ---- search ---------------------------------------------------------------------

// The environment, unless the program runs with another user's rights.
const char* variable(const char* name) {
  if (::getuid() != ::geteuid() || ::getgid() != ::getegid()) return nullptr;
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The entry for `name` in the folder `dir`: under its first letter, as
// ncurses lays out Linux's and the BSDs' folders, or else under that
// letter's code in two hexadecimal digits (78/xterm-256color), as it does
// where file names ignore case: macOS's.
Entry in_folder(const std::string& dir, const std::string& name) {
  Entry entry = read_entry(dir + '/' + name[0] + '/' + name);
  if (entry.found) return entry;
  static constexpr char hex[] = "0123456789abcdef";
  const auto letter = static_cast<unsigned char>(name[0]);
  return read_entry(dir + '/' + hex[letter >> 4] + hex[letter & 0xf] + '/' + name);
}

// The first entry for `name`: in TERMINFO, ~/.terminfo, the folders of
// TERMINFO_DIRS (an empty one is the system's own), then the system's.
Entry find_entry(const std::string& name) {
#if VISELICA_LINUX
  // Debian's ncurses, and most Linux systems'.
  static constexpr char system_dir[] = "/etc/terminfo";
  static constexpr const char* system_dirs[] = {"/etc/terminfo", "/lib/terminfo",
                                                "/usr/share/terminfo"};
#else
  // macOS's own (hexadecimal folders), ncurses installed by Homebrew (Apple
  // silicon, then Intel), by the ports of FreeBSD and OpenBSD, by NetBSD's
  // pkgsrc. The BSDs' own databases are hashed, and read by none of this.
  static constexpr char system_dir[] = "/usr/share/terminfo";
  static constexpr const char* system_dirs[] = {
      "/usr/share/terminfo", "/opt/homebrew/opt/ncurses/share/terminfo",
      "/usr/local/opt/ncurses/share/terminfo", "/usr/local/share/terminfo",
      "/usr/pkg/share/terminfo", "/etc/terminfo", "/lib/terminfo"};
#endif
  Entry entry;
  if (const char* dir = variable("TERMINFO")) {
    if ((entry = in_folder(dir, name)).found) return entry;
  }
  if (const char* home = variable("HOME")) {
    if ((entry = in_folder(std::string(home) + "/.terminfo", name)).found) return entry;
  }
  if (const char* dirs = variable("TERMINFO_DIRS")) {
    for (std::string_view rest = dirs;;) {
      const std::size_t colon = rest.find(':');
      const std::string_view dir = rest.substr(0, colon);
      if ((entry = in_folder(dir.empty() ? system_dir : std::string(dir), name)).found) return entry;
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const char* dir : system_dirs) {
    if ((entry = in_folder(dir, name)).found) return entry;
  }
  return entry;
}

}  // namespace

Terminfo terminfo() {
  static constexpr char ansi[] = "\x1b[H\x1b[2J";
  Terminfo found;
  const char* const term = std::getenv("TERM");
  found.clear = ansi;
  if (term == nullptr || *term == '\0') return found;
  const std::string name = term;
  // Names that are no file of a folder are no terminal's.
  if (name.size() > max_names || name == "." || name == ".." ||
      name.find_first_of("/:") != std::string::npos)
    return found;
  Entry entry = find_entry(name);
  if (!entry.found) return found;
  if (entry.generic) {
    // A generic entry (such as "unknown") says nothing of the terminal, unless
    // it can move the cursor and clear all the same.
    const bool moves = entry.has[cursor_address] || (entry.has[cursor_down] && entry.has[cursor_home]);
    if (moves && entry.has[clear_screen]) found.clear.clear();
    return found;
  }
  found.clear.clear();
  if (entry.hardcopy) return found;  // paper
  if (entry.has[clear_screen]) found.clear = without_padding(entry.strings[clear_screen]);
  // One without the other would leave the terminal on a screen not its own.
  if (entry.has[enter_ca_mode] && entry.has[exit_ca_mode]) {
    found.enter = without_padding(entry.strings[enter_ca_mode]);
    found.leave = without_padding(entry.strings[exit_ca_mode]);
  }
  return found;
}

}  // namespace console
