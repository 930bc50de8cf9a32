// The terminal's clear and alternate screen, read from its compiled terminfo
// entry (term(5)) where ncurses looks for it. Only the few fields these depend
// on are read: loading the whole description would leave its buffers written
// for the rest of the game, for three short strings.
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
// of the names than the other.
constexpr long max_entry = 32768, max_names = 512;

struct Entry {
  bool found = false;
  bool generic = false, hardcopy = false;
  std::array<std::string, read_strings> strings;  // the strings up to exit_ca_mode
  std::array<bool, read_strings> has{};           // which of them the entry has
};

unsigned le16(const unsigned char* p) { return p[0] | (p[1] << 8); }

// An entry's file, of which ncurses reads no more than max_entry bytes.
struct File {
  int fd;
  long limit;
};

// `size` bytes at `offset`, all within the limit.
bool read_at(const File& file, void* data, long size, long offset) {
  if (offset < 0 || size < 0 || offset + size > file.limit) return false;
  return size == 0 || ::pread(file.fd, data, static_cast<std::size_t>(size), offset) == size;
}

// The NUL-terminated string at `at` of a string table of `size` bytes at
// `table`; false when it has no NUL inside the table.
bool string_at(const File& file, long table, long size, long at, std::string& out) {
  char chunk[128];
  while (at < size) {
    const long n = std::min<long>(sizeof chunk, size - at);
    if (!read_at(file, chunk, n, table + at)) return false;
    if (const void* nul = std::memchr(chunk, '\0', static_cast<std::size_t>(n))) {
      out.append(chunk, static_cast<std::size_t>(static_cast<const char*>(nul) - chunk));
      return true;
    }
    out.append(chunk, static_cast<std::size_t>(n));
    at += n;
  }
  return false;
}

// The entry in the file at `path`, read as ncurses reads it: a header of six
// little-endian shorts, the names, the booleans (padded to an even offset),
// the numbers (2 bytes each, 4 in the extended format), the string offsets,
// the string table.
Entry read_entry(const std::string& path) {
  Entry entry;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return entry;
  struct stat st {};
  const File file{fd, ::fstat(fd, &st) == 0 ? std::min<long>(st.st_size, max_entry) : 0};
  unsigned char head[12];
  if (read_at(file, head, sizeof head, 0)) {
    const unsigned magic = le16(head);
    const auto field = [&](std::ptrdiff_t i) {
      return static_cast<long>(static_cast<short>(le16(head + 2 * i)));
    };
    const long names = field(1), bools = field(2), numbers = field(3), strings = field(4),
               table_size = field(5);
    const long number_size = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
    if (number_size != 0 && names >= 0 && bools >= 0 && numbers >= 0 && strings >= 0 &&
        table_size >= 0 && strings * 2 < max_entry) {
      const long bools_at = 12 + std::min(names, max_names);
      const long numbers_at = bools_at + bools + (names + bools) % 2;
      const long offsets_at = numbers_at + numbers * number_size;
      const long table_at = offsets_at + strings * 2;
      unsigned char flags[8] = {};
      std::string offsets(static_cast<std::size_t>(strings * 2), '\0');
      // Every part must be there, the string table too when there are strings.
      bool whole = read_at(file, flags, std::min<long>(bools, 8), bools_at) &&
                   read_at(file, offsets.data(), strings * 2, offsets_at) &&
                   read_at(file, nullptr, 0, strings == 0 ? offsets_at : table_at + table_size);
      for (long i = 0; whole && i < strings; ++i) {
        const unsigned at = le16(reinterpret_cast<const unsigned char*>(offsets.data()) + i * 2);
        // 0xFFFF absent, 0xFFFE cancelled, past the table absent; an offset
        // that is the table's end makes the entry corrupt.
        if (at >= 0xFFFE || at > static_cast<unsigned long>(table_size)) continue;
        if (at == static_cast<unsigned long>(table_size)) whole = false;
        if (whole && i < read_strings) entry.has[i] = string_at(file, table_at, table_size, at, entry.strings[i]);
      }
      entry.found = whole;
      entry.generic = flags[generic_type] != 0;
      entry.hardcopy = flags[hard_copy] != 0;
    }
  }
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
