#include "words.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>

#include "clock.h"
#include "cp866.h"
#include "list_files.h"
#include "platform.h"

namespace words {

namespace platform = console::platform;

char zagadka[512];

// ---- the generator ----------------------------------------------------------

namespace {
std::uint32_t state = 1;
}

void srand(std::uint16_t seed) { state = seed; }

int rand() {
  state = state * 1103515245U + 12345U;
  return static_cast<int>((state >> 16) & 0x7FFF);
}

void randomize() {
  const std::time_t now = platform::time();
  srand(static_cast<std::uint16_t>(now & 0xFFFF));
}

long random(long n) {
  if (n <= 32767) return draw(rand(), n);
  const auto v = (static_cast<std::uint64_t>(rand()) << 15) | static_cast<std::uint64_t>(rand());
  const auto r = static_cast<long>((v * static_cast<std::uint64_t>(n)) >> 30);
  return r < n ? r : n - 1;
}

// ---- text-mode reading ------------------------------------------------------

namespace {

// The one block buffer. Only what reads have filled is ever written, so a short
// list costs a page of it and the longest list no more than the whole block.
alignas(64) unsigned char block[block_size];

// Makes bytes of the data current once the block is used up: false at the end
// of the data (physical, or the 0x1A mark), which then sets the flag.
bool fill(File& fp) {
  if (fp.pos < fp.end) return true;
  if (fp.eof) return false;
  if (fp.marked) {
    fp.eof = true;
    return false;
  }
  fp.pos = fp.end = 0;
  long n = 0;
  while ((n = platform::read_list(fp.fd, block, sizeof block)) < 0 && errno == EINTR) {
    if (platform::interruption() != 0) {
      fp.error = stopped;
      fp.eof = true;
      return false;
    }
  }
  if (n <= 0) {
    if (n < 0) fp.error = errno != 0 ? errno : EIO;
    fp.eof = true;
    return false;
  }
  if (platform::interruption() != 0) {
    fp.error = stopped;
    fp.eof = true;
    return false;
  }
  const auto got = static_cast<std::size_t>(n);
  const void* const mark = std::memchr(block, 0x1A, got);
  fp.marked = mark != nullptr;
  fp.end = fp.marked ? static_cast<std::size_t>(static_cast<const unsigned char*>(mark) - block)
                     : got;
  if (fp.tally != nullptr) fp.tally->take(block, fp.end);
  if (fp.end == 0) {
    fp.eof = true;
    return false;
  }
  return true;
}

// The next byte of the data, or -1 at its end.
int next_byte(File& fp) { return fill(fp) ? block[fp.pos++] : -1; }

}  // namespace

bool fopen(File& fp, const char* name) {
  fp = File{};
  fp.fd = platform::open_list(name);
  return fp.fd >= 0;
}

char* fgets(char* s, int n, File& fp) {
  int stored = 0;
  while (stored < n - 1) {
    const int c = next_byte(fp);
    if (c < 0) break;
    if (c == '\r') continue;
    s[stored++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (stored == 0) return nullptr;
  if (fp.eof && s[stored - 1] != '\n' && stored < n - 1) s[stored++] = '\n';
  s[stored] = '\0';
  return s;
}

bool feof(const File& fp) { return fp.eof; }

void fclose(File& fp) {
  if (fp.fd >= 0) platform::close_list(fp.fd);
  fp.fd = -1;
}

// ---- the passes, on whole blocks --------------------------------------------

namespace {

// The whole lines ahead in the block, up to `limit` of them, as that many
// fgets(s, 512) calls read them, each stopping at its line feed: the last is
// left in s. How many; 0 where the next read is the byte reader's (a long
// line, a line that runs on into the next block, the end of the data).
long whole_lines(File& fp, long limit, char* s) {
  if (limit <= 0 || !fill(fp)) return 0;
  const unsigned char* const from = block + fp.pos;
  const auto size = static_cast<std::size_t>(fp.end - fp.pos);
  const unsigned char* c = from;
  long n = 0;
  if (static_cast<std::size_t>(limit) >= size) {
    // Every line ahead is wanted (each has a byte at least): the counting
    // pass, and the skip pass's blocks before its line's.
    const Ahead ahead = ahead_fast(from, size);
    c += ahead.bytes;
    n = static_cast<long>(ahead.lines);
  } else {
    // Chunk by chunk, as ahead_fast takes them, up to the chunk where the
    // last line wanted ends, then byte by byte to its line feed: the rest of
    // the block is not looked at.
    for (;;) {
      const std::size_t part = std::min(chunk_size, static_cast<std::size_t>(from + size - c));
      const auto k = static_cast<long>(line_feeds_fast(c, part));
      if (k == 0) break;  // a long line, or the block's end: the byte reader's
      if (k >= limit - n) {
        while (n < limit) n += static_cast<long>(*c++ == '\n');
        break;
      }
      n += k;
      c += part;
    }
  }
  if (n == 0) return 0;
  // The n-th line feed is the last one before c, and its line begins after
  // the one before it, or at the start.
  const unsigned char* last = c - 1;
  while (*last != '\n') --last;
  const unsigned char* line = last;
  while (line > from && line[-1] != '\n') --line;
  char* out = s;
  for (const unsigned char* p = line; p <= last; ++p)
    if (*p != '\r') *out++ = static_cast<char>(*p);
  *out = '\0';
  fp.pos = static_cast<std::size_t>(last + 1 - block);
  return n;
}

}  // namespace

long count_lines(File& fp, char* s, bool& any) {
  long count = 0;
  any = false;
  while (!feof(fp)) {
    if (const long n = whole_lines(fp, std::numeric_limits<long>::max(), s); n != 0) {
      count += n;
      any = true;
      continue;
    }
    ++count;  // after whole_lines found nothing, exactly one read follows
    if (fgets(s, sizeof zagadka, fp) != nullptr) any = true;
  }
  return count;
}

void skip_lines(File& fp, long reads, char* s) {
  while (reads != 0) {
    if (const long n = whole_lines(fp, reads, s); n != 0) {
      reads -= n;
      continue;
    }
    --reads;
    fgets(s, sizeof zagadka, fp);
    if (feof(fp)) return;  // the reads left would find nothing
  }
}

// ---- UTF-8 lists ------------------------------------------------------------

namespace {

char to_cp866(long cp) {
  const int byte = console::cp866_byte_of(static_cast<char32_t>(cp));
  return byte < 0 ? '?' : static_cast<char>(byte);
}

}  // namespace

bool recode_utf8(char* line) {
  bool cyrillic = false;
  for (std::size_t i = 0; line[i] != '\0';) {
    const long cp = console::utf8_next(line, i);
    if (cp < 0) return false;
    if (cp >= 0x400 && cp <= 0x4FF) cyrillic = true;
  }
  if (!cyrillic) return false;
  std::size_t i = std::strncmp(line, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;  // a byte order mark
  char* out = line;
  while (line[i] != '\0') *out++ = to_cp866(console::utf8_next(line, i));  // never ahead of i
  *out = '\0';
  return true;
}

// ---- the word choice --------------------------------------------------------

namespace {

// The list the last word choice read, or failed on.
std::string list_path = "word.txt";
Encoding judged = Encoding::cp866;

// What a failed open of the list ends the word choice in.
int open_failed() { return errno == platform::not_regular ? not_a_file : errno; }

// What a failed read ends it in.
int read_failed(const File& fp) { return fp.error == platform::not_regular ? not_a_file : fp.error; }

}  // namespace

int choose_word(long (*pick)(long count)) {
  File fp;  // open only during a pass
  long i = 0;
  bool any = false;

  // The counting pass settles which list this game plays: word.txt wins, the
  // sample stands in only for a word.txt that does not exist.
  list_path = "word.txt";
  if (!fopen(fp, "word.txt")) {
    if (errno != ENOENT) return open_failed();
    std::string sample = platform::sample_list();
    if (sample.empty()) return no_sample;
    list_path = std::move(sample);
    if (!fopen(fp, list_path.c_str())) return errno == ENOENT ? no_list : open_failed();
  }
  Tally tally;
  fp.tally = &tally;
  i = count_lines(fp, zagadka, any);
  fclose(fp);
  if (fp.error != 0) return read_failed(fp);
  if (!any) return no_line;

  i = pick(i);

  if (!fopen(fp, list_path.c_str())) return open_failed();
  skip_lines(fp, i, zagadka);
  fclose(fp);
  if (fp.error != 0) return read_failed(fp);
  judged = judge(tally);
  recode_line(zagadka, judged);
  return chosen;
}

int choose_word() {
  return choose_word([](long count) {
    randomize();
    return random(count);
  });
}

std::string sample_list() { return platform::sample_list(); }

Encoding list_encoding() { return judged; }

std::string failure_message(int result, bool russian) {
  if (result == no_list && platform::is_word_txt_here(list_path))  // a game started from its own folder
    return russian ? "viselica: список слов не найден: нет файла " + list_path
                   : "viselica: no word list: no file " + list_path;
  if (result == no_list)
    return russian ? "viselica: список слов не найден: нет ни файла word.txt в текущем каталоге, "
                     "ни файла " + list_path
                   : "viselica: no word list: neither word.txt in the current folder nor " + list_path;
  // The sample lies where the game is installed; a game that cannot tell
  // its own place does not know where to look.
  if (result == no_sample)
    return russian ? "viselica: список слов не найден: в текущем каталоге нет файла word.txt, а список, "
                     "установленный вместе с игрой, не найти: не удалось узнать, где лежит сама игра"
                   : "viselica: no word list: no word.txt in the current folder, and the sample list "
                     "installed with the game cannot be found, since where the game lies is unknown";
  if (result == no_line)
    return russian ? "viselica: в файле " + list_path + " нет ни одного слова"
                   : "viselica: " + list_path + " holds no word";
  struct Reason {
    int result;
    const char* russian;
    const char* english;
  };
  static constexpr Reason reasons[] = {
      {not_a_file, "это не обычный файл", "not an ordinary file"},
      {ENOENT, "нет такого файла", "no such file"},
      {EACCES, "нет прав на чтение", "no permission to read it"},
      {EISDIR, "это каталог, а не файл", "a folder, not a file"},
      {EIO, "ошибка ввода-вывода", "input/output error"},
      {ENOMEM, "не хватает памяти", "out of memory"},
      {EMFILE, "открыто слишком много файлов", "too many open files"},
      {ENFILE, "открыто слишком много файлов", "too many open files"},
  };
  std::string line = russian ? "viselica: не удалось прочитать " + list_path + ": "
                             : "viselica: cannot read " + list_path + ": ";
  for (const Reason& r : reasons)
    if (r.result == result) return line + (russian ? r.russian : r.english);
  return line + (russian ? "ошибка " : "error ") + std::to_string(result) + " (" +
         std::strerror(result) + ")";
}

}  // namespace words
