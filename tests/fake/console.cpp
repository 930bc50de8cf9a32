// The fake platform's console: keys from the script, standard output and
// standard error kept for the run's outcome (see fake_platform.h).
#include <csignal>
#include <cstdlib>

#include "events.h"
#include "fake_platform.h"
#include "platform.h"
#include "run.h"

namespace fake {

namespace {

// Stays set once an output fills up, so every later write_out fails too, even one that would fit.
console::platform::WriteFailure failure;

}  // namespace

console::platform::Screen terminal() {
  console::platform::Screen screen;
  screen.terminal = true;
  screen.can_clear = true;
  screen.clear = clear;
  return screen;
}

}  // namespace fake

namespace console::platform {

std::string start(Screen& screen) {
  // The screen is filled in even when the start is to fail; an empty result means it started.
  screen = fake::platform.screen;
  return fake::platform.start_error;
}

void restore() { ++fake::outcome.restores; }

bool ending() { return fake::signal_number != 0; }

void die() {
  // Death by a signal skips the atexit handlers, so the outcome must be handed over before raise.
  fake::report();
  // As the real platform does: the signal's default action, which the parent sees.
  (void)std::signal(fake::signal_number, SIG_DFL);
  (void)std::raise(fake::signal_number);
  std::_Exit(128 + fake::signal_number);
}

bool write_out(std::string_view text, std::string_view clear,
               std::span<const std::size_t> clears_at) {
  if (fake::failure.kind != WriteFailure::none) return false;
  fake::Outcome& o = fake::outcome;
  const std::size_t size = text.size() + clear.size() * clears_at.size();
  // All or nothing: with room for 10 bytes and 8 written, 3 more fail and none is kept.
  // Subtracting avoids the overflow that adding to `size` could cause.
  if (size > fake::platform.output_room - o.out.size()) {
    fake::failure.kind = fake::platform.full;
    return false;
  }
  // Offsets count in `text` and must ascend: "abcd" with clears at 0 and 2 gives clear, "ab",
  // clear, "cd".
  std::size_t from = 0;
  for (const std::size_t at : clears_at) {
    o.out.append(text.substr(from, at - from)).append(clear);
    from = at;
  }
  o.out.append(text.substr(from));
  o.writes.push_back(size);
  return true;
}

WriteFailure write_failure() { return fake::failure; }

void clear_screen() { ++fake::outcome.clears; }

int read_key() {
  // A due event goes before the next key, and still comes when the keys have run out.
  if (const int event = fake::take_event(true); event != 0) return event;
  if (fake::keys_read == fake::platform.keys.size()) return no_more_keys;
  // Through unsigned char a byte such as 0xE0 gives 224, not a negative number.
  return static_cast<unsigned char>(fake::platform.keys[fake::keys_read++]);
}

std::string quit_key_name(bool& terminal_setting) {
  terminal_setting = true;
  return "Ctrl-\\";
}

std::string system_language() { return fake::platform.language; }

void write_error(std::string_view utf8_line) {
  fake::outcome.err.append(utf8_line);
  fake::outcome.err += '\n';
}

bool write_text(std::string_view utf8_text) {
  if (utf8_text.size() > fake::platform.output_room) {
    fake::failure.kind = fake::platform.full;
    return false;
  }
  fake::outcome.text.append(utf8_text);
  return true;
}

}  // namespace console::platform
