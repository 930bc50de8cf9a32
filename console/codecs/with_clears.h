#pragma once
// A terminal's frame on its way out: the output buffer's CP866 text with the
// terminal's own clear put in at the places kept for it, each run of text
// converted as the platform's terminal shows it.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace console {

// Appends to `out` the runs of `text` between the places `clears_at` (in
// ascending order), each through `convert(out, run)`, with `clear` as it is
// at each place.
template <class Convert>
void append_with_clears(std::string& out, std::string_view text, std::string_view clear,
                        std::span<const std::size_t> clears_at, Convert convert) {
  std::size_t from = 0;
  for (const std::size_t at : clears_at) {
    convert(out, text.substr(from, at - from));
    out.append(clear);
    from = at;
  }
  convert(out, text.substr(from));
}

}  // namespace console
