// The fuzz input is a whole word.txt. Its lines, as words::fgets hands them
// out and as words::vybor chooses them, must be what the text-mode rules make
// of the bytes; here those rules are written the plain way, over the whole
// text at once, to compare with.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

long drawn;          // what the draw hands vybor
long counted = -1;   // what vybor handed the draw

long fixed_draw(long count) {
  counted = count;
  return drawn;
}

void choose(std::string_view file) {
  const Lines want = model(file, sizeof words::zagadka);
  counted = -1;
  drawn = 0;
  const int result = words::vybor(fixed_draw);
  if (want.returned.empty()) {
    check(result == words::pusto, "a list without lines gives a word");
    check(counted == -1, "a list without lines is drawn from");
    return;
  }
  check(result == words::gotovo, "a list with lines gives no word");
  check(counted == want.calls, "vybor counts another number of lines");

  // Draw d reads d lines; draw 0 reads none and keeps the counting pass's
  // last line.
  const long last = counted - 1;
  const long middle = static_cast<long>(file.size() % static_cast<std::size_t>(counted));
  for (const long d : {0L, 1L, middle, last}) {
    if (d > last) continue;
    drawn = d;
    check(words::vybor(fixed_draw) == words::gotovo, "a draw gives no word");
    const std::string& line = d == 0 ? want.returned.back() : want.returned[d - 1];
    check(holds(words::zagadka, line), "the drawn line differs from the text");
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
  read_all(file, sizeof words::zagadka);
  // A small buffer cuts lines often, across carriage returns and 0x1A alike.
  read_all(file, 2 + static_cast<int>(size % 15));
  // vybor reads word.txt in the current folder; the fuzzer's own files are
  // kept where it was started.
  check(chdir(folder) == 0, "cannot enter the folder of word.txt");
  choose(file);
  check(fchdir(home) == 0, "cannot go back to the starting folder");
  (void)std::remove(word_txt.c_str());  // a fuzzer killed between inputs leaves no file
  return 0;
}
