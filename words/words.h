#pragma once
// The word choice: one line of word.txt, drawn at random, in zagadka.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

namespace words {

// The line buffer: the chosen line, NUL-terminated, with its line feed.
extern char zagadka[512];

// The generator: 15-bit values, the same sequence for the same seed.
void srand(std::uint16_t seed);
int rand();
// The clock the draw is seeded from, in whole seconds. None: time().
inline std::time_t (*chasy)() = nullptr;
// Seeds the generator from the low 16 bits of the clock's seconds.
void randomize();
// The draw for generator value v: (v * n) / 32768, which lies in 0..n - 1
// for every n from 1 to 32767.
constexpr long draw(long v, long n) { return (v * n) / 32768; }
// A number from 0 to n - 1, for n >= 1: the draw of one generator value; a
// longer list takes two values so that every line can be drawn.
long random(long n);

// What a word choice ended in.
inline constexpr int gotovo = 0;   // a line is in zagadka
inline constexpr int pusto = -1;   // the list has no line
inline constexpr int prervano = -2;  // `prervat` asked to stop
inline constexpr int ne_fail = -3;   // the list is a FIFO, a device or a socket
inline constexpr int net_spiska = -4;  // neither word.txt nor the sample exists
// Anything else is the errno of a failed open or read.

// Asked after every block read from the list, and when a signal cuts a read
// short: true stops the word choice (a hangup, the quit key, a signal that
// ends the program). None: never stop.
inline bool (*prervat)() = nullptr;

// The sample list, played when the current folder holds no word.txt: its full
// path, or empty for none. The game sets it from where it is installed.
inline std::string obrazec;

// Counts the lines of word.txt (or of the sample, when there is no word.txt),
// draws one with `pick` (given the count) and reads it into zagadka from the
// same file. A chosen line in UTF-8 is then recoded to CP866 (iz_utf8).
int vybor(long (*pick)(long count));
// The same with the clock-seeded draw.
int vybor();

// One line of text for the user about what the last word choice ended in,
// `result`, naming the list it read.
std::string oshibka(int result);

// A line that is strictly valid UTF-8 and holds a character of U+0400..U+04FF
// is recoded in place to CP866: '?' for a character CP866 lacks, a byte order
// mark at its start dropped, its line feed kept. Any other line keeps its
// bytes (CP866 words hold no bytes that read as such UTF-8: 0xD0..0xD3 are box
// drawing there). True when the line was recoded.
bool iz_utf8(char* line);

// ---- word.txt in text mode, applied by us on every platform -----------------

// Carriage returns are dropped; the first 0x1A ends the data. A last line
// without a line feed gets one, so that its last letter plays.
//
// The list is read in blocks of `blok` bytes into one buffer that every File
// shares: one list is open at a time.
inline constexpr std::size_t blok_max = std::size_t{1} << 17;
inline std::size_t blok = blok_max;  // 1..blok_max; tests make it small
struct File {
  int fd = -1;
  bool eof = false;
  bool marked = false;  // the block ends at the 0x1A mark, the data with it
  int error = 0;        // errno of a failed read, 0 while none failed
  std::size_t pos = 0, end = 0;
};

bool fopen(File& fp, const char* name);
// Reads up to a line feed or n - 1 bytes; nullptr when no byte was left. This
// is the plain byte reader; the passes below stand for runs of its calls.
char* fgets(char* s, int n, File& fp);
bool feof(const File& fp);
void fclose(File& fp);

// The counting pass: "while (!feof) { ++count; fgets(s, 512) }", with the
// same count, the same last line in s and the same end state; `any` tells
// whether a read stored a line.
long schet(File& fp, char* s, bool& any);
// The skip pass: `reads` calls of fgets(s, 512), the last line read in s.
void propusk(File& fp, long reads, char* s);

// ---- what the platform gives the word choice --------------------------------

// Word lists opened and read as raw bytes (the text-mode rules above are
// applied by the reader), and where the installed sample lives. Declared
// here, where they are needed; each platform's console folder defines them.
namespace files {

// Opens `path` for reading in binary mode; a descriptor, or -1 with errno set.
// Only a regular file is opened: a directory fails with EISDIR, and a FIFO, a
// device or a socket with errno `not_regular`. The open itself never waits, on
// a FIFO with no writer included.
int open_list(const char* path);

// The errno open_list leaves for a FIFO, a device or a socket: a value no
// system call sets.
inline constexpr int not_regular = -1;

// Up to `size` bytes into `data`: the count read, 0 at the end, -1 with errno
// set on a failure; -1 with errno EINTR when a signal came during a read that
// waited (the reader then asks `prervat` whether to go on).
long read_list(int fd, void* data, std::size_t size);

void close_list(int fd);

// The sample word list installed with the game, found from the running
// program: <prefix>/games/viselica reads <prefix>/share/games/viselica/word.txt
// (on Windows: word.txt beside the program). Empty when the program cannot
// tell where it is.
std::string sample_list();

}  // namespace files
}  // namespace words
