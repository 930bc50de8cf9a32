#pragma once
// PC keyboard scan codes shared by every platform's key reader: how a held
// modifier changes an extended key's code, and the Alt codes of the
// character keys.

#include <cstddef>

namespace console::scancodes {

// Modifier bits as xterm counts them: its "Esc [ 1 ; m X" has m = 1 + bits.
// Meta counts as Alt.
enum : unsigned { shift = 1, alt = 2, ctrl = 4, meta = 8 };

// F11 and F12 as the PC's extended BIOS reports them.
inline constexpr unsigned char f11 = 0x85, f12 = 0x86;

// The scan code of `scan` with `mods` held. Of several modifiers the PC
// keeps one, Alt before Ctrl before Shift; Shift on the cursor pad changes
// nothing.
unsigned char with_mods(unsigned char scan, unsigned mods);

// The Alt code of the key with make code `make`: a letter's or a
// punctuation key's make code itself, 0x78..0x83 for 1..0, - and =; 0 for a
// key without one.
unsigned char alt_code(unsigned char make);

// The make code (set 1, the same on every layout) of the US-layout key whose
// unshifted character is `latin`: letters, digits, - = [ ] ; ' ` \ , . and /;
// 0 for any other character.
unsigned char make_of(char latin);

}  // namespace console::scancodes
