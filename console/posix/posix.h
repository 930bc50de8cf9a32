#pragma once
// What the POSIX console's files share. They call one way, each only the
// ones below it: start.cpp, keys.cpp and output.cpp are the seam's, and act
// on a wake through job_control.cpp, which makes the stops; beneath it the
// terminal's modes, the alternate screen, the write loop and the signals as
// recorded; the call table and the descriptors at the bottom.
//
//   start.cpp        start, and every way out (the terminal given back)
//   keys.cpp         where keys come from, the wait for a byte, the decoder,
//                    interruption(), the quit key
//   output.cpp       standard output: what it is, boards converted, clears,
//                    messages
//   job_control.cpp  the foreground, the orphaned group, stops, SIGTTOU and
//                    SIGTTIN, raw mode again after a stop, the writes' wakes
//   terminal.cpp     the saved settings, raw mode, the terminal's owner
//   alternate.cpp    the alternate screen, entered and left
//   write_loop.cpp   all of a text to a descriptor, waiting for room
//   signals.cpp      handlers that record, the self-pipe, a signal's own
//                    action at the end
//   descriptors.cpp  descriptors of the game's own, opened again without
//                    blocking
//   calls.cpp        the table of system calls, pselect in ppoll's place
//   list_files.cpp   the word lists
//   regular_file.cpp  the open of a list, regular files only (the tests'
//                    fake platform opens lists on the disk with it too)
//   recode.cpp       iconv between CP866 and the locale's encoding
//   terminfo.cpp     the terminal's clear and alternate screen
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

#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "terminal_keys.h"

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

// ---- descriptors (descriptors.cpp) --------------------------------------------

// A descriptor moved off 0..2, where a program sharing them would take it
// for its own.
int off_standard(int fd);

// `fd` opened again with `flags`, a description of the game's own whose
// O_NONBLOCK nobody else shares: through /proc on Linux, a terminal by its
// name elsewhere; -1 where it cannot be had.
int reopen(int fd, int flags);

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
Writer writer_for(int standard);

// ---- signals (signals.cpp) -----------------------------------------------------

// Catches every signal that ends or stops the program, but those ignored at
// start; the handlers only record, but `on_fault`'s, which the synchronous
// faults get. `keys_raw`: SIGTSTP is the game's to act on.
void catch_signals(bool keys_raw, void (*on_fault)(int));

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
// redraw (after a stop, a resize): true once for each; want_redraw asks
// for one.
bool redraw_wanted();
bool take_redraw();
void want_redraw();
// How many SIGCONTs have come: the game may have changed its terminal's
// foreground only when this changes.
int continue_count();
// The read end of the self-pipe that the handlers write to; -1 without one.
int wake_fd();
// A descriptor readable while a stop asked for waits to be made (polled for
// reading, never read); -1 where stops need none.
int stop_fd();
void drain_wake();

// Whether a stop is asked for: on Linux the shell's SIGTSTP waits, held off,
// until the game makes it; elsewhere its handler has recorded it. take_stop
// forgets the record (the held-off signal is the stop's to take), drop_stop
// drops a waiting SIGTSTP, as a signal ignored is no longer pending.
bool stop_waiting();
void take_stop();
void drop_stop();
// Whether a signal that ends the game came while every signal was held off:
// the game is on its way out, and a stop would keep it from going.
bool ending_held();
#if !VISELICA_LINUX
// SIGTSTP's action while the game raises its own stop: the kernel's (true),
// or recorded again (false).
void kernel_stops(bool kernels);
#endif

// Every caught signal held off, for a test and its wait (ppoll's mask then
// lets them in); the mask as it was is put in `old`.
void hold_signals(sigset_t& old);
void let_signals(const sigset_t& old);

// The signal's default action, the signal let in and sent again: the end.
[[noreturn]] void default_action(int sig);

// ---- the write loop (write_loop.cpp) --------------------------------------------

// Writes `text` to `to.fd`: 0 once all is written, or the errno that failed
// it, or `woken` (below) when a wait found a stop asked for, `text` then what
// is left. Waits in ppoll while the descriptor takes nothing, signals let in
// there; once waits are bounded, EAGAIN fails the write when wait_left() has
// run out.
int write_fully(const Writer& to, std::string_view& text);

// ---- the terminal (terminal.cpp) ------------------------------------------------

// The settings saved and raw mode made from them; false where keys do not
// come from a terminal.
bool start_raw_keys();
const termios& original_modes();
const termios& raw_modes();
// The quit character, -1 where there is none.
int quit_char();
// Whether the game wants its keys raw (from start until it gives the
// terminal back), and whether they are.
void want_raw(bool wanted);
bool raw_wanted();
bool raw_applied();
// Raw mode on, whoever owns the terminal (job control asks first); the
// shell's settings back, async-signal-safe.
void set_raw();
void put_original();
// Whether the game's process group owns the terminal on `fd`; a terminal
// that is not the controlling one knows no job control, and counts as owned.
bool in_foreground(int fd);
// Whether two descriptors are the same terminal device.
bool same_terminal(int a, int b);
KeyDecoder::Millis now_ms();
// When the terminal's byte just read came: with the bytes that were waiting
// behind an earlier one, that one's time.
KeyDecoder::Millis arrived_at();

// ---- the alternate screen (alternate.cpp) ---------------------------------------

// The terminal on `fd` and its alternate screen's smcup and rmcup, kept at
// start.
void keep_alternate(int fd, std::string enter, std::string leave);
// The game plays on the terminal's alternate screen, where it has one: it is
// entered with the first write in the foreground, and again with the first
// after a stop. False where it has none.
bool want_alternate();
// What a write to `fd` begins with to enter the alternate screen: its entry
// where it is wanted and not entered (taken as entered from here), else none.
std::string_view enter_again(int fd);
// The shell's screen back, before a stop and on every way out;
// async-signal-safe. `for_good`: no write enters the alternate screen again.
void leave_alternate(bool for_good);

// ---- job control (job_control.cpp) ----------------------------------------------

// Whether the game's process group is orphaned: no member has its parent in
// another group of the same session, so the kernel drops every stop.
bool group_orphaned();
// Whether a write to the terminal from the background stops the game: not
// where SIGTTOU is ignored or held off, and the kernel lets the write through.
bool stops_on_output();
// A stop asked for (SIGTSTP) is made: the terminal given back, the game
// stopped, raw mode again and a redraw once it goes on. A stop the kernel
// would drop (an orphaned process group), or one asked for once the game is
// ending, leaves everything as it is.
void make_stop();
// Raw mode again, only in the foreground and while the game wants it.
void put_raw();
// Whether the game may write to its terminal on `fd`: in the foreground, or
// where a write from the background goes through; in the background it stops
// first (SIGTTOU), as a writer does. False where it never may: the stop would
// be dropped, or the game is ending.
bool may_write_terminal(int fd);
// Before the key wait: raw mode where the game wants it and has not got it,
// in the background a stop first (SIGTTIN), as a reader's.
void take_keys();
// `text` written as write_fully writes it, the stops asked for meanwhile
// made, and after one the alternate screen entered again first.
int write_through_stops(const Writer& to, std::string_view text);

// ---- start and the way out (start.cpp) ------------------------------------------

// The shell's settings back, and the alternate screen left; async-signal-safe.
// Also ends the wish for raw mode, for good.
void give_back();
[[noreturn]] void die_of(int sig);

// ---- keys (keys.cpp) ------------------------------------------------------------

void start_piped_keys();
// The converter of the terminal's keys from `codeset`; throws where there
// is none.
void start_key_recode(const std::string& codeset);
void start_decoder();

// One byte of standard input, waiting at most `timeout_ms` (-1: no limit);
// or one of: timed_out, woken (a signal was recorded), at_end.
constexpr int timed_out = -10, woken = -11, at_end = -12;
int read_byte(int timeout_ms);

// ---- output (output.cpp) -------------------------------------------------------

// Sets standard output up at start (a closed one is a failed stream, a pipe
// or terminal gets a descriptor of its own that does not block), with its
// converter for `codeset` and its clear; fills what `screen` says of it but
// adds_cr. An error in words when the converter cannot be made.
std::string start_output(const std::string& codeset, platform::Screen& screen);

}  // namespace console::posix
