// The fake platform's script of keys and events (see fake_platform.h).
#include "events.h"
#include "fake_platform.h"

namespace fake {

int signal_number = 0;
std::size_t keys_read = 0;

namespace {

std::size_t next = 0;  // the first event not yet taken

bool due() { return next < platform.events.size() && platform.events[next].after <= keys_read; }

}  // namespace

void apply_changes() {
  for (; due(); ++next) {
    const Event& event = platform.events[next];
    if (event.kind == Event::list)
      platform.lists[event.path] = event.content;
    else if (event.kind == Event::no_list)
      platform.lists.erase(event.path);
    else if (event.kind == Event::clock)
      platform.now = event.time;
    else
      return;  // the key wait's or interruption()'s
  }
}

int take_event(bool key_wait) {
  apply_changes();
  if (!due()) return 0;
  const Event& event = platform.events[next];
  switch (event.kind) {
    case Event::signal:
      signal_number = event.number;
      ++next;
      return console::platform::ended_by_signal;
    case Event::hangup: ++next; return console::platform::no_more_keys;
    case Event::quit: ++next; return console::platform::quit_pressed;
    case Event::redraw:
      if (!key_wait) return 0;
      ++next;
      return console::platform::screen_spoilt;
    default: return 0;  // made by apply_changes
  }
}

}  // namespace fake
