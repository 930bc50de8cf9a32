// Line feeds counted over the list's blocks: a plain loop on every target and,
// where SSE2 is there (always on x86-64), one that compares 16 bytes a load.
// Both give the same counts; the tests hold them to it.

#include <algorithm>
#include <cstddef>

#include "words.h"

#if VISELICA_LF_SSE2
#include <emmintrin.h>
#endif

namespace words {

// The passes count line feeds over chunks of chunk_size bytes. At a chunk's
// start the line under way has at most chunk_size - 1 bytes (the chunk before
// held a line feed), so a line that ends in a chunk has at most
// 2 * chunk_size - 1 = 511 bytes before its carriage returns are dropped: one
// fgets call reads it whole. Only a chunk without a line feed, so a line of at
// least chunk_size bytes, is left to the byte reader.
static_assert(2 * chunk_size - 1 <= sizeof zagadka - 1);

std::size_t line_feeds_plain(const unsigned char* p, std::size_t n) {
  std::size_t k = 0;
  for (std::size_t j = 0; j < n; ++j) k += static_cast<std::size_t>(p[j] == '\n');
  return k;
}

Ahead ahead_plain(const unsigned char* p, std::size_t n) {
  Ahead a;
  while (a.bytes < n) {
    const std::size_t size = std::min(chunk_size, n - a.bytes);
    const std::size_t k = line_feeds_plain(p + a.bytes, size);
    if (k == 0) break;
    a.lines += k;
    a.bytes += size;
  }
  return a;
}

#if VISELICA_LF_SSE2
namespace {

// A line feed's lane compares to -1, so subtracting the comparison counts it.
__m128i lf_at(const unsigned char* p) {
  return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                        _mm_set1_epi8('\n'));
}

// The sum of the 16 byte lanes of v.
std::size_t lanes_sum(__m128i v) {
  const __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128());  // two 64-bit halves
  return static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
         static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}

}  // namespace

std::size_t line_feeds_fast(const unsigned char* p, std::size_t n) {
  std::size_t k = 0;
  std::size_t j = 0;
  while (n - j >= 16) {
    const std::size_t steps = std::min<std::size_t>((n - j) / 16, 255);  // before a lane wraps
    __m128i lanes = _mm_setzero_si128();
    for (std::size_t r = 0; r < steps; ++r, j += 16) lanes = _mm_sub_epi8(lanes, lf_at(p + j));
    k += lanes_sum(lanes);
  }
  return k + line_feeds_plain(p + j, n - j);
}

Ahead ahead_fast(const unsigned char* p, std::size_t n) {
  // Four counters keep the loads going, a chunk's 16 loads written out (the
  // compiler keeps the counters in registers then). A chunk without a line
  // feed leaves the counters as they were: their lanes' sum, taken mod 256,
  // grows by 0 to 16 a chunk, so it stays the same exactly then. Each lane
  // gets at most 4 a chunk: 63 chunks before a wrap.
  static_assert(chunk_size == 256);  // 16 loads of 16 bytes
  Ahead a;
  std::size_t j = 0;
  bool ended = false;
  while (!ended && n - j >= chunk_size) {
    const std::size_t chunks = std::min<std::size_t>((n - j) / chunk_size, 63);
    __m128i c0 = _mm_setzero_si128(), c1 = c0, c2 = c0, c3 = c0, seen = c0;
    for (std::size_t q = 0; q < chunks; ++q) {
      const unsigned char* const at = p + j;
      c0 = _mm_sub_epi8(c0, lf_at(at));
      c1 = _mm_sub_epi8(c1, lf_at(at + 16));
      c2 = _mm_sub_epi8(c2, lf_at(at + 32));
      c3 = _mm_sub_epi8(c3, lf_at(at + 48));
      c0 = _mm_sub_epi8(c0, lf_at(at + 64));
      c1 = _mm_sub_epi8(c1, lf_at(at + 80));
      c2 = _mm_sub_epi8(c2, lf_at(at + 96));
      c3 = _mm_sub_epi8(c3, lf_at(at + 112));
      c0 = _mm_sub_epi8(c0, lf_at(at + 128));
      c1 = _mm_sub_epi8(c1, lf_at(at + 144));
      c2 = _mm_sub_epi8(c2, lf_at(at + 160));
      c3 = _mm_sub_epi8(c3, lf_at(at + 176));
      c0 = _mm_sub_epi8(c0, lf_at(at + 192));
      c1 = _mm_sub_epi8(c1, lf_at(at + 208));
      c2 = _mm_sub_epi8(c2, lf_at(at + 224));
      c3 = _mm_sub_epi8(c3, lf_at(at + 240));
      j += chunk_size;
      const __m128i now = _mm_add_epi8(_mm_add_epi8(c0, c1), _mm_add_epi8(c2, c3));
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(now, seen)) == 0xFFFF) {
        j -= chunk_size;
        ended = true;
        break;
      }
      seen = now;
    }
    a.lines += lanes_sum(c0) + lanes_sum(c1) + lanes_sum(c2) + lanes_sum(c3);
    a.bytes = j;
  }
  if (!ended && j < n) {  // a last chunk, shorter
    if (const std::size_t k = line_feeds_fast(p + j, n - j); k != 0) {
      a.lines += k;
      a.bytes = n;
    }
  }
  return a;
}
#else
std::size_t line_feeds_fast(const unsigned char* p, std::size_t n) {
  return line_feeds_plain(p, n);
}
Ahead ahead_fast(const unsigned char* p, std::size_t n) { return ahead_plain(p, n); }
#endif

}  // namespace words
