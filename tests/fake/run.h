#pragma once
// The run's side of the fake platform (play.cpp): what the run has done so
// far, and its report to the test that forked it.

#include "fake_platform.h"

namespace fake {

extern Outcome outcome;

// Sends the outcome to the test; once.
void report();

}  // namespace fake
