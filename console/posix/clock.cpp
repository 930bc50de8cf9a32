// The clock: the C library's, in whole seconds.
#include "clock.h"

namespace console::platform {

std::time_t time() { return std::time(nullptr); }

}  // namespace console::platform
