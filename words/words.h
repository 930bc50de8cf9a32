#pragma once
// The word choice: one line of word.txt, drawn at random, in zagadka.

#include <cstddef>
#include <cstdint>
#include <string>

namespace words {

// The line buffer: the chosen line, NUL-terminated, with its line feed.
extern char zagadka[512];

// The generator: 15-bit values, the same sequence for the same seed. srand,
// rand, randomize and random keep the names of the C library's calls (and
// Turbo C's) that they stand in for.
void srand(std::uint16_t seed);
int rand();
// Seeds the generator from the low 16 bits of the platform clock's seconds.
void randomize();
// The draw for generator value v: (v * n) / 32768, which lies in 0..n - 1
// for every n from 1 to 32767.
constexpr long draw(long v, long n) { return (v * n) / 32768; }
// A number from 0 to n - 1, for n >= 1: the draw of one generator value; a
// longer list takes two values so that every line can be drawn.
long random(long n);

// What a word choice ended in.
inline constexpr int chosen = 0;       // a line is in zagadka
inline constexpr int no_line = -1;     // the list has no line
inline constexpr int stopped = -2;     // the platform's interruption() asked to stop
inline constexpr int not_a_file = -3;  // the list is a FIFO, a device or a socket
inline constexpr int no_list = -4;     // neither word.txt nor the sample exists
inline constexpr int no_sample = -5;   // no word.txt, and the sample's place is unknown
// Anything else is the errno of a failed open or read.

// Counts the lines of word.txt (or of the platform's sample list, when there
// is no word.txt), draws one with `pick` (given the count) and reads it into
// zagadka from the same file. The counting pass judges the list's encoding,
// and the chosen line is then recoded to CP866 from it (recode_line). The
// platform's interruption() is asked after every block read from the list, and when
// a signal cuts a read short: anything that ends the program (a hangup, the
// quit key, a signal) stops the word choice.
int choose_word(long (*pick)(long count));
// The same with the clock-seeded draw.
int choose_word();

// The sample list that stands in for a missing word.txt: its full path, from
// where the game is installed, or empty when the platform cannot tell.
std::string sample_list();

// One line of text for the user about what the last word choice ended in,
// `result`, naming the list it read: in Russian, or else in English.
std::string failure_message(int result, bool russian);

// ---- the list's encoding -----------------------------------------------------

// The Russian code page of a list, judged once a word choice from the first
// `judged_letters` bytes above 0x7F among the first `judged_size` bytes of its
// data: cp866 is the game's own, whose lines are also recoded one by one when
// they are UTF-8 (recode_utf8); a list in CP1251 or KOI8-R has its chosen line
// recoded from that page.
enum class Encoding { cp866, cp1251, koi8r };
// 512 letters, some 70 words: every list of 10 or more of the shipped words
// is told right from far fewer. A tally of a whole 32 KiB block made the
// piped games on the sample list a sixth slower, of 4 KiB still a tenth.
inline constexpr std::size_t judged_letters = 512;
inline constexpr std::size_t judged_size = std::size_t{1} << 12;

// What the judgement knows of a list: how often each byte came in the bytes
// it was given, up to judged_size of them or to the judged_letters-th byte
// above 0x7F.
struct Tally {
  std::uint32_t count[256] = {};
  std::size_t size = 0;  // bytes taken
  std::size_t high = 0;  // of them above 0x7F
  void take(const unsigned char* p, std::size_t n);
};

// Each page is scored over the tally of bytes above 0x7F: a Russian letter
// (either case) adds its frequency in Russian text, in letters per 10,000,
// any other byte takes 1,000 off. CP1251 or KOI8-R wins only with a score
// above 0 and above 1.5 times CP866's, and where at least 3 bytes are above
// 0x7F, so a list with few letters, or a mixed or a binary one, stays CP866
// (and UTF-8 lists score below 0 in both).
Encoding judge(const Tally& tally);

// The encoding the last word choice that chose a line judged its list in.
Encoding list_encoding();

// Recodes a line of a CP1251 or KOI8-R list in place to CP866 ('?' for a
// character CP866 lacks); a cp866 list's line is recoded only when it is
// UTF-8 (recode_utf8). True when the line was recoded.
bool recode_line(char* line, Encoding encoding);

// A line that is strictly valid UTF-8 and holds a character of U+0400..U+04FF
// is recoded in place to CP866: '?' for a character CP866 lacks, a byte order
// mark at its start dropped, its line feed kept. Any other line keeps its
// bytes (CP866 words hold no bytes that read as such UTF-8: 0xD0..0xD3 are box
// drawing there). True when the line was recoded.
bool recode_utf8(char* line);

// ---- word.txt in text mode, applied by us on every platform -----------------

// Carriage returns are dropped; the first 0x1A ends the data. A last line
// without a line feed gets one, so that its last letter plays.
//
// The list is read in blocks of up to `block_size` bytes into one buffer that
// every File shares: one list is open at a time. 32 KiB: what a player's
// memory holds of the longest list, bought with a quarter more read calls
// than 128 KiB would make (a game on a 95 MB list chooses in about 10 ms). A
// read may give fewer bytes; a block is what one read gave.
inline constexpr std::size_t block_size = std::size_t{1} << 15;
struct File {
  int fd = -1;
  bool eof = false;
  bool marked = false;  // the block ends at the 0x1A mark, the data with it
  int error = 0;        // errno of a failed read, 0 while none failed
  Tally* tally = nullptr;  // takes every block read where the list is judged
  std::size_t pos = 0, end = 0;
};

// fopen, fgets, feof and fclose stand in for the C library's calls of those
// names, over a File in place of a FILE.
bool fopen(File& fp, const char* name);
// Reads up to a line feed or n - 1 bytes; nullptr when no byte was left. This
// is the plain byte reader; the passes below stand for runs of its calls.
char* fgets(char* s, int n, File& fp);
bool feof(const File& fp);
void fclose(File& fp);

// Line feeds, counted the fast way and the plain way. The fast one takes 16
// bytes a step with SSE2 (always there on x86-64) and is the plain one
// elsewhere; the plain one stays on every target, so that both can be compared.
#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
#define VISELICA_LF_SSE2 1
#else
#define VISELICA_LF_SSE2 0
#endif
// The line feeds among n bytes.
std::size_t line_feeds_plain(const unsigned char* p, std::size_t n);
std::size_t line_feeds_fast(const unsigned char* p, std::size_t n);
// The passes take lines in chunks of chunk_size bytes: of n bytes, cut into
// chunks from the start (the last may be shorter), the line feeds of the
// chunks ahead of the first chunk that holds none, and the bytes those chunks
// span.
inline constexpr std::size_t chunk_size = 256;
struct Ahead {
  std::size_t lines = 0, bytes = 0;
  bool operator==(const Ahead&) const = default;
};
Ahead ahead_plain(const unsigned char* p, std::size_t n);
Ahead ahead_fast(const unsigned char* p, std::size_t n);

// The counting pass: "while (!feof) { ++count; fgets(s, 512) }", with the
// same count, the same last line in s and the same end state; `any` tells
// whether a read stored a line.
long count_lines(File& fp, char* s, bool& any);
// The skip pass: `reads` calls of fgets(s, 512), the last line read in s.
void skip_lines(File& fp, long reads, char* s);

}  // namespace words
