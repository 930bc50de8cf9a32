#pragma once
// The word choice: one line of word.txt, drawn at random, in zagadka.

#include <cstdint>
#include <cstdio>
#include <string>

namespace words {

// The line buffer: the chosen line, NUL-terminated, with its line feed.
extern char zagadka[512];

// The generator: 15-bit values, the same sequence for the same seed.
void srand(std::uint16_t seed);
int rand();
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

// Asked after every block read from the list: true stops the word choice
// (a hangup or a signal that ends the program). None: never stop.
inline bool (*prervat)() = nullptr;

// The sample list, played when the current folder holds no word.txt: its full
// path, or empty for none. The game sets it from where it is installed.
inline std::string obrazec;

// Counts the lines of word.txt (or of the sample, when there is no word.txt),
// draws one with `pick` (given the count) and reads it into zagadka from the
// same file.
int vybor(long (*pick)(long count));
// The same with the clock-seeded draw.
int vybor();

// One line of text for the user about what the last word choice ended in,
// `result`, naming the list it read.
std::string oshibka(int result);

// ---- word.txt in text mode, applied by us on every platform -----------------

// Carriage returns are dropped; the first 0x1A ends the data. A last line
// without a line feed gets one, so that its last letter plays.
struct File {
  int fd = -1;
  bool eof = false;
  int error = 0;  // errno of a failed read, 0 while none failed
  std::size_t pos = 0, end = 0;
  unsigned char block[4096];
};

bool fopen(File& fp, const char* name);
// Reads up to a line feed or n - 1 bytes; nullptr when no byte was left.
char* fgets(char* s, int n, File& fp);
bool feof(const File& fp);
void fclose(File& fp);

}  // namespace words
