// The word choice of one game on a list of 32,767 lines, and its floor: the
// same two passes (count the lines, then read up to the drawn one) done with
// plain stdio fgets, which knows nothing of carriage returns or 0x1A. With
// VISELICA_BENCH_BIG naming a folder that holds a word.txt, also three word
// choices on that list (run.py writes a whole-language one there) against a
// floor that reads it as plainly as can be and counts line feeds with SSE2.

#include <benchmark/benchmark.h>
#include <emmintrin.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "words.h"

namespace {

constexpr long list_lines = 32767;  // the most lines one generator value can draw

// The middle line stands for the average draw.
long middle(long count) { return count / 2; }

// word.txt in a folder of its own: Cyrillic words of 3 to 12 letters, CR LF
// ended as lists from DOS are. The same list on every run.
std::string make_list() {
  static char folder[] = "/tmp/viselica-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return {};
  std::minstd_rand rng;  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same list every time
  std::uniform_int_distribution<int> length(3, 12), letter(0, 31);
  std::string list;
  for (long n = 0; n < list_lines; ++n) {
    for (int k = length(rng); k > 0; --k) {
      const int l = letter(rng);  // а..п are 0xA0..0xAF in CP866, р..я 0xE0..0xEF
      list += static_cast<char>(l < 16 ? 0xA0 + l : 0xE0 + l - 16);
    }
    list += "\r\n";
  }
  std::FILE* f = std::fopen("word.txt", "wb");
  if (f == nullptr) return {};
  const bool written = std::fwrite(list.data(), 1, list.size(), f) == list.size();
  if (std::fclose(f) != 0 || !written) return {};
  return folder;
}

// The floor of a word choice: both passes with stdio's own buffering.
bool stdio_choice(long (*draw)(long), char* line, int size) {
  std::FILE* f = std::fopen("word.txt", "r");
  if (f == nullptr) return false;
  long i = 0;
  while (std::feof(f) == 0) {
    ++i;
    (void)std::fgets(line, size, f);
  }
  (void)std::fclose(f);
  i = draw(i);
  f = std::fopen("word.txt", "r");
  if (f == nullptr) return false;
  while (i-- != 0) (void)std::fgets(line, size, f);
  (void)std::fclose(f);
  return true;
}

void choose_word(benchmark::State& state) {
  for (auto _ : state) {
    if (words::choose_word(middle) != words::chosen) state.SkipWithError("no word chosen");
    benchmark::DoNotOptimize(words::zagadka);
  }
}
BENCHMARK(choose_word)->Unit(benchmark::kMicrosecond)->UseRealTime();

void stdio_floor(benchmark::State& state) {
  char line[sizeof words::zagadka];
  for (auto _ : state) {
    if (!stdio_choice(middle, line, sizeof line)) state.SkipWithError("word.txt unreadable");
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(stdio_floor)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Line feeds among n bytes, 64 a step in four SSE2 lanes; written apart from
// the reader's own count, so that the floor does not measure the code it judges.
std::size_t floor_line_feeds(const unsigned char* p, std::size_t n) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  std::size_t k = 0, j = 0;
  while (n - j >= 64) {
    const std::size_t rounds = std::min<std::size_t>((n - j) / 64, 63);  // 4 a round per lane
    __m128i a = zero, b = zero;
    for (std::size_t r = 0; r < rounds; ++r, j += 64) {
      const auto* q = reinterpret_cast<const __m128i*>(p + j);
      a = _mm_sub_epi8(a, _mm_cmpeq_epi8(_mm_loadu_si128(q), lf));
      b = _mm_sub_epi8(b, _mm_cmpeq_epi8(_mm_loadu_si128(q + 1), lf));
      a = _mm_sub_epi8(a, _mm_cmpeq_epi8(_mm_loadu_si128(q + 2), lf));
      b = _mm_sub_epi8(b, _mm_cmpeq_epi8(_mm_loadu_si128(q + 3), lf));
    }
    const __m128i sums = _mm_add_epi64(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero));
    k += static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
         static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
  for (; j < n; ++j) k += static_cast<std::size_t>(p[j] == '\n');
  return k;
}

// The floor of a word choice on a big list: the same two passes as reads of
// the reader's block size and a SIMD count of line feeds, without the
// text-mode rules (no 0x1A, no carriage returns, no pieces): the first pass
// counts every line, the second reads up to the drawn one and copies it.
constexpr std::size_t big_reads = std::size_t{1} << 17;

bool floor_choice(long (*draw)(long), char* line, std::size_t size = words::block_size) {
  alignas(64) static unsigned char buf[std::max(words::block_size, big_reads)];
  int fd = open("word.txt", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t count = 0;
  for (ssize_t n; (n = read(fd, buf, size)) > 0;)
    count += floor_line_feeds(buf, static_cast<std::size_t>(n));
  (void)close(fd);
  const auto drawn = static_cast<std::size_t>(draw(static_cast<long>(count) + 1));
  fd = open("word.txt", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t before = 0;  // line feeds ahead of this block
  for (ssize_t n; drawn > 0 && (n = read(fd, buf, size)) > 0;) {
    const auto got = static_cast<std::size_t>(n);
    const std::size_t here = floor_line_feeds(buf, got);
    if (before + here < drawn) {
      before += here;
      continue;
    }
    // The drawn line ends in this block; a line that began in the block
    // before is cut short, which a floor may do.
    std::size_t at = 0;
    for (std::size_t seen = before; at < got; ++at)
      if (buf[at] == '\n' && ++seen == drawn) break;
    std::size_t from = at;
    while (from > 0 && buf[from - 1] != '\n') --from;
    const std::size_t length = std::min<std::size_t>(at + 1 - from, sizeof words::zagadka - 1);
    std::memcpy(line, buf + from, length);
    line[length] = '\0';
    break;
  }
  (void)close(fd);
  return true;
}

// Three games' word choices on the list in `folder`, as back to back games
// make them: the reader's, or (for floor > 0) the floor's with reads of that size.
void three_choices(benchmark::State& state, const std::string& folder, std::size_t floor) {
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr || chdir(folder.c_str()) != 0) {
    state.SkipWithError("cannot enter the folder of the big list");
    return;
  }
  char line[sizeof words::zagadka];
  for (auto _ : state) {
    for (int game = 0; game < 3; ++game) {
      if (floor > 0 ? !floor_choice(middle, line, floor) : words::choose_word(middle) != words::chosen)
        state.SkipWithError("no word chosen");
    }
    benchmark::DoNotOptimize(words::zagadka);
    benchmark::DoNotOptimize(line);
  }
  if (chdir(here) != 0) state.SkipWithError("cannot go back");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = make_list();
  if (folder.empty()) {
    std::perror("words_bench: cannot write word.txt");
    return 1;
  }
  // Both must read the same line (stdio keeps its carriage return), or the
  // floor measures other work.
  char line[sizeof words::zagadka];
  std::string plain;
  if (words::choose_word(middle) == words::chosen && stdio_choice(middle, line, sizeof line))
    for (const char* c = line; *c != '\0'; ++c)
      if (*c != '\r') plain += *c;
  if (plain.empty() || plain != words::zagadka) {
    (void)std::fputs("words_bench: choose_word and stdio read different lines\n", stderr);
    return 1;
  }
  if (const char* big = std::getenv("VISELICA_BENCH_BIG"); big != nullptr && *big != '\0') {
    // The floor too must find the line choose_word chooses.
    std::string drawn;
    char here[4096];
    if (getcwd(here, sizeof here) != nullptr && chdir(big) == 0 &&
        words::choose_word(middle) == words::chosen && floor_choice(middle, line))
      for (const char* c = line; *c != '\0'; ++c)
        if (*c != '\r') drawn += *c;
    if (chdir(here) != 0 || drawn.empty() || drawn != words::zagadka) {
      (void)std::fputs("words_bench: choose_word and the floor read different lines of the big list\n",
                       stderr);
      return 1;
    }
    // The floor with the reader's block size makes the same reads; the one
    // with 128 KiB reads shows what a larger block would buy.
    for (const auto& [name, floor] : {std::pair<const char*, std::size_t>{"three_choices", 0},
                                      {"three_floor_choices", words::block_size},
                                      {"three_floor_choices_128k", big_reads}})
      benchmark::RegisterBenchmark(name, three_choices, std::string(big), floor)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  (void)std::remove("word.txt");
  (void)rmdir(folder.c_str());
  return 0;
}
