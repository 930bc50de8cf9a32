#pragma once
// The clock the word choice seeds its draw from: part of the seam, with
// platform.h and list_files.h, so that a test can set it.

#include <ctime>

namespace console::platform {

// The current calendar time in whole seconds; stands in for time(nullptr).
std::time_t time();

}  // namespace console::platform
