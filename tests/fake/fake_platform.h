#pragma once
// A platform for tests, linked in place of the real one (the `platform`
// object library): the whole seam, with knobs a test sets.
//
//   lists    word lists in memory (regular files, folders, FIFOs, reads that
//            fail), or from the disk where a test writes them; each read
//            gives at most `read_size` bytes, so that the word choice's
//            blocks cut lines, chunks and CR LF pairs anywhere
//   clock    the seconds a test sets
//   keys     a script of key bytes, with events between them: a signal, a
//            hangup, the quit key, a spoilt screen, a list changed, the clock
//            moved
//   output   standard output's bytes and the size of every write, as a file,
//            a pipe or a CP866 terminal takes them; an output that fills up
//   messages standard error's lines, the language
//
// play() runs the program's own main() on it in a child forked from the test,
// so that every run starts from the program's first state and ends as the
// program ends (exit, a signal), and hands back what the run did.

#include <cstddef>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"

namespace fake {

// A word list in memory, by the path the word choice opens.
struct List {
  enum Kind { regular, folder, fifo };
  Kind kind = regular;
  std::string bytes;
  int read_error = 0;  // an errno every read of it fails with; 0: reads succeed
  bool interrupted = false;  // a signal cuts every read short (EINTR) once before it reads
};

// Something that comes between two keys, once `after` keys have been read:
// at the next key wait, or during a word choice when it next asks interruption().
struct Event {
  enum Kind {
    signal,   // a signal that ends the program: `number`
    hangup,   // the terminal hangs up; no more keys come
    quit,     // the quit key
    redraw,   // the screen was spoilt (a stop, a resize): the key wait only
    list,     // `path` is now `content`
    no_list,  // `path` is gone
    clock,    // the clock now shows `time`
  };
  Kind kind = signal;
  std::size_t after = 0;
  int number = 0;
  std::string path;
  List content;
  std::time_t time = 0;
};

// Lists and events as tables write them.
inline List regular(std::string bytes) {
  List list;
  list.bytes = std::move(bytes);
  return list;
}
inline List of_kind(List::Kind kind) {
  List list;
  list.kind = kind;
  return list;
}
inline List failing(std::string bytes, int error) {
  List list = regular(std::move(bytes));
  list.read_error = error;
  return list;
}
inline Event event(Event::Kind kind, std::size_t after, int number = 0) {
  Event e;
  e.kind = kind;
  e.after = after;
  e.number = number;
  return e;
}
inline Event list_event(std::size_t after, std::string path, List content) {
  Event e = event(Event::list, after);
  e.path = std::move(path);
  e.content = std::move(content);
  return e;
}
inline Event no_list_event(std::size_t after, std::string path) {
  Event e = event(Event::no_list, after);
  e.path = std::move(path);
  return e;
}

struct Platform {
  std::size_t read_size = static_cast<std::size_t>(-1);  // bytes a list read gives at most
  std::time_t now = 0;     // the seconds the clock shows
  std::string sample;      // what sample_list() gives; empty: none known
  int interruption = 0;    // what interruption() gives besides the events: 0 for nothing
  std::map<std::string, List> lists;  // in memory, by path
  bool disk = true;        // a path not in `lists` is opened on the disk

  // What start() finds: by default output to a file or a pipe.
  console::platform::Screen screen;
  std::string start_error;  // what start() fails with; empty: it starts
  std::string keys;         // the key bytes, in order; then no more keys
  std::vector<Event> events;  // in the order they come
  // Bytes standard output takes before its writes fail for good, as `full` says.
  std::size_t output_room = static_cast<std::size_t>(-1);
  console::platform::WriteFailure::Kind full = console::platform::WriteFailure::no_space;
  std::string language = "C";  // what system_language() gives: English messages
};

// The knobs, read at every call; a test sets them and puts them back with
// reset(), as a new Platform has them.
extern Platform platform;
void reset();

// A CP866 terminal as the fake gives it: it adds no CR, and is cleared by this.
console::platform::Screen terminal();
inline constexpr const char* clear = "\x1b[H\x1b[2J";

// What a run did.
struct Outcome {
  bool reported = false;  // false: the run ended without a word (a crash, a deadline)
  int status = 0;         // the exit status, or minus the signal it died of
  std::string out;        // standard output, as written
  std::vector<std::size_t> writes;  // the size of each write to it
  std::string err;        // standard error, a line for each message
  int clears = 0;         // clears by the platform's own means
  int restores = 0;       // times the terminal was given back
  std::size_t keys_read = 0;
  std::string text;       // what write_text printed (the help, the version)
};

// Runs the program's main() with `args` on the platform as `platform` sets
// it; fails the test when the run does not end within `deadline` seconds
// (then it is killed).
Outcome play(const std::vector<std::string>& args = {}, double deadline = 20);

}  // namespace fake
