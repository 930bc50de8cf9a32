// The clock: the C library's, in whole seconds; in the page, Date.now().
#include "clock.h"

namespace console::platform {

std::time_t time() { return std::time(nullptr); }

}  // namespace console::platform
