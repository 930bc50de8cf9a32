// Text mode's line ends, 16 bytes a step with SSE2 (always there on x86-64),
// a byte at a time elsewhere.
#include "text_mode.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64))
#define VISELICA_TEXT_SSE2 1
#include <emmintrin.h>
#else
#define VISELICA_TEXT_SSE2 0
#endif

namespace console {

#if VISELICA_TEXT_SSE2
namespace {

// One step: the first `count` (1..16) of the 16 bytes at s, stored from out;
// the end of what they became. The bytes after the first `count` hold no LF.
// It reads the 31 bytes from s and stores up to 47 from out. The pieces
// between LFs are stored whole and overlapping, so that a step never waits
// for the search of the one before it.
char* step(char* out, const char* s, int count) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
  int from = 0;  // where the next piece starts: the step's start, then its LFs
  while (lfs != 0) {
    const int at = __builtin_ctz(lfs);
    lfs &= lfs - 1;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + from)));
    out += at - from;
    *out++ = '\r';
    from = at;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + from)));
  return out + (count - from);
}

}  // namespace
#endif

char* with_cr(char* out, const char* s, std::size_t n) {
  const char* const end = s + n;
#if VISELICA_TEXT_SSE2
  for (; end - s >= 31; s += 16) out = step(out, s, 16);
  const auto left = static_cast<int>(end - s);
  if (left == 0) return out;
  // The last bytes are stepped over from a copy, which the steps may read
  // past: its zeros hold no LF.
  char rest[48] = {};
  std::memcpy(rest, s, static_cast<std::size_t>(left));
  for (int at = 0; at < left; at += 16) out = step(out, rest + at, std::min(16, left - at));
#else
  for (; s != end; ++s) {
    if (*s == '\n') *out++ = '\r';
    *out++ = *s;
  }
#endif
  return out;
}

}  // namespace console
