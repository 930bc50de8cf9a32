// The fuzz input is a whole word.txt. Its lines, as words::fgets hands them
// out and as words::choose_word chooses them, must be what the text-mode rules make
// of the bytes; here those rules are written the plain way, over the whole
// text at once, to compare with. The block passes (count_lines, skip_lines) must end
// exactly as the byte reader's loops do, with blocks small enough that lines
// and chunks straddle them; and a chosen UTF-8 line must be recoded as a
// plain decoder written here makes it, a line of a list judged CP1251 or
// KOI8-R as the code page's characters make it. The fast line feed counts must be the
// plain ones.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codepages.h"
#include "cp866.h"
#include "fake_platform.h"
#include "words.h"

namespace {

char folder[] = "/tmp/viselica-fuzz-words-XXXXXX";  // where word.txt is written
std::string word_txt;                                // and its whole name
int home = -1;  // the folder the fuzzer was started in, for its corpus and findings

[[noreturn]] void broken(const char* what) {
  (void)std::fprintf(stderr, "words fuzz: %s\n", what);
  // The finding is written where the fuzzer was started.
  if (home >= 0 && fchdir(home) != 0) std::perror("words fuzz");
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) broken(what);
}

// What fgets(buf, n) returns call after call, and how many calls the game's
// "while (!feof) fgets" loop makes.
struct Lines {
  std::vector<std::string> returned;
  long calls = 0;
};

// The data ends at the first 0x1A; carriage returns are not data.
std::string data_of(std::string_view file) {
  std::string text;
  for (const char c : file.substr(0, file.find('\x1a')))
    if (c != '\r') text += c;
  return text;
}

Lines model(std::string_view file, int n) {
  const std::string text = data_of(file);
  const std::size_t room = static_cast<std::size_t>(n) - 1;
  Lines lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t lf = text.find('\n', at);
    const std::size_t line_end = lf == std::string::npos ? text.size() : lf + 1;
    const std::size_t piece_end = std::min(line_end, at + room);
    lines.returned.push_back(text.substr(at, piece_end - at));
    at = piece_end;
  }
  // End of file is known only once a read has run into it: after a piece that
  // ends in a line feed or fills the buffer, one more call finds nothing. A
  // last piece that stopped at the end itself gets a line feed.
  lines.calls = static_cast<long>(lines.returned.size());
  if (lines.returned.empty() || lines.returned.back().back() == '\n' ||
      lines.returned.back().size() == room)
    ++lines.calls;
  else
    lines.returned.back() += '\n';
  return lines;
}

// The buffer holds `want` and its terminating NUL.
bool holds(const char* buf, const std::string& want) {
  return std::memcmp(buf, want.data(), want.size()) == 0 && buf[want.size()] == '\0';
}

void read_all(std::string_view file, int n) {
  const Lines want = model(file, n);
  // Exactly n bytes on the heap, so that a byte stored past them is caught.
  const auto buf = std::make_unique<char[]>(static_cast<std::size_t>(n));
  words::File fp;
  check(words::fopen(fp, word_txt.c_str()), "cannot open word.txt");
  long calls = 0;
  while (!words::feof(fp)) {
    check(calls < want.calls, "more lines than the text has");
    const char* got = words::fgets(buf.get(), n, fp);
    if (calls < static_cast<long>(want.returned.size())) {
      const std::string& line = want.returned[calls];
      check(got == buf.get(), "a line is missing");
      // So no carriage return and nothing from the first 0x1A on is handed
      // out, and no line is longer than n - 1 bytes.
      check(holds(buf.get(), line), "a line differs from the text");
    } else {
      check(got == nullptr, "a line after the end of the text");
    }
    ++calls;
  }
  check(fp.error == 0, "a read failed");
  words::fclose(fp);
  check(calls == want.calls, "the loop counts another number of lines");
}

// The byte reader's own loops, the passes as the word choice once made them.
long plain_count(words::File& fp, char* s, bool& any) {
  long count = 0;
  any = false;
  while (!words::feof(fp)) {
    ++count;
    if (words::fgets(s, sizeof words::zagadka, fp) != nullptr) any = true;
  }
  return count;
}

void plain_skip(words::File& fp, long reads, char* s) {
  while (reads-- != 0) words::fgets(s, sizeof words::zagadka, fp);
}

constexpr std::size_t line_size = sizeof words::zagadka;

// The buffer starts with leftovers, which a pass may keep. What counts is the
// string: bytes behind its NUL, left by earlier lines, are of no account.
struct Line {
  char s[line_size];
  Line() {
    for (std::size_t k = 0; k + 1 < line_size; ++k) s[k] = static_cast<char>('A' + k % 23);
    s[line_size - 1] = '\0';
  }
  bool operator==(const Line& o) const { return std::strcmp(s, o.s) == 0; }
};

// Where a pass ended: the line left, the end state, and the next reads.
struct End {
  Line line;
  long count = 0;
  bool any = false, eof = false;
  int error = 0;
  Line next[3];
  bool operator==(const End& o) const {
    return line == o.line && count == o.count && any == o.any && eof == o.eof &&
           error == o.error && next[0] == o.next[0] && next[1] == o.next[1] &&
           next[2] == o.next[2];
  }
};

// One pass over word.txt: the counting pass for reads < 0, else that many
// reads of the skip pass; `fast` takes the block passes. The list's buffer is
// shared, so the two readers take turns.
End pass(long reads, bool fast) {
  words::File fp;
  End end;
  check(words::fopen(fp, word_txt.c_str()), "cannot open word.txt");
  if (reads < 0)
    end.count = fast ? words::count_lines(fp, end.line.s, end.any) : plain_count(fp, end.line.s, end.any);
  else if (fast)
    words::skip_lines(fp, reads, end.line.s);
  else
    plain_skip(fp, reads, end.line.s);
  end.eof = fp.eof;
  end.error = fp.error;
  // The byte reader goes on from where the pass stopped.
  for (Line& next : end.next) words::fgets(next.s, sizeof next.s, fp);
  words::fclose(fp);
  return end;
}

// The block passes against the byte reader's loops, reads of `block` bytes.
void passes(std::string_view file, std::size_t block) {
  fake::platform.read_size = block;
  const End counted = pass(-1, false);
  check(pass(-1, true) == counted, "count_lines ends otherwise than the byte reader's loop");
  // Reads up to the count, one past it (a list that got shorter), and some
  // from the size of the input.
  const long count = counted.count;
  const long some = static_cast<long>(file.size() % static_cast<std::size_t>(count + 2));
  for (const long reads : {0L, 1L, 2L, some, count - 1, count, count + 1})
    check(pass(reads, true) == pass(reads, false),
          "skip_lines ends otherwise than the byte reader's loop");
  fake::platform.read_size = words::block_size;
}

// A line as the word choice plays it: strictly valid UTF-8 with a character
// of U+0400..U+04FF becomes CP866; written here the long way round, from the
// sequence length and the ranges each length may give.
std::string played(const std::string& line) {
  const std::string text = line.substr(0, line.find('\0'));
  std::vector<char32_t> chars;
  bool cyrillic = false;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xC0 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xF0 && lead < 0xF8 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return line;
    char32_t cp = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[at + k]);
      if ((b & 0xC0) != 0x80) return line;
      cp = (cp << 6) | (b & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[length] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return line;
    cyrillic = cyrillic || (cp >= 0x400 && cp <= 0x4FF);
    chars.push_back(cp);
    at += length;
  }
  if (!cyrillic) return line;
  std::string out;
  for (std::size_t k = 0; k < chars.size(); ++k) {
    const char32_t cp = chars[k];
    if (k == 0 && cp == 0xFEFF) continue;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    char c = '?';
    for (std::size_t b = 0; b < console::cp866_upper.size(); ++b)
      if (console::cp866_upper[b] == cp) c = static_cast<char>(0x80 + b);
    out += c;
  }
  return out;
}

// A line of a list judged CP1251 or KOI8-R as the word choice plays it: every
// byte above 0x7F the CP866 byte of its character, or '?'.
std::string played(const std::string& line, const std::array<char32_t, 128>& page) {
  std::string out;
  for (const char c : line.substr(0, line.find('\0'))) {
    const auto byte = static_cast<unsigned char>(c);
    char to = byte < 0x80 ? c : '?';
    for (std::size_t b = 0; byte >= 0x80 && b < console::cp866_upper.size(); ++b)
      if (page[byte - 0x80] != 0 && console::cp866_upper[b] == page[byte - 0x80])
        to = static_cast<char>(0x80 + b);
    out += to;
  }
  return out;
}

// The fast line feed counts against the plain ones, from a few starts.
void counts(std::string_view file) {
  const auto* p = reinterpret_cast<const unsigned char*>(file.data());
  for (const std::size_t from : {std::size_t{0}, file.size() % 64, file.size() / 2}) {
    const std::size_t n = file.size() - from;
    check(words::line_feeds_fast(p + from, n) == words::line_feeds_plain(p + from, n),
          "the fast line feed count differs from the plain one");
    check(words::ahead_fast(p + from, n) == words::ahead_plain(p + from, n),
          "the fast chunks ahead differ from the plain ones");
  }
}

long drawn;          // what the draw hands choose_word
long counted = -1;   // what choose_word handed the draw

long fixed_draw(long count) {
  counted = count;
  return drawn;
}

void choose(std::string_view file) {
  const Lines want = model(file, sizeof words::zagadka);
  counted = -1;
  drawn = 0;
  const int result = words::choose_word(fixed_draw);
  if (want.returned.empty()) {
    check(result == words::no_line, "a list without lines gives a word");
    check(counted == -1, "a list without lines is drawn from");
    return;
  }
  check(result == words::chosen, "a list with lines gives no word");
  check(counted == want.calls, "choose_word counts another number of lines");

  // Draw d reads d lines; draw 0 reads none and keeps the counting pass's
  // last line.
  const long last = counted - 1;
  const long middle = static_cast<long>(file.size() % static_cast<std::size_t>(counted));
  for (const long d : {0L, 1L, middle, last}) {
    if (d > last) continue;
    drawn = d;
    check(words::choose_word(fixed_draw) == words::chosen, "a draw gives no word");
    const std::string& line = d == 0 ? want.returned.back() : want.returned[d - 1];
    const words::Encoding judged = words::list_encoding();
    if (judged != words::Encoding::cp866) {
      const auto& page =
          judged == words::Encoding::cp1251 ? console::cp1251_upper : console::koi8r_upper;
      check(std::string(words::zagadka) == played(line, page),
            "the drawn CP1251 or KOI8-R line is recoded otherwise");
      continue;
    }
    const std::string word = played(line);
    if (word == line)
      check(holds(words::zagadka, line), "the drawn line differs from the text");
    else
      check(std::string(words::zagadka) == word, "the drawn UTF-8 line is recoded otherwise");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // word.txt lives in a folder of this process's own.
  home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home < 0 || mkdtemp(folder) == nullptr) broken("no folder for word.txt");
  word_txt = std::string(folder) + "/word.txt";
  (void)std::atexit([] {
    (void)std::remove(word_txt.c_str());
    (void)rmdir(folder);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  std::FILE* f = std::fopen(word_txt.c_str(), "wb");
  check(f != nullptr && std::fwrite(data, 1, size, f) == size && std::fclose(f) == 0,
        "cannot write word.txt");
  counts(file);
  read_all(file, sizeof words::zagadka);
  // A small buffer cuts lines often, across carriage returns and 0x1A alike,
  // and so do small blocks.
  read_all(file, 2 + static_cast<int>(size % 15));
  fake::platform.read_size = 1 + size % 7;
  read_all(file, sizeof words::zagadka);
  fake::platform.read_size = words::block_size;
  // Blocks below a chunk, of a few chunks (so that chunks are cut short at
  // block ends), and the full size.
  passes(file, 1 + size % 13);
  passes(file, 300 + (size * 7) % 900);
  passes(file, words::block_size);
  // choose_word reads word.txt in the current folder; the fuzzer's own files are
  // kept where it was started.
  check(chdir(folder) == 0, "cannot enter the folder of word.txt");
  choose(file);
  fake::platform.read_size = 1 + size % 300;
  choose(file);
  fake::platform.read_size = words::block_size;
  check(fchdir(home) == 0, "cannot go back to the starting folder");
  (void)std::remove(word_txt.c_str());  // a fuzzer killed between inputs leaves no file
  return 0;
}
