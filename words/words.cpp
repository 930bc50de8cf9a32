#include "words.h"

#include "files.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace words {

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

void randomize() { srand(static_cast<std::uint16_t>(std::time(nullptr) & 0xFFFF)); }

long random(long n) {
  if (n <= 32767) return draw(rand(), n);
  const auto v = (static_cast<std::uint64_t>(rand()) << 15) | static_cast<std::uint64_t>(rand());
  const auto r = static_cast<long>((v * static_cast<std::uint64_t>(n)) >> 30);
  return r < n ? r : n - 1;
}

// ---- text-mode reading ------------------------------------------------------

bool fopen(File& fp, const char* name) {
  fp = File{};
  fp.fd = console::files::open_list(name);
  return fp.fd >= 0;
}

namespace {

// The next byte of the data, or -1 at its end (physical, or the 0x1A mark).
int next_byte(File& fp) {
  if (fp.pos == fp.end) {
    if (fp.eof) return -1;
    fp.pos = 0;
    const long n = console::files::read_list(fp.fd, fp.block, sizeof fp.block);
    if (n <= 0) {
      if (n < 0) fp.error = errno != 0 ? errno : EIO;
      fp.end = 0;
      fp.eof = true;
      return -1;
    }
    fp.end = static_cast<std::size_t>(n);
    if (prervat != nullptr && prervat()) {
      fp.error = prervano;
      fp.eof = true;
      fp.end = 0;
      return -1;
    }
  }
  const unsigned char c = fp.block[fp.pos++];
  if (c == 0x1A) {
    fp.eof = true;
    fp.pos = fp.end;
    return -1;
  }
  return c;
}

}  // namespace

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
  if (fp.fd >= 0) console::files::close_list(fp.fd);
  fp.fd = -1;
}

// ---- the word choice --------------------------------------------------------

namespace {

// The list the last word choice read, or failed on.
std::string spisok = "word.txt";

// What a failed open of the list ends the word choice in.
int open_failed() { return errno == console::files::not_regular ? ne_fail : errno; }

}  // namespace

int vybor(long (*pick)(long count)) {
  File fp;  // open only during a pass
  long i = 0;
  bool any = false;

  // The counting pass settles which list this game plays: word.txt wins, the
  // sample stands in only for a word.txt that does not exist.
  spisok = "word.txt";
  if (!fopen(fp, "word.txt")) {
    if (errno != ENOENT || obrazec.empty()) return open_failed();
    spisok = obrazec;
    if (!fopen(fp, obrazec.c_str())) return errno == ENOENT ? net_spiska : open_failed();
  }
  while (!feof(fp)) {
    ++i;
    if (fgets(zagadka, sizeof zagadka, fp) != nullptr) any = true;
  }
  fclose(fp);
  if (fp.error != 0) return fp.error;
  if (!any) return pusto;

  i = pick(i);

  if (!fopen(fp, spisok.c_str())) return open_failed();
  while (i != 0) {
    --i;
    fgets(zagadka, sizeof zagadka, fp);
  }
  fclose(fp);
  return fp.error;
}

int vybor() {
  return vybor([](long count) {
    randomize();
    return random(count);
  });
}

std::string oshibka(int result) {
  if (result == net_spiska)
    return "viselica: нет списка слов: нет ни word.txt в текущем каталоге, ни " + spisok;
  if (result == pusto) return "viselica: в файле " + spisok + " нет ни одного слова";
  const char* reason = nullptr;
  switch (result) {
    case ne_fail: reason = "это не обычный файл"; break;
    case ENOENT: reason = "нет такого файла"; break;
    case EACCES: reason = "нет прав на чтение"; break;
    case EISDIR: reason = "это каталог, а не файл"; break;
    case EIO: reason = "ошибка ввода-вывода"; break;
    case ENOMEM: reason = "не хватает памяти"; break;
    case EMFILE:
    case ENFILE: reason = "открыто слишком много файлов"; break;
    default: break;
  }
  std::string line = "viselica: не удалось прочитать " + spisok + ": ";
  if (reason != nullptr)
    line += reason;
  else
    line += "ошибка " + std::to_string(result) + " (" + std::strerror(result) + ")";
  return line;
}

}  // namespace words
