// The fuzz input is what a UTF-8 terminal might send: a 3-byte header, then
// the bytes. The header picks a point to split them at and a pause shorter
// than the Esc wait. A key's bytes split by such a pause (a read that came
// back with part of them) must decode as if they had come together, every
// character must convert to one CP866 byte (or wait for more), no byte may
// give more than one key, and the decoder must keep only a bounded amount.

#include <sanitizer/allocator_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "recode.h"
#include "terminal_keys.h"

namespace {

using console::KeyDecoder;

[[noreturn]] void broken(const char* what) {
  (void)std::fprintf(stderr, "keys fuzz: %s\n", what);
  std::abort();
}

void check(bool ok, const char* what) {
  if (!ok) broken(what);
}

// Beyond a pending sequence of max_sequence bytes, a string's spare room and
// a few queued keys, nothing should stay allocated while bytes stream in.
constexpr std::size_t memory_bound = 1024;

const console::Cp866In& utf8() {
  static const console::Cp866In in("UTF-8");
  return in;
}

int to_key(std::string_view bytes) {
  const int key = utf8().key(bytes);
  check(key == console::Cp866In::incomplete || key == console::Cp866In::no_character ||
            (key >= 0 && key <= 255),
        "a character decodes to no byte");
  return key;
}

struct Decoding {
  KeyDecoder decoder{to_key};
  std::vector<unsigned char> keys;
  std::size_t base = 0;  // allocated bytes before the first byte came

  // Room for the keys of `size` bytes (twice over, so that too many keys are
  // told apart from a growing decoder) is made first: only the decoder's own
  // memory may grow.
  explicit Decoding(std::size_t size) {
    keys.reserve(2 * size + 2);
    base = __sanitizer_get_current_allocated_bytes();
  }

  void feed(std::string_view bytes, KeyDecoder::Millis now) {
    for (const char b : bytes) {
      decoder.feed(static_cast<unsigned char>(b), now);
      drain();
    }
  }

  void settle(KeyDecoder::Millis now) {
    decoder.tick(now);
    drain();
  }

  void drain() {
    while (const auto key = decoder.next()) keys.push_back(*key);
    const std::size_t held = __sanitizer_get_current_allocated_bytes();
    check(held <= base || held - base <= memory_bound, "the decoder keeps growing");
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // iconv loads its modules on first use; that memory is not the decoder's.
  to_key("\xd0\xb9");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return -1;  // no header: not an input of this target
  const auto pause = static_cast<KeyDecoder::Millis>(data[0] % KeyDecoder::esc_wait);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 3), size - 3);
  const std::size_t split = (data[1] | static_cast<std::size_t>(data[2]) << 8) % (bytes.size() + 1);

  constexpr KeyDecoder::Millis start = 1'000'000;
  constexpr KeyDecoder::Millis later = 10 * KeyDecoder::esc_wait;  // past every deadline

  std::vector<unsigned char> together;
  {
    Decoding one(bytes.size());
    one.feed(bytes, start);
    one.settle(start + later);
    together = std::move(one.keys);
  }
  // A key is at least one byte.
  check(together.size() <= bytes.size(), "more keys than bytes");

  Decoding two(bytes.size());
  two.feed(bytes.substr(0, split), start);
  two.feed(bytes.substr(split), start + pause);
  two.settle(start + pause + later);
  check(two.keys == together, "a split read decodes differently");
  return 0;
}
