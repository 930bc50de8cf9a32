#pragma once
// Turns the bytes a terminal sends into the key bytes of a PC keyboard.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace console {

class KeyDecoder {
 public:
  using Millis = std::int64_t;
  // The CP866 byte of one character in the terminal's encoding, or -1 while
  // the bytes are only the start of one.
  using CharToKey = std::function<int(std::string_view)>;

  explicit KeyDecoder(CharToKey to_key);

  // One byte from the terminal, arrived at `now`.
  void feed(unsigned char byte, Millis now);
  // Time has passed without a byte: settles what waits on a deadline.
  void tick(Millis now);
  // When a pending sequence (a lone Esc) must be settled, if one waits.
  std::optional<Millis> deadline() const;
  // The next decoded key byte, in the order the keys came.
  std::optional<unsigned char> next();

 private:
  CharToKey to_key_;
  std::string pending_;
  std::deque<unsigned char> keys_;
};

}  // namespace console
