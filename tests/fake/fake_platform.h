#pragma once
// A platform for tests, linked in place of the real one (the `platform`
// object library): what the word choice touches, word lists, the clock and
// the check for an end, with knobs a test sets. Lists are read from the file
// system as they are, but each read gives at most `read_size` bytes, so that
// the word choice's blocks cut lines, chunks and CR LF pairs anywhere.

#include <cstddef>
#include <ctime>
#include <string>

namespace fake {

struct Platform {
  std::size_t read_size = static_cast<std::size_t>(-1);  // bytes a list read gives at most
  std::time_t now = 0;     // the seconds the clock shows
  std::string sample;      // what sample_list() gives; empty: none known
  int check = 0;           // what check() gives: 0 while nothing ends the program
};

// The knobs, read at every call; a test sets them and puts them back with
// `platform = {}`.
extern Platform platform;

}  // namespace fake
