// The POSIX console's job control, all of it: whether the game may write to
// its terminal or must stop first (SIGTTOU), whether its keys wait for the
// foreground (SIGTTIN), whether its process group is orphaned, and the stop
// a shell asks for (SIGTSTP) made with the terminal given back and taken
// again. Called on a wake from the key read, interruption() and the writes;
// it calls only what lies below it (the signals as recorded, the terminal's
// modes, the alternate screen, the write loop).
//   the group      orphaned or not, from /proc or from the game and its parent
//   stops          the stop asked for, the raw mode taken again after it
//   the gates      the write and the key read in the background
//   writes         the write loop's wakes, the screen entered again
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "posix.h"

namespace console::posix {

// ---- the group ------------------------------------------------------------------

namespace {

#if VISELICA_LINUX
// The stat line's parent and process group of `pid`; false when unreadable.
bool parent_and_group(pid_t pid, pid_t& parent, pid_t& group) {
  char path[32];
  (void)std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char line[512];
  const ssize_t n = ::read(fd, line, sizeof line - 1);
  (void)::close(fd);
  if (n <= 0) return false;
  line[n] = '\0';
  // "pid (name) state ppid pgrp ...": the name may hold anything but ends at
  // the last ')'.
  const char* end = std::strrchr(line, ')');
  if (end == nullptr || end[1] != ' ' || end[2] == '\0' || end[3] != ' ') return false;
  char* rest = nullptr;
  const long p = std::strtol(end + 4, &rest, 10);
  const long g = std::strtol(rest, &rest, 10);
  if (p < 0 || g <= 0) return false;
  parent = static_cast<pid_t>(p);
  group = static_cast<pid_t>(g);
  return true;
}
#endif

// Whether a member of the game's process group has its parent in another
// group of the same session: the kernel lets a stop happen only then.
bool linked(pid_t member) {
  const pid_t parent = member == getpid() ? getppid() : -1;
  pid_t p = parent;
#if VISELICA_LINUX
  pid_t g = 0;
  if (parent < 0 && !parent_and_group(member, p, g)) return false;
#else
  if (parent < 0) return false;  // only the game's own parent is known
#endif
  if (p <= 1) return false;  // init's children are never so linked
  const pid_t parent_group = getpgid(p);
  return parent_group >= 0 && parent_group != getpgrp() && getsid(p) == getsid(0);
}

// Whether the group is orphaned, from the game and its parent alone, where no
// list of processes can be read. A parent in another session, or init after
// the parent ended, leaves the game the only member with a parent outside,
// linking nothing. A parent in the game's own group (a script run as a job)
// is taken as linked by its own parent, the shell, unless the group is the
// one the session began with (a terminal's first program and what it runs),
// which has no group of the session above it. What that gives up against the
// list: a job whose shell has gone while its members live on is taken as
// linked, so a stop asked for gives the terminal back and takes it again at
// once (the kernel drops the stop); a job run with its members spread over
// groups by hand is not known at all.
bool orphaned_as_far_as_known() {
  const pid_t parent = getppid();
  if (parent <= 1 || getpgid(parent) != getpgrp()) return true;
  return getpgrp() == getsid(0);
}

}  // namespace

bool group_orphaned() {
  if (linked(getpid())) return false;
#if VISELICA_LINUX
  // No list where /proc does not show the game itself (none, or a folder in
  // its place).
  pid_t own_parent = 0, own_group = 0;
  if (!parent_and_group(getpid(), own_parent, own_group)) return orphaned_as_far_as_known();
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return orphaned_as_far_as_known();
  bool orphaned = true;
  const pid_t group = getpgrp();
  while (const dirent* entry = readdir(proc)) {
    char* rest = nullptr;
    const long pid = std::strtol(entry->d_name, &rest, 10);
    pid_t parent = 0, member_group = 0;
    if (pid <= 0 || *rest != '\0' || pid == getpid()) continue;
    if (!parent_and_group(static_cast<pid_t>(pid), parent, member_group)) continue;
    if (member_group == group && linked(static_cast<pid_t>(pid))) {
      orphaned = false;
      break;
    }
  }
  closedir(proc);
  return orphaned;
#else
  return orphaned_as_far_as_known();
#endif
}

bool stops_on_output() {
  struct sigaction action {};
  sigset_t held;
  if (sigaction(SIGTTOU, nullptr, &action) != 0 || sigprocmask(SIG_BLOCK, nullptr, &held) != 0)
    return true;
  return action.sa_handler != SIG_IGN && sigismember(&held, SIGTTOU) == 0;
}

// ---- stops ----------------------------------------------------------------------

void make_stop() {
  // The count first: a SIGCONT from here on cancels a stop raised again, as
  // it cancels the kernel's own, wherever it falls (the scan of /proc
  // included).
  const int continued_before = continue_count();
  if (!stop_waiting()) return;
  take_stop();
  // A game on its way out is not held up by a stop, whose fg may never come;
  // in an orphaned group the kernel would drop it: nothing changes.
  if (waits_bounded() || group_orphaned()) {
    drop_stop();
    return;
  }
  // Every signal held off, so that one stop is made however many are asked
  // for meanwhile.
  sigset_t all, old, tstp;
  sigfillset(&all);
#if !VISELICA_LINUX
  // A stop raised drops a SIGCONT that waits, as the kernel drops it for
  // every stop signal; let in, one that came is in the count, and one that
  // comes after the raise drops the stop instead. What that gives up: a
  // SIGCONT sent in the few microseconds before the raise that the kernel
  // has not yet handed to the game.
  sigdelset(&all, SIGCONT);
#endif
  sigprocmask(SIG_BLOCK, &all, &old);
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
#if !VISELICA_LINUX
  kernel_stops(true);
  // kill, not raise: the C library's raise holds SIGCONT off around its call.
  (void)::kill(getpid(), SIGTSTP);
#endif
  // The shell's stop, still waiting (a SIGCONT has dropped it otherwise).
  if (continue_count() != continued_before || ending_held()) {
    drop_stop();
  } else {
    leave_alternate(false);  // the shell's own screen, until the next write after fg
    put_original();
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // stops here until SIGCONT
    sigprocmask(SIG_BLOCK, &tstp, nullptr);
  }
#if !VISELICA_LINUX
  kernel_stops(false);
#endif
  put_raw();
  want_redraw();
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void put_raw() {
  if (!raw_wanted() || !in_foreground(STDIN_FILENO)) return;
  set_raw();
  // A shell may take the terminal back between the check and the change (a
  // SIGCONT from outside came before it had): raw mode goes again, and the
  // key read stops the game with the terminal as the shell has it.
  if (!in_foreground(STDIN_FILENO)) put_original();
}

// ---- the gates ------------------------------------------------------------------

namespace {
int foreground_at = -1;  // the count of SIGCONTs when the terminal was last seen ours
}  // namespace

bool may_write_terminal(int fd) {
  // Started in the background, the game stops before its first write to the
  // terminal, as a writer does under "stty tostop": fg then sends SIGCONT.
  // In a group whose stops the kernel drops, the write fails as it would.
  // Where SIGTTOU is ignored or held off, no stop can come, and the kernel
  // lets a writer's text through: so does the game.
  // A game loses its terminal's foreground only while it is stopped (a shell
  // takes the terminal back then), so it is asked again only after SIGCONT;
  // and on the way out, where SIGCONTs are no longer counted.
  if (foreground_at == continue_count() && !waits_bounded()) return true;
  const int seen = continue_count();
  while (!in_foreground(fd) && stops_on_output()) {
    if (waits_bounded() || group_orphaned()) return false;
    const int before = continue_count();
    (void)::kill(0, SIGTTOU);
    // Back with no SIGCONT: the kernel dropped the stop, so the group is
    // orphaned after all (the judgement without /proc may miss it).
    if (continue_count() == before && !in_foreground(fd)) return false;
  }
  foreground_at = seen;
  return true;
}

void take_keys() {
  // Nothing while the key wait would return at once: the game is ending, or
  // a stop or a redraw comes first.
  if (waits_bounded() || redraw_wanted()) return;
  if (!raw_wanted() || raw_applied()) return;
  // Started in the background, the game waits for its terminal stopped, as
  // a program reading it would: fg then sends SIGCONT. A shell sends none
  // to a job that still runs.
  if (!in_foreground(STDIN_FILENO))
    (void)::kill(0, SIGTTIN);
  else
    put_raw();
}

// ---- writes ---------------------------------------------------------------------

int write_through_stops(const Writer& to, std::string_view text) {
  // What is left to write, the latest on top: a stop made while a piece was
  // written left the alternate screen, and the rest of the text is for it,
  // so its entry goes first.
  std::vector<std::string_view> left{text};
  while (!left.empty()) {
    const int error = write_fully(to, left.back());
    if (error != woken) {
      if (error != 0) return error;
      left.pop_back();
      continue;
    }
    make_stop();
    if (const std::string_view entry = enter_again(to.fd); !entry.empty()) left.push_back(entry);
  }
  return 0;
}

}  // namespace console::posix
