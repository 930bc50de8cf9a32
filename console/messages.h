#pragma once
// The console's own line on standard error, worded here from what the
// platform found, so that every platform's reasons read alike in both
// languages.

#include <string>

#include "platform.h"

namespace console {

// The line that tells of output lost for good, in Russian or in English.
std::string lost_output_message(const platform::WriteFailure& why, bool russian);

}  // namespace console
