// The console in a web page: the game compiled to WebAssembly, its screen a
// terminal emulator in the page, its keys the browser's key events. The only
// file with <emscripten.h>.
//
// Contents:
//   the page's side     what the page's script gives the game (EM_JS)
//   standard output     the bytes of a frame, handed over once a frame
//   keys                one event awaited at a time, mapped by webkeys
//   word lists          the files the page put in the program's memory
//   the heap in use     for the page's benchmarks
//
// The clock needs nothing here: emscripten's time() is the page's Date.now().
//
// Only the key read awaits the page (ASYNCIFY), and it is reached by direct
// calls alone from getch: an await below an indirect call (a streambuf's
// virtual overflow, say) would stop the program, since indirect calls are
// not instrumented.

#include <emscripten.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "cp866.h"
#include "files.h"
#include "platform.h"
#include "webkeys.h"

// ---- the page's side -----------------------------------------------------------

// Hands the page `size` CP866 bytes of the screen.
EM_JS(void, viselica_screen, (const char* data, std::size_t size), {
  Module.viselicaScreen(HEAPU8.slice(data, data + size));
});

// A line of UTF-8 text for the page to show beside the terminal.
EM_JS(void, viselica_notice, (const char* data, std::size_t size), {
  Module.viselicaNotice(UTF8ToString(data, size));
});

// Waits for the next key event and leaves it packed in `buffer` as
// "mods<TAB>code<TAB>key", in UTF-8; its length.
EM_ASYNC_JS(int, viselica_next_key, (char* buffer, int size), {
  const packed = await Module.viselicaNextKey();
  return stringToUTF8(packed, buffer, size);
});

namespace console {
namespace {

// A frame: CRs added already; the page gets it before the key wait.
std::string kept;

// Key bytes of the last event not yet read: the scan code after a 0.
std::string keys_ahead;
std::size_t next_ahead = 0;

// Where the page puts the sample list, for the word choice to fall back on.
constexpr const char* sample_path = "/sample/word.txt";

std::string to_cp866(std::string_view utf8) {
  const std::string text(utf8);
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

namespace platform {

Screen start() {
  // The terminal in the page: it shows what it gets, moving to the next line
  // only on CR LF, and clears with ESC [H ESC [2J.
  return Screen{.terminal = true, .adds_cr = false, .can_clear = true};
}

// ---- standard output -------------------------------------------------------------

bool hold(const char* data, std::size_t size) {
  kept.append(data, size);
  return true;
}

bool write_out() {
  if (kept.empty()) return true;
  viselica_screen(kept.data(), kept.size());
  kept.clear();
  return true;
}

std::string write_failure() { return {}; }

// The page's terminal decodes CP866 itself.
void to_screen(std::string& out, std::string_view cp866) { out.append(cp866); }

void screen_clear(std::string& out) { out += "\x1b[H\x1b[2J"; }

void clear() {}  // standard output is always the page's terminal

// ---- keys ----------------------------------------------------------------------

int read_key() {
  while (next_ahead == keys_ahead.size()) {
    char packed[1024];
    const int size = viselica_next_key(packed, sizeof packed);
    keys_ahead = webkeys::key_bytes(std::string_view(packed, static_cast<std::size_t>(size)));
    next_ahead = 0;
  }
  return static_cast<unsigned char>(keys_ahead[next_ahead++]);
}

bool hangup_pending() { return false; }

QuitKey quit_key_name() { return {}; }  // a page has no quit character

std::string system_language() { return "ru_RU"; }

void restore() {}  // the page's terminal keeps the last screen

void write_error(std::string_view utf8_line) {
  viselica_notice(utf8_line.data(), utf8_line.size());
}

bool write_text(std::string_view utf8_text) {
  const std::string bytes = to_cp866(utf8_text);
  viselica_screen(bytes.data(), bytes.size());
  return true;
}

}  // namespace platform

// ---- word lists -------------------------------------------------------------------

namespace files {

int open_list(const char* path) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return -1;
  struct stat st {};
  int error = 0;
  if (::fstat(fd, &st) != 0)
    error = errno;
  else if (S_ISDIR(st.st_mode))
    error = EISDIR;
  else if (!S_ISREG(st.st_mode))
    error = not_regular;
  if (error == 0) return fd;
  (void)::close(fd);
  errno = error;
  return -1;
}

long read_list(int fd, void* data, std::size_t size) {
  return static_cast<long>(::read(fd, data, size));
}

void close_list(int fd) { (void)::close(fd); }

std::string sample_list() { return sample_path; }

}  // namespace files
}  // namespace console

// For the page's benchmarks: the bytes of the program's heap in use.
extern "C" EMSCRIPTEN_KEEPALIVE std::size_t viselica_heap_in_use() {
  return static_cast<std::size_t>(mallinfo().uordblks);
}
