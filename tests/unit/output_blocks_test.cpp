// The output buffer's rule for a file or a pipe, in process on the fake
// platform: whole 512-byte blocks go out as soon as they fill, the rest
// stays until more text comes or the program ends.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "console.h"
#include "fake_platform.h"
#include "run.h"

namespace {

TEST(OutputBlocks, ABlockThatFillsIsWrittenAtOnce) {
  console::start();  // the fake's default: output to a file
  // Each hand-off (a flush passes on what the put area holds), with
  // totals that end a block exactly, short of one and past one; no line
  // feeds, so that the bytes are the characters.
  std::size_t total = 0;
  for (const std::size_t n : {511, 1, 512, 100, 412, 1024, 3, 1021, 2000, 48}) {
    console::cout << std::string(n, 'x');
    console::cout.flush();
    total += n;
    EXPECT_EQ(fake::outcome.out.size(), total / 512 * 512) << "after " << total << " bytes";
    for (const std::size_t size : fake::outcome.writes) EXPECT_EQ(size, 512U);
  }
}

}  // namespace
