#pragma once
// Text mode's line ends: every LF of the game's text goes out as CR LF.

#include <cstddef>

namespace console {

// Stores the n bytes at s from out, each LF as CR LF, and returns the end of
// what they became. Only those n bytes are read, but up to with_cr_spill
// bytes past the end returned may be written too: out needs room for
// 2 * n + with_cr_spill bytes.
inline constexpr std::size_t with_cr_spill = 47;
char* with_cr(char* out, const char* s, std::size_t n);

}  // namespace console
