// The draw: the generator's values for a seed, and the formula that turns a
// value into a line number.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "words.h"

namespace {

TEST(Draw, GeneratorFirstValues) {
  // Worked out apart from this code: state = state * 1103515245 + 12345 mod
  // 2^32 from the seed, each value bits 16..30 of the new state.
  struct Seeded {
    std::uint16_t seed;
    int first[4];
  };
  const Seeded seeds[] = {
      {0, {0, 21468, 9988, 22117}},
      {1, {16838, 5758, 10113, 17515}},
      {1234, {3558, 1960, 1307, 12725}},
      {0x8000, {10038, 8464, 1374, 5613}},
      {0xFFFF, {3238, 11170, 25403, 26479}},
  };
  for (const Seeded& s : seeds) {
    words::srand(s.seed);
    for (const int v : s.first) EXPECT_EQ(words::rand(), v) << "seed " << s.seed;
  }
}

TEST(Draw, FormulaAtItsBounds) {
  for (const long n : {1L, 2L, 3L, 7L, 1000L, 32766L, 32767L}) {
    EXPECT_EQ(words::draw(0, n), 0);
    EXPECT_EQ(words::draw(32767, n), n - 1);
    // Every result comes from floor or ceil of 32768 / n generator values.
    std::vector<long> hits(static_cast<std::size_t>(n));
    for (long v = 0; v < 32768; ++v) ++hits[static_cast<std::size_t>(words::draw(v, n))];
    for (const long h : hits) {
      EXPECT_TRUE(h == 32768 / n || h == (32768 + n - 1) / n) << "n " << n;
    }
  }
  EXPECT_EQ(words::draw(16383, 2), 0);
  EXPECT_EQ(words::draw(16384, 2), 1);
}

TEST(Draw, GeneratorIsFifteenBitAndRepeatsForASeed) {
  std::vector<int> first;
  words::srand(1234);
  int low = 32767, high = 0;
  for (int k = 0; k < 1 << 20; ++k) {
    const int v = words::rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
    if (k < 8) first.push_back(v);
    low = std::min(low, v);
    high = std::max(high, v);
  }
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 32767);
  words::srand(1234);
  for (const int v : first) EXPECT_EQ(words::rand(), v);
}

TEST(Draw, LongListsReachEveryPart) {
  const long n = 70000;
  long top = 0;
  for (int seed = 0; seed < 65536; ++seed) {
    words::srand(static_cast<std::uint16_t>(seed));
    const long r = words::random(n);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, n);
    top = std::max(top, r);
  }
  EXPECT_GT(top, 65000);
}

}  // namespace
