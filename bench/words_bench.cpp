// The word choice of one game on a list of 32,767 lines, and its floor: the
// same two passes (count the lines, then read up to the drawn one) done with
// plain stdio fgets, which knows nothing of carriage returns or 0x1A. With
// VISELICA_BENCH_BIG naming a folder that holds a word.txt, also three word
// choices on that list (run.py writes a whole-language one there).

#include <benchmark/benchmark.h>
#include <unistd.h>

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

void vybor(benchmark::State& state) {
  for (auto _ : state) {
    if (words::vybor(middle) != words::gotovo) state.SkipWithError("no word chosen");
    benchmark::DoNotOptimize(words::zagadka);
  }
}
BENCHMARK(vybor)->Unit(benchmark::kMicrosecond)->UseRealTime();

void stdio_floor(benchmark::State& state) {
  char line[sizeof words::zagadka];
  for (auto _ : state) {
    if (!stdio_choice(middle, line, sizeof line)) state.SkipWithError("word.txt unreadable");
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(stdio_floor)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Three games' word choices on the list in `folder`, as back to back games make them.
void three_choices(benchmark::State& state, const std::string& folder) {
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr || chdir(folder.c_str()) != 0) {
    state.SkipWithError("cannot enter the folder of the big list");
    return;
  }
  for (auto _ : state) {
    for (int game = 0; game < 3; ++game)
      if (words::vybor(middle) != words::gotovo) state.SkipWithError("no word chosen");
    benchmark::DoNotOptimize(words::zagadka);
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
  if (words::vybor(middle) == words::gotovo && stdio_choice(middle, line, sizeof line))
    for (const char* c = line; *c != '\0'; ++c)
      if (*c != '\r') plain += *c;
  if (plain.empty() || plain != words::zagadka) {
    (void)std::fputs("words_bench: vybor and stdio read different lines\n", stderr);
    return 1;
  }
  if (const char* big = std::getenv("VISELICA_BENCH_BIG"); big != nullptr && *big != '\0')
    benchmark::RegisterBenchmark("three_choices", three_choices, std::string(big))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  (void)std::remove("word.txt");
  (void)rmdir(folder.c_str());
  return 0;
}
