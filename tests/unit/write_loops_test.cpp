// The loops that move bytes on both platforms, run through their replaceable
// system calls: the POSIX write to standard output, key read and list read, and the
// Windows write (plain code, so Linux runs it too) with its UTF-16 text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include "cp866.h"
#include "list_files.h"
#include "posix.h"
#include "utf16.h"
#include "write_loop.h"

namespace {

namespace posix = console::posix;

// ---- POSIX ------------------------------------------------------------------------

// One call's outcome: bytes taken (at most what was asked), or -1 and errno.
struct Outcome {
  long result;
  int error = 0;
};

struct Script {
  std::deque<Outcome> outcomes;  // then every call takes all
  std::string written;
  int polls = 0;
};
Script* script = nullptr;

ssize_t scripted(const void* data, std::size_t size) {
  Outcome o{static_cast<long>(size)};
  if (!script->outcomes.empty()) {
    o = script->outcomes.front();
    script->outcomes.pop_front();
  }
  if (o.result < 0) {
    errno = o.error;
    return -1;
  }
  const auto n = std::min(size, static_cast<std::size_t>(o.result));
  script->written.append(static_cast<const char*>(data), n);
  return static_cast<ssize_t>(n);
}

class PosixCalls : public testing::Test {
 protected:
  void SetUp() override {
    script = &script_;
    posix::calls.write = [](int, const void* data, std::size_t size) { return scripted(data, size); };
    posix::calls.send = [](int, const void* data, std::size_t size, int) {
      return scripted(data, size);
    };
    posix::calls.ppoll = [](pollfd* fds, nfds_t count, const timespec*, const sigset_t*) {
      ++script->polls;
      for (nfds_t i = 0; i < count; ++i) fds[i].revents = i == 0 ? fds[i].events : short{0};
      return 1;
    };
  }
  void TearDown() override {
    posix::calls = posix::system_calls();
    script = nullptr;
  }
  Script script_;
};

TEST_F(PosixCalls, WriteGoesOnUntilAllIsWrittenOrAWriteFails) {
  const std::string data = "Игра \"Виселица\"\r\n";
  const struct {
    const char* name;
    std::vector<Outcome> outcomes;
    int error;             // what write_fully gives
    std::size_t written;   // bytes of data written by then
    int polls;
  } cases[] = {
      {"at once", {}, 0, data.size(), 0},
      {"EAGAIN waits for room", {{-1, EAGAIN}, {-1, EAGAIN}}, 0, data.size(), 2},
      {"EINTR tries again", {{-1, EINTR}}, 0, data.size(), 0},
      {"short writes go on", {{3}, {1}, {5}}, 0, data.size(), 0},
      {"nothing taken fails", {{4}, {0}}, EIO, 4, 0},
      {"EPIPE fails", {{2}, {-1, EPIPE}}, EPIPE, 2, 0},
      {"ENOSPC fails", {{-1, ENOSPC}}, ENOSPC, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool socket : {false, true}) {
      script_ = Script{{c.outcomes.begin(), c.outcomes.end()}, {}, 0};
      std::string_view text = data;
      EXPECT_EQ(posix::write_fully({.fd = 7, .socket = socket}, text), c.error);
      EXPECT_EQ(script_.written, data.substr(0, c.written));
      EXPECT_EQ(script_.polls, c.polls);
    }
  }
}

TEST_F(PosixCalls, AWriteThatMayBlockWaitsFirstAndTakesAPipesRoomAtATime) {
  const std::string data(10000, 'x');
  std::string_view text = data;
  EXPECT_EQ(posix::write_fully({.fd = 7, .may_block = true}, text), 0);
  EXPECT_EQ(script_.written, data);
  EXPECT_EQ(script_.polls, 3);  // 4096 + 4096 + 1808
}

// A signal that does not end the game (a resize, a SIGCONT) cuts the wait
// for room short: the write goes on, and the stream stays good.
TEST_F(PosixCalls, ASignalDuringTheWaitForRoomFailsNothing) {
  posix::calls.ppoll = [](pollfd*, nfds_t, const timespec*, const sigset_t*) {
    if (++script->polls > 2) return 1;
    errno = EINTR;
    return -1;
  };
  const std::string data = "Осталось попыток: 1";
  // Not blocking: each EAGAIN waits, the first two waits cut short. Blocking:
  // the write waits for a wait that sees room, since it would block unheard.
  script_ = Script{{{-1, EAGAIN}, {-1, EAGAIN}, {-1, EAGAIN}}, {}, 0};
  std::string_view text = data;
  EXPECT_EQ(posix::write_fully({.fd = 7}, text), 0);
  EXPECT_EQ(script_.written, data);
  EXPECT_EQ(script_.polls, 3);
  script_ = Script{};
  text = data;
  EXPECT_EQ(posix::write_fully({.fd = 7, .may_block = true}, text), 0);
  EXPECT_EQ(script_.written, data);
  EXPECT_EQ(script_.polls, 3);
}

// A list's read: a signal's EINTR goes up to the reader, which asks whether
// to stop; EAGAIN, which only a file standing for something else answers,
// refuses the list as a FIFO is refused; the rest as the system says.
TEST_F(PosixCalls, AListReadPassesEintrUpAndRefusesWhatWouldWait) {
  posix::calls.read = [](int, void* data, std::size_t size) -> ssize_t {
    const Outcome o = script->outcomes.front();
    script->outcomes.pop_front();
    if (o.result < 0) {
      errno = o.error;
      return -1;
    }
    const auto n = std::min(size, static_cast<std::size_t>(o.result));
    std::fill_n(static_cast<char*>(data), n, 'x');
    return static_cast<ssize_t>(n);
  };
  struct Case {
    Outcome read;
    long result;
    int error;  // errno after a failed read
  };
  const Case cases[] = {
      {{7}, 7, 0},
      {{0}, 0, 0},
      {{-1, EINTR}, -1, EINTR},
      {{-1, EAGAIN}, -1, console::platform::not_regular},
      {{-1, EWOULDBLOCK}, -1, console::platform::not_regular},
      {{-1, EIO}, -1, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read.error);
    script_.outcomes = {c.read};
    char block[16];
    errno = 0;
    EXPECT_EQ(console::platform::read_list(3, block, sizeof block), c.result);
    if (c.result < 0) {
      EXPECT_EQ(errno, c.error);
    }
  }
}

TEST_F(PosixCalls, AKeyReadGoesOnAfterEagainAndEintrAndEndsAtTheEnd) {
  posix::calls.read = [](int, void* data, std::size_t) -> ssize_t {
    const Outcome o = script->outcomes.front();
    script->outcomes.pop_front();
    if (o.result < 0) {
      errno = o.error;
      return -1;
    }
    if (o.result > 0) *static_cast<unsigned char*>(data) = static_cast<unsigned char>(o.result);
    return o.result > 0 ? 1 : 0;
  };
  script_.outcomes = {{-1, EAGAIN}, {-1, EINTR}, {-1, EWOULDBLOCK}, {0xA4}};
  EXPECT_EQ(posix::read_byte(-1), 0xA4);
  EXPECT_EQ(script_.polls, 4);
  script_.outcomes = {{0}};
  EXPECT_EQ(posix::read_byte(-1), posix::at_end);
  script_.outcomes = {{-1, EIO}};
  EXPECT_EQ(posix::read_byte(-1), posix::at_end);
  posix::calls.ppoll = [](pollfd*, nfds_t, const timespec* timeout, const sigset_t*) {
    return timeout != nullptr ? 0 : 1;
  };
  EXPECT_EQ(posix::read_byte(50), posix::timed_out);
}

// ---- Windows ----------------------------------------------------------------------

namespace windows = console::windows;

struct WinOutcome {
  bool ok;
  unsigned long done_or_error;  // units taken, or the error code
};

struct WinScript {
  std::deque<WinOutcome> outcomes;  // then every call takes all
  std::string written;
  std::size_t unit = 1;
  int pauses = 0;
  bool ending = false;
  int wrong_calls = 0;  // WriteFile for a console's units, WriteConsoleW for bytes
};
WinScript* win = nullptr;

// WriteFile and WriteConsoleW alike, as the script says.
bool scripted_write(void*, const char* data, unsigned long units, unsigned long& done,
                    unsigned long& error) {
  WinOutcome o{true, units};
  if (!win->outcomes.empty()) {
    o = win->outcomes.front();
    win->outcomes.pop_front();
  }
  done = 0;
  error = 0;
  if (!o.ok) {
    error = o.done_or_error;
    return false;
  }
  done = std::min(units, o.done_or_error);
  win->written.append(data, done * win->unit);
  return true;
}

}  // namespace

// The loop's system calls on a host that is not Windows: the script's.
console::windows::Calls console::windows::system_calls() {
  return {[](void* h, const char* data, unsigned long units, unsigned long& done,
             unsigned long& error) {
            win->wrong_calls += static_cast<int>(win->unit != 1);
            return scripted_write(h, data, units, done, error);
          },
          [](void* h, const char* data, unsigned long units, unsigned long& done,
             unsigned long& error) {
            win->wrong_calls += static_cast<int>(win->unit != 2);
            return scripted_write(h, data, units, done, error);
          },
          [] { ++win->pauses; }, [] { return win->ending; }};
}

namespace {

TEST(WindowsWrite, GoesOnUntilAllIsWrittenOrAWriteFails) {
  constexpr unsigned long broken_pipe = 109, disk_full = 112;
  const std::string data = "0123456789abcdef";
  const struct {
    const char* name;
    std::vector<WinOutcome> outcomes;
    bool ending;
    unsigned long error;
    std::size_t written;  // units
    int pauses;
  } cases[] = {
      {"at once", {}, false, 0, 8, 0},
      {"short writes go on", {{true, 3}, {true, 1}}, false, 0, 8, 0},
      {"a pipe that took nothing is tried again", {{true, 0}, {true, 0}}, false, 0, 8, 2},
      {"a cancelled write goes on", {{false, windows::error_operation_aborted}}, false, 0, 8, 0},
      {"but not once the game ends", {{true, 2}, {false, windows::error_operation_aborted}}, true,
       windows::error_operation_aborted, 2, 0},
      {"a broken pipe fails", {{true, 5}, {false, broken_pipe}}, false, broken_pipe, 5, 0},
      {"a full disk fails", {{false, disk_full}}, false, disk_full, 0, 0},
      {"a failure without a code", {{false, 0}}, false, windows::error_write_fault, 0, 0},
      {"nothing taken for a second once the game ends",
       std::vector<WinOutcome>(200, {true, 0}), true, windows::error_write_fault, 0, 100},
      {"nothing taken for longer, the game going on", std::vector<WinOutcome>(150, {true, 0}),
       false, 0, 8, 150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::size_t unit : {1, 2}) {
      WinScript s{{c.outcomes.begin(), c.outcomes.end()}, {}, unit, 0, c.ending};
      win = &s;
      const std::size_t size = 8 * unit;
      EXPECT_EQ(windows::write_fully(nullptr, data.data(), size, unit == 2), c.error);
      EXPECT_EQ(s.written, data.substr(0, c.written * unit));
      EXPECT_EQ(s.pauses, c.pauses);
      EXPECT_EQ(s.wrong_calls, 0);
      win = nullptr;
    }
  }
}

TEST(WindowsWrite, AFailuresCodeSaysWhatFailed) {
  using Failure = console::platform::WriteFailure;
  const struct {
    unsigned long error;
    Failure::Kind kind;
  } cases[] = {
      {0, Failure::none},
      {109, Failure::reader_gone},  // ERROR_BROKEN_PIPE
      {232, Failure::reader_gone},  // ERROR_NO_DATA: the pipe is being closed
      {233, Failure::reader_gone},  // ERROR_PIPE_NOT_CONNECTED
      {112, Failure::no_space},     // ERROR_DISK_FULL
      {39, Failure::no_space},      // ERROR_HANDLE_DISK_FULL
      {6, Failure::closed},         // ERROR_INVALID_HANDLE
      {223, Failure::too_large},    // ERROR_FILE_TOO_LARGE
      {29, Failure::other},         // ERROR_WRITE_FAULT
      {5, Failure::other},          // ERROR_ACCESS_DENIED
  };
  for (const auto& c : cases) EXPECT_EQ(windows::failure_kind(c.error), c.kind) << c.error;
}

// Every byte of the table, each alone and all in one run: CP866 as the
// console's characters.
TEST(WindowsText, EveryCp866ByteIsItsCharacterInUtf16) {
  std::string all;
  for (int b = 0; b < 256; ++b) {
    std::string one;
    console::append_utf16(one, std::string(1, static_cast<char>(b)));
    const char32_t want = b < 0x80 ? static_cast<char32_t>(b) : console::cp866_upper[b - 0x80];
    ASSERT_EQ(one.size(), 2U) << b;
    EXPECT_EQ(static_cast<unsigned char>(one[0]) | static_cast<unsigned char>(one[1]) << 8,
              static_cast<int>(want))
        << "byte " << b;
    all += static_cast<char>(b);
  }
  std::string run;
  console::append_utf16(run, all);
  ASSERT_EQ(run.size(), 512U);
  // Landmarks of the table, from outside it: А, а, р, Ё, ё and the no-break space.
  const auto at = [&](std::size_t b) {
    return static_cast<unsigned char>(run[2 * b]) | static_cast<unsigned char>(run[2 * b + 1]) << 8;
  };
  EXPECT_EQ(at(0x7F), 0x7F);
  EXPECT_EQ(at(0x80), 0x410);
  EXPECT_EQ(at(0xA0), 0x430);
  EXPECT_EQ(at(0xE0), 0x440);
  EXPECT_EQ(at(0xF0), 0x401);
  EXPECT_EQ(at(0xF1), 0x451);
  EXPECT_EQ(at(0xFF), 0xA0);
}

}  // namespace
