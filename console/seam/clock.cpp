// The clock: the C library's, in whole seconds (in the page, Date.now()). The
// same on every platform, so each platform's object library takes this file.
#include "clock.h"

namespace console::platform {

std::time_t time() { return std::time(nullptr); }

}  // namespace console::platform
