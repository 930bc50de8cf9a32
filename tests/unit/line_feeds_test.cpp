// The line feeds the passes count: the fast way (SSE2 on x86-64) against the
// plain way, over buffers that put line feeds at every edge of its steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "words.h"

namespace {

// The fast count of line feeds against the plain one, over buffers that put
// line feeds at the edges of 16-byte loads, 64-byte steps and 256-byte chunks,
// among carriage returns and 0x1A, and long enough for a byte counter to wrap.
std::vector<std::pair<std::string, std::string>> lf_buffers() {
  std::vector<std::pair<std::string, std::string>> b;
  b.emplace_back("all line feeds", std::string(70000, '\n'));
  b.emplace_back("none", std::string(3000, 'a'));
  std::string edges(4096, 'x');
  for (std::size_t at = 15; at + 1 < edges.size(); at += 16) edges[at] = edges[at + 1] = '\n';
  b.emplace_back("at every load edge", edges);
  std::string chunk_ends(2048, 'y');
  for (std::size_t at = 255; at < chunk_ends.size(); at += 256) chunk_ends[at] = '\n';
  b.emplace_back("last byte of every chunk", chunk_ends);
  std::string gap(2048, '\n');
  std::fill(gap.begin() + 600, gap.begin() + 1200, 'z');  // more than a chunk without one
  b.emplace_back("a gap longer than a chunk", gap);
  std::string mixed;
  std::minstd_rand rng(15);  // NOLINT(cert-msc32-c,cert-msc51-cpp): the same bytes every run
  for (int k = 0; k < 20000; ++k) mixed += "ab\n\r\x1a\n\xa0"[rng() % 7];
  b.emplace_back("CR, 0x1A and letters", mixed);
  return b;
}

TEST(LineFeeds, FastIsSse2OnX8664) {
#if defined(__x86_64__)
  EXPECT_TRUE(VISELICA_LF_SSE2);  // else the test below compares the plain count with itself
#endif
}

TEST(LineFeeds, FastAndPlainAgreeOnEveryStretch) {
  for (const auto& [name, buffer] : lf_buffers()) {
    SCOPED_TRACE(name);
    const auto* p = reinterpret_cast<const unsigned char*>(buffer.data());
    for (std::size_t from = 0; from < 64; ++from) {
      for (const std::size_t want : std::initializer_list<std::size_t>{
               0, 1, 15, 16, 17, 63, 64, 65, 255, 256, 257, 511, 512, 1000, 4095, 70000}) {
        const std::size_t n = std::min(want, buffer.size() - from);
        SCOPED_TRACE("from " + std::to_string(from) + ", " + std::to_string(n) + " bytes");
        ASSERT_EQ(words::line_feeds_fast(p + from, n), words::line_feeds_plain(p + from, n));
        ASSERT_EQ(words::ahead_fast(p + from, n), words::ahead_plain(p + from, n));
      }
    }
  }
}

TEST(LineFeeds, ChunksAheadStopAtTheFirstWithoutALineFeed) {
  const auto ahead = [](const std::string& s) {
    return words::ahead_fast(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  };
  EXPECT_EQ(ahead(std::string(70000, '\n')), (words::Ahead{70000, 70000}));
  EXPECT_EQ(ahead(std::string(3000, 'a')), (words::Ahead{0, 0}));
  // Two chunks of one line feed each, then one with none: two lines, two chunks.
  std::string two = std::string(255, 'a') + "\n" + std::string(255, 'b') + "\n";
  EXPECT_EQ(ahead(two + std::string(300, 'c') + "\n"), (words::Ahead{2, 512}));
  // A short last chunk counts when it holds a line feed, and not otherwise.
  EXPECT_EQ(ahead(two + "d\ne"), (words::Ahead{3, 515}));
  EXPECT_EQ(ahead(two + "de"), (words::Ahead{2, 512}));
}

}  // namespace
