#pragma once
// The fake platform's script (script.cpp), read by its lists (lists.cpp)
// and its keys (console.cpp).

#include <cstddef>

namespace fake {

// The keys read so far.
extern std::size_t keys_read;
// The signal that came, once one has; 0 before.
extern int signal_number;

// Makes the changes whose time has come: lists written or removed, the clock
// moved.
void apply_changes();

// The next due event that a wait or interruption() gives (a signal, a hangup, the
// quit key; a spoilt screen only to a key wait), taken and turned into what
// read_key or interruption gives; 0 when none is due.
int take_event(bool key_wait);

}  // namespace fake
