// The console in a web page: the game compiled to WebAssembly, its screen a
// terminal emulator in the page, its keys the browser's key events.
// console/web is the only place with <emscripten.h>.
//
// Sections, in the order of platform.h:
//   the page's side  what the page's script gives the program (EM_JS)
//   start and end    nothing to set up or give back: the page keeps its terminal
//   output           the bytes of a frame, handed to the page once a frame
//   keys             one event awaited at a time, mapped by codecs/browser_keys
//   messages         errors shown on the page
//
// Only the key read awaits the page (ASYNCIFY), and it is reached by direct
// calls alone from getch: an await below an indirect call (a streambuf's
// virtual overflow, say) would stop the program, since ASYNCIFY leaves the
// indirect calls uninstrumented. The clock (seam/clock.cpp) is emscripten's
// time(), the page's Date.now().

#include <emscripten.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>

#include "browser_keys.h"
#include "cp866.h"
#include "platform.h"
#include "with_clears.h"

// ---- the page's side ---------------------------------------------------------

// Hands the page `size` CP866 bytes for its terminal.
EM_JS(void, viselica_screen, (const char* data, std::size_t size), {
  Module.viselicaScreen(HEAPU8.slice(data, data + size));
});

// A line of UTF-8 text for the page to show beside the terminal.
EM_JS(void, viselica_notice, (const char* data, std::size_t size), {
  Module.viselicaNotice(UTF8ToString(data, size));
});

// Waits for the next key event, packed as "mods<TAB>code<TAB>key", and
// holds it for viselica_take_key; its length in UTF-8, a paste's however long.
EM_ASYNC_JS(int, viselica_next_key, (), {
  Module.viselicaKeyHeld = await Module.viselicaNextKey();
  return lengthBytesUTF8(Module.viselicaKeyHeld);
});

// The event held, in UTF-8, into `buffer` of `size` bytes (its length and one
// for the NUL).
EM_JS(void, viselica_take_key, (char* buffer, int size), {
  stringToUTF8(Module.viselicaKeyHeld, buffer, size);
  Module.viselicaKeyHeld = null;
});

namespace console::platform {
namespace {

// Key bytes of the last event not yet read: the scan code after a 0, a paste.
std::string keys_ahead;
std::size_t next_ahead = 0;

std::string cp866_of(std::string_view utf8) {
  const std::string text(utf8);  // utf8_next reads up to a NUL
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const long cp = utf8_next(text.c_str(), i);
    const int byte = cp < 0 ? -1 : cp866_byte_of(static_cast<char32_t>(cp));
    if (cp == '\n') out += '\r';
    out += static_cast<char>(byte < 0 ? '?' : byte);
  }
  return out;
}

}  // namespace

// ---- start and end -------------------------------------------------------------

std::string start(Screen& screen) {
  // The page's terminal: it shows CP866 decoded, goes to a new line only on
  // CR LF, and clears among the text.
  screen.terminal = true;
  screen.adds_cr = false;
  screen.can_clear = true;
  screen.clear = "\x1b[H\x1b[2J";
  return {};
}

void restore() {}  // the terminal keeps the last screen, as a console does

bool ending() { return false; }  // a page sends no signals; closing it ends all at once

void die() { std::_Exit(1); }

// ---- output ----------------------------------------------------------------------

bool write_out(std::string_view text, std::string_view clear,
               std::span<const std::size_t> clears_at) {
  // The page's terminal shows CP866 as it is; a screen still goes to it whole.
  if (clears_at.empty()) {
    viselica_screen(text.data(), text.size());
    return true;
  }
  static std::string screen;  // kept for its capacity
  screen.clear();
  console::append_with_clears(screen, text, clear, clears_at,
                              [](std::string& out, std::string_view run) { out.append(run); });
  viselica_screen(screen.data(), screen.size());
  return true;
}

WriteFailure write_failure() { return {}; }

void clear_screen() {}  // standard output is the page's terminal, cleared among the text

// ---- keys ------------------------------------------------------------------------

int read_key() {
  while (next_ahead == keys_ahead.size()) {
    const int size = viselica_next_key();
    std::string packed(static_cast<std::size_t>(size) + 1, '\0');
    viselica_take_key(packed.data(), size + 1);
    packed.resize(static_cast<std::size_t>(size));
    keys_ahead = browser_keys::key_bytes(packed);
    next_ahead = 0;
  }
  return static_cast<unsigned char>(keys_ahead[next_ahead++]);
}

int interruption() { return 0; }  // no key ends a game here, and nothing else stops one

std::string quit_key_name(bool& terminal_setting) {
  terminal_setting = false;
  return {};  // the page closes instead
}

// ---- messages --------------------------------------------------------------------

std::string system_language() { return "ru_RU"; }

void write_error(std::string_view utf8_line) {
  viselica_notice(utf8_line.data(), utf8_line.size());
}

bool write_text(std::string_view utf8_text) {
  const std::string bytes = cp866_of(utf8_text);
  viselica_screen(bytes.data(), bytes.size());
  return true;
}

}  // namespace console::platform
