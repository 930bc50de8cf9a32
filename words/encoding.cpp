// The list's encoding: the judgement over a tally of its first bytes, and a chosen
// line recoded from it.
#include <algorithm>
#include <array>

#include "codepages.h"
#include "cp866.h"
#include "words.h"

namespace words {

namespace {

// Russian letters in Russian text, per 10,000 letters, а to я, then ё.
constexpr int frequency[33] = {801, 159, 454, 170, 298, 845, 94,  165, 735, 121, 349,
                               440, 321, 670, 1097, 281, 473, 547, 626, 262, 26,  97,
                               48,  144, 73,  36,  4,   190, 174, 32,  64,  201, 4};
constexpr int not_a_letter = -1000;
// Fewer bytes above 0x7F than a three-letter word are too few to tell.
constexpr std::size_t fewest_letters = 3;

// A character's weight: its letter's frequency, whatever its case.
constexpr int weight(char32_t cp) {
  if (cp >= 0x410 && cp <= 0x42F) return frequency[cp - 0x410];
  if (cp >= 0x430 && cp <= 0x44F) return frequency[cp - 0x430];
  if (cp == 0x401 || cp == 0x451) return frequency[32];
  return not_a_letter;
}

using Weights = std::array<int, 128>;
constexpr Weights weights_of(const std::array<char32_t, 128>& upper) {
  Weights w{};
  for (std::size_t b = 0; b < 128; ++b) w[b] = weight(upper[b]);
  return w;
}
constexpr Weights cp866_weights = weights_of(console::cp866_upper);
constexpr Weights cp1251_weights = weights_of(console::cp1251_upper);
constexpr Weights koi8r_weights = weights_of(console::koi8r_upper);

long long score(const Tally& tally, const Weights& w) {
  long long s = 0;
  for (std::size_t b = 0; b < 128; ++b) s += static_cast<long long>(tally.count[128 + b]) * w[b];
  return s;
}

}  // namespace

void Tally::take(const unsigned char* p, std::size_t n) {
  if (high == judged_letters) return;
  const unsigned char* const end = p + std::min(n, judged_size - size);
  const unsigned char* at = p;
  while (at != end) {
    ++count[*at];
    high += *at++ >> 7;
    if (high == judged_letters) break;
  }
  size += static_cast<std::size_t>(at - p);
}

Encoding judge(const Tally& tally) {
  if (tally.high < fewest_letters) return Encoding::cp866;
  const long long cp866 = score(tally, cp866_weights);
  const long long cp1251 = score(tally, cp1251_weights);
  const long long koi8r = score(tally, koi8r_weights);
  const long long best = std::max(cp1251, koi8r);
  // best > 1.5 * cp866, in integers
  if (best <= 0 || 2 * best <= 3 * std::max(cp866, 0LL)) return Encoding::cp866;
  return cp1251 >= koi8r ? Encoding::cp1251 : Encoding::koi8r;
}

bool recode_line(char* line, Encoding encoding) {
  if (encoding == Encoding::cp866) return recode_utf8(line);
  const console::ToCp866& table =
      encoding == Encoding::cp1251 ? console::cp1251_to_cp866 : console::koi8r_to_cp866;
  for (; *line != '\0'; ++line) *line = static_cast<char>(table[static_cast<unsigned char>(*line)]);
  return true;
}

}  // namespace words
