#pragma once
// Turns the bytes a terminal sends into the key bytes of a PC keyboard.
//
// A key with an extended code gives 0, then its scan code, both queued at
// once. Esc and a key within `esc_wait` is Alt with that key; what has no
// Alt code gives 27 and then the key itself. In detail:
//  - Esc then a letter (either case), a digit, - = [ ] ; ' ` \ , . or /:
//    0 and that key's Alt code. A Cyrillic letter counts as the key it sits
//    on in the ЙЦУКЕН layout, as on a PC: Esc Й is Alt+Q.
//  - Esc then Esc and a key's sequence (rxvt's Alt+arrow): that key with Alt.
//  - Esc then anything else: 27, then that byte decoded as itself.
//  - Esc [ and Esc O that go no further (the wait runs out, or the next byte
//    cannot continue them) are what a terminal sends for Alt+[ and Alt+O,
//    and give those.
//  - A longer sequence cut short, by the wait or by a byte that cannot be in
//    it, gives nothing; the byte that cut it is decoded anew. So does a
//    well-formed sequence that names no PC key.
//  - Bytes past `max_sequence` in one sequence are skipped without being
//    kept, up to its final byte.

#include <cstddef>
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
  // The CP866 byte of one character in the terminal's encoding ('?' for one
  // CP866 lacks); `incomplete` while the bytes are only the start of one;
  // `no_character` for bytes that spell none. Where one character ends is
  // the converter's to say.
  using CharToKey = std::function<int(std::string_view)>;
  static constexpr int incomplete = -1;
  static constexpr int no_character = -2;

  // A terminal writes a key's whole sequence at once, so its bytes arrive
  // together even over ssh, while nobody presses Esc and a second key within
  // 50 ms (quick typing is 100 ms or more a key); and 50 ms after Esc is
  // still too short to notice as lag.
  static constexpr Millis esc_wait = 50;
  // Well past any key's sequence: the longest, such as Esc [24;16~, is
  // under ten bytes.
  static constexpr std::size_t max_sequence = 32;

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
  // Decodes what `pending_` holds as far as it goes; `timed_out` settles an
  // unfinished sequence at its front.
  void decode(bool timed_out);

  CharToKey to_key_;
  std::string pending_;             // bytes of a key not yet whole
  bool skipping_ = false;           // inside an overlong sequence, kept no more
  std::optional<Millis> deadline_;  // when the pending sequence is settled
  std::deque<unsigned char> keys_;
};

}  // namespace console
