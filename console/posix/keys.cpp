// The POSIX console's keys: where they are read from, the wait for one byte,
// the key decoder over them, a long task's interruption and the quit key.
// A wake goes to job control (job_control.cpp) before the next wait.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

#include "platform.h"
#include "posix.h"
#include "recode.h"
#include "terminal_keys.h"

namespace console::posix {
namespace {

static_assert(Cp866In::incomplete == KeyDecoder::incomplete &&
              Cp866In::no_character == KeyDecoder::no_character);

// Where keys are read from (standard input, the raw terminal's included, or
// a pipe opened again), and whether a read of them may block. A read that
// blocks cannot see a signal that comes just before it, so it is made only
// after ppoll, where signals come in; a pipe opened again without blocking is
// read at once instead, and waited for only when it is empty.
struct KeyInput {
  int fd = STDIN_FILENO;
  bool poll_first = true;
};
KeyInput key_input;

std::unique_ptr<Cp866In> key_recode;
std::unique_ptr<KeyDecoder> decoder;  // keys from a raw terminal; none: every byte a key

}  // namespace

void start_piped_keys() {
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0) return;
  if (S_ISREG(st.st_mode)) {
    key_input.poll_first = false;  // a file is read without waiting for a writer
    return;
  }
  if (!S_ISFIFO(st.st_mode)) return;
  if ((::fcntl(STDIN_FILENO, F_GETFL) & O_NONBLOCK) != 0) {
    key_input.poll_first = false;  // it already does not block
    return;
  }
  // Descriptor 0 itself is left as it was, for the programs that share it;
  // bytes are still taken one key at a time, so those after the last key
  // stay in the pipe for them.
  const int fd = off_standard(reopen(STDIN_FILENO, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // No /proc: each read after a wait, as on a socket. What that gives up: a
  // byte another reader of the pipe takes between the two leaves the read
  // waiting for the next, deaf meanwhile to a resize or a SIGCONT.
  if (fd < 0) return;
  key_input.fd = fd;
  key_input.poll_first = false;
}

void start_key_recode(const std::string& codeset) {
  key_recode = std::make_unique<Cp866In>(codeset);
}

void start_decoder() {
  decoder = std::make_unique<KeyDecoder>(
      [](std::string_view bytes) { return key_recode->key(bytes); });
}

int read_byte(int timeout_ms) {
  for (;;) {
    if (waits_bounded() || redraw_wanted()) return woken;
    if (!key_input.poll_first) {
      unsigned char byte = 0;
      const ssize_t n = calls.read(key_input.fd, &byte, 1);
      if (n == 1) return byte;
      if (n == 0) return at_end;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return at_end;
    }
    pollfd p[3] = {{key_input.fd, POLLIN, 0}, {wake_fd(), POLLIN, 0}, {stop_fd(), POLLIN, 0}};
    const timespec wait{timeout_ms / 1000, (timeout_ms % 1000) * 1'000'000L};
    const int fds = calls.ppoll(p, 3, timeout_ms < 0 ? nullptr : &wait, nullptr);
    if ((p[1].revents & POLLIN) != 0) drain_wake();
    if (fds < 0 && errno == EINTR) continue;
    if (fds < 0) return at_end;
    if (fds == 0) return timed_out;
    if ((p[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
    unsigned char byte = 0;
    const ssize_t n = calls.read(key_input.fd, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    return at_end;  // end of input, or the terminal is gone
  }
}

}  // namespace console::posix

namespace console::platform {

int read_key() {
  for (;;) {
    if (posix::decoder) {
      if (const auto key = posix::decoder->next()) return *key;  // typed ahead first
    }
    int timeout = -1;
    if (posix::decoder) {
      if (const auto deadline = posix::decoder->deadline())
        timeout = static_cast<int>(std::max<KeyDecoder::Millis>(0, *deadline - posix::now_ms()));
    }
    posix::take_keys();
    const int byte = posix::read_byte(timeout);
    if (byte == posix::woken) {
      if (posix::fatal_signal() != 0) return ended_by_signal;
      if (posix::hung_up()) return no_more_keys;
      posix::make_stop();
      if (posix::take_redraw()) return screen_spoilt;
    } else if (byte == posix::at_end) {
      return no_more_keys;
    } else if (byte == posix::timed_out) {
      posix::decoder->tick(posix::now_ms());
    } else if (!posix::decoder) {
      return byte;  // piped keys: every byte a key
    } else if (const auto at = posix::arrived_at(); byte == posix::quit_char()) {
      return quit_pressed;
    } else {
      posix::decoder->feed(static_cast<unsigned char>(byte), at);
    }
  }
}

int interruption() {
  if (posix::fatal_signal() != 0) return ended_by_signal;
  if (posix::hung_up()) return no_more_keys;
  posix::make_stop();
  // Keys typed meanwhile are read now, to find the quit key among them; the
  // others wait in the decoder for the key wait.
  while (posix::decoder && posix::raw_applied()) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const timespec now{0, 0};
    if (posix::calls.ppoll(&p, 1, &now, nullptr) <= 0 || (p.revents & POLLIN) == 0) break;
    unsigned char byte = 0;
    const ssize_t n = posix::calls.read(STDIN_FILENO, &byte, 1);
    if (n == 0) return no_more_keys;
    if (n < 0) break;  // an interrupted read: asked again at the next interruption()
    const auto at = posix::arrived_at();
    if (byte == posix::quit_char()) return quit_pressed;
    posix::decoder->feed(byte, at);
  }
  return 0;
}

std::string quit_key_name(bool& terminal_setting) {
  terminal_setting = true;
  // The settings saved at start, or before it those of the terminal the keys
  // would come from; a terminal's default where none can be asked.
  termios settings{};
  if (posix::decoder) {
    settings = posix::original_modes();
  } else if (tcgetattr(STDIN_FILENO, &settings) != 0) {
    const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const bool asked = tty >= 0 && tcgetattr(tty, &settings) == 0;
    if (tty >= 0) ::close(tty);
    if (!asked) return "Ctrl-\\";
  }
  const cc_t quit = settings.c_cc[VQUIT];
  if (quit == _POSIX_VDISABLE) return "";
  // As stty shows it: "M-" for the high bit, "Ctrl-" for a control character.
  std::string name = (quit & 0x80) != 0 ? "M-" : "";
  const auto c = static_cast<char>(quit & 0x7f);
  if (c < 0x20)
    name += std::string("Ctrl-") + static_cast<char>(c + 0x40);
  else if (c == 0x7f)
    name += "Ctrl-?";
  else
    name += c;
  return name;
}

std::string system_language() { return {}; }

}  // namespace console::platform
