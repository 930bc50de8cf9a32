#pragma once
// What the POSIX console's files share: the system calls that tests replace,
// the signals as recorded, the terminal's modes, and the two loops that move
// bytes (the write to standard output, the read of one key byte).
//
//   calls.cpp       the table of system calls, pselect in ppoll's place
//   signals.cpp     handlers that record, the self-pipe, stops, die
//   terminal.cpp    start and restore, raw mode, keys, the quit key
//   output.cpp      standard output: its descriptor, writes, clears, messages
//   list_files.cpp  the word lists
//   regular_file.cpp  the open of a list, regular files only (the tests'
//                   fake platform opens lists on the disk with it too)
//   recode.cpp      iconv between CP866 and the locale's encoding
//   terminfo.cpp    the terminal's clear and alternate screen
// The clock is the seam's own, the C library's on every platform (seam/clock.cpp).

// The one test of the system: Linux's own calls where they do better than
// POSIX alone (ppoll, pipe2, /proc), unless the build asks for POSIX alone
// (VISELICA_PORTABLE, the portable preset). Elsewhere, and there, the calls of
// POSIX.1-2008 and of the few extensions that macOS, FreeBSD, OpenBSD and
// NetBSD all have, each named where it is used.
#if defined(__linux__) && !defined(VISELICA_PORTABLE)
#define VISELICA_LINUX 1
#else
#define VISELICA_LINUX 0
#endif

#include <poll.h>
#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace console::platform {
struct Screen;
}

namespace console::posix {

// ---- system calls, replaceable by a test --------------------------------------

// The calls the two loops and the word list's reads make; a test puts its
// own in to play EAGAIN, EINTR, short and failed reads and writes. `ppoll` is Linux's, or pselect made to
// look like it where there is none.
struct Calls {
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  ssize_t (*send)(int fd, const void* data, std::size_t size, int flags);
  ssize_t (*read)(int fd, void* data, std::size_t size);
  int (*ppoll)(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask);
};
extern Calls calls;
Calls system_calls();

// ---- signals (signals.cpp) -----------------------------------------------------

// Catches every signal that ends or stops the program, but those ignored at
// start; the handlers only record. `keys_raw`: SIGTSTP is the game's to act on.
void catch_signals(bool keys_raw);

// The signal that ends the program, once one came; 0 before.
int fatal_signal();
// Whether the terminal hung up (SIGHUP).
bool hung_up();
// Whether waits for output are bounded now: something that ends the game came.
bool waits_bounded();
// What is left of the one second that waits for output may take from the
// moment the end came, however many waits a storm of signals cuts short;
// zero once it has passed, or while waits are not bounded. Async-signal-safe.
timespec wait_left();
// Whether a redraw or a stop waits to be taken; take_redraw takes the
// redraw (after a stop, a resize): true once for each.
bool redraw_wanted();
bool take_redraw();
// How many SIGCONTs have come: the game may have changed its terminal's
// foreground only when this changes.
int continue_count();
// The read end of the self-pipe that the handlers write to; -1 without one.
int wake_fd();
// A descriptor readable while a stop asked for waits to be made (polled for
// reading, never read); -1 where stops need none.
int stop_fd();
void drain_wake();
// A stop asked for (SIGTSTP) is made: the terminal given back, the game
// stopped, raw mode again and a redraw once it goes on. A stop the kernel
// would drop (an orphaned process group), or one asked for once the game is
// ending, leaves everything as it is.
void make_stop();
// Whether the game's process group is orphaned: no member has its parent in
// another group of the same session, so the kernel drops every stop.
bool group_orphaned();
// Whether a write to the terminal from the background stops the game: not
// where SIGTTOU is ignored or held off, and the kernel lets the write through.
bool stops_on_output();

// Every caught signal held off, for a test and its wait (ppoll's mask then
// lets them in); the mask as it was is put in `old`.
void hold_signals(sigset_t& old);
void let_signals(const sigset_t& old);

[[noreturn]] void die_of(int sig);

// ---- terminal (terminal.cpp) ---------------------------------------------------

// Whether the game's process group owns the terminal on `fd`; a terminal
// that is not the controlling one knows no job control, and counts as owned.
bool in_foreground(int fd);
// The shell's settings back, and raw mode again (only in the foreground,
// and while the game wants it). Both async-signal-safe; give_back also ends
// the wish for raw mode, for good.
void put_original();
void put_raw();
void give_back();

// One byte of standard input, waiting at most `timeout_ms` (-1: no limit);
// or one of: timed_out, woken (a signal was recorded), at_end.
constexpr int timed_out = -10, woken = -11, at_end = -12;
int read_byte(int timeout_ms);

// ---- output (output.cpp) -------------------------------------------------------

// How standard output or error is written. A pipe or a terminal is opened
// again without blocking (a descriptor of the game's own, off 0..2); a socket
// is sent to without waiting; a file never blocks.
struct Writer {
  int fd;
  bool socket = false;     // written with send, without waiting or SIGPIPE
  bool may_block = false;  // no descriptor of its own: each write is made after a
                           // wait says there is room, and at most PIPE_BUF bytes
  bool own = false;        // fd is the game's own, opened again
};

// Writes all of `data` to `to.fd`; 0, or the errno that failed it. Waits in
// ppoll while it takes nothing, signals let in there; once waits are
// bounded, EAGAIN fails the write when wait_left() has run out.
int write_fully(const Writer& to, const char* data, std::size_t size);

// Sets standard output up at start (a closed one is a failed stream, a pipe
// or terminal gets a descriptor of its own that does not block), with its
// converter for `codeset` and its clear; fills what `screen` says of it but
// adds_cr. An error in words when the converter cannot be made.
std::string start_output(const std::string& codeset, platform::Screen& screen);

// The game plays on the terminal's alternate screen, where it has one: it is
// entered with the first write in the foreground, and again with the first
// after a stop. False where it has none.
bool want_alternate();
// The shell's screen back, before a stop and on every way out;
// async-signal-safe. `for_good`: no write enters the alternate screen again.
void leave_alternate(bool for_good);

// A descriptor moved off 0..2, where a program sharing them would take it
// for its own.
int off_standard(int fd);

// `fd` opened again with `flags`, a description of the game's own whose
// O_NONBLOCK nobody else shares: through /proc on Linux, a terminal by its
// name elsewhere; -1 where it cannot be had.
int reopen(int fd, int flags);

}  // namespace console::posix
