#pragma once
// CP866 text as the Windows console's characters: UTF-16 little-endian, by
// the table of cp866.h, as WriteConsoleW is given it.

#include <string>
#include <string_view>

namespace console {

// Appends the UTF-16LE units of the CP866 text to `out`, two bytes a character.
void append_utf16(std::string& out, std::string_view cp866);

}  // namespace console
