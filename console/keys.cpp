/*
 * Collects terminal bytes until they convert to one key, then queues it for next(); no step
 * depends on time.
 */
#include "keys.h"

#include <utility>

namespace console {

KeyDecoder::KeyDecoder(CharToKey to_key) : to_key_(std::move(to_key)) {}

void KeyDecoder::feed(unsigned char byte, Millis /*now*/) {
  pending_ += static_cast<char>(byte);
  const int key = to_key_(pending_);
  // Bytes stay pending: a two-byte letter gives no key on the first call, one on the second.
  if (key < 0) return;
  keys_.push_back(static_cast<unsigned char>(key));
  pending_.clear();
}

void KeyDecoder::tick(Millis /*now*/) {}

std::optional<KeyDecoder::Millis> KeyDecoder::deadline() const { return std::nullopt; }

std::optional<unsigned char> KeyDecoder::next() {
  if (keys_.empty()) return std::nullopt;
  const unsigned char key = keys_.front();
  keys_.pop_front();
  return key;
}

}  // namespace console
