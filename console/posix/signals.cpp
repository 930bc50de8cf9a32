// The POSIX console's signals, one model for all: a handler records what came
// and wakes the key wait through the self-pipe; the key wait, the output wait
// and the word choice's interruption() see it, and the game acts on its normal path.
// Only the synchronous faults give the terminal back inside their handler,
// since the program cannot go on after them.
//   start and end  catching, recording, dying of a signal
//   keys           the stop a shell asks for, and the orphaned group
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform.h"
#include "posix.h"

#if VISELICA_LINUX
#include <sys/signalfd.h>
#endif

// Under AddressSanitizer the faults (SEGV, BUS, FPE, ILL) are the sanitizer's
// to report; catching them would hide its report.
#if defined(__SANITIZE_ADDRESS__)
#define VISELICA_FAULTS_TO_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VISELICA_FAULTS_TO_SANITIZER 1
#endif
#endif

namespace console::posix {
namespace {

// ---- start and end --------------------------------------------------------------

volatile sig_atomic_t fatal = 0;       // the signal that ends the program
volatile sig_atomic_t hangup = 0;
volatile sig_atomic_t stop_asked = 0;  // SIGTSTP
volatile sig_atomic_t spoilt = 0;      // the screen: after a stop, a resize
volatile sig_atomic_t continued = 0;   // how many SIGCONTs came
timespec ended_at{};                   // when the first of `fatal` and `hangup` came
int wake_pipe[2] = {-1, -1};
// On Linux the shell's SIGTSTP is held off and waits until the game makes
// the stop, so that a SIGCONT that comes before drops it in the kernel, as
// it drops any stop that waits; this descriptor (a signalfd, never read)
// wakes the waits meanwhile. -1 where SIGTSTP is not the game's.
int stop_signal_fd = -1;
sigset_t caught;                       // the signals with on_signal as handler

// Whether a stop is asked for: on Linux the shell's SIGTSTP waits, held off,
// until the game makes it; elsewhere its handler has recorded it.
bool stop_waiting() {
#if VISELICA_LINUX
  sigset_t pending;
  return stop_signal_fd >= 0 && sigpending(&pending) == 0 && sigismember(&pending, SIGTSTP) == 1;
#else
  return stop_asked != 0;
#endif
}

void set_action(int sig, void (*action)(int)) {
  struct sigaction plain {};
  plain.sa_handler = action;
  sigemptyset(&plain.sa_mask);
  (void)sigaction(sig, &plain, nullptr);
}

// Once the game is ending, a signal that can change nothing any more is not
// caught: senders at full speed would keep the handler running back to back,
// and the way out would hardly get a turn between. SIGCONT and SIGWINCH get
// the kernel's action, which drops them as they come (a stopped game still
// goes on); a stop, the shell's or ours, and a hangup are ignored, as none
// is made now and one is enough; and once the signal the game dies of is
// known, so is every other ending signal.
void stop_catching(bool signal_known) {
  set_action(SIGCONT, SIG_DFL);
  set_action(SIGWINCH, SIG_DFL);
  set_action(SIGTSTP, SIG_IGN);
  if (sigismember(&caught, SIGHUP) == 1) set_action(SIGHUP, SIG_IGN);
  if (!signal_known) return;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGCONT && sig != SIGWINCH && sig != SIGTSTP && sigismember(&caught, sig) == 1)
      set_action(sig, SIG_IGN);
  }
}

extern "C" void on_signal(int sig) {
  const int saved = errno;
  const bool ends = sig != SIGTSTP && sig != SIGWINCH && sig != SIGCONT;
  if (ends && fatal == 0 && hangup == 0) {
    // Before the flag, so that whoever sees the flag sees the time; the
    // handler runs with every signal held off, so nothing changes it after.
    (void)clock_gettime(CLOCK_MONOTONIC, &ended_at);
    std::atomic_signal_fence(std::memory_order_release);
  }
  if (ends && fatal == 0) stop_catching(sig != SIGHUP);
  if (sig == SIGHUP) {
    hangup = 1;
  } else if (sig == SIGTSTP) {
    stop_asked = 1;
  } else if (sig == SIGWINCH) {
    spoilt = 1;
  } else if (sig == SIGCONT) {
    spoilt = 1;
    continued = continued + 1;
    stop_asked = 0;  // as the kernel drops a stop that waits when SIGCONT comes
  } else if (fatal == 0) {
    fatal = sig;
  }
  // A full pipe fails the write: a wake is pending anyway.
  if (wake_pipe[1] >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], "", 1);
  }
  errno = saved;
}

// A fault leaves nothing to go on with: the shell's settings back at once,
// then the default action (a core where it makes one).
extern "C" void on_fault(int sig) { die_of(sig); }

bool ignored_at_start(int sig) {
  struct sigaction old {};
  return sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

// Without SA_RESTART but for the redraws: a read of the list or a write that
// waits returns at the signal, and the loop around it sees what came.
bool set_handler(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  action.sa_flags = flags;
  return sigaction(sig, &action, nullptr) == 0;
}

void record(int sig, int flags = 0) {
  if (ignored_at_start(sig)) return;  // as under nohup or trap '' INT
  if (set_handler(sig, on_signal, flags)) sigaddset(&caught, sig);
}

#if VISELICA_LINUX && (defined(__x86_64__) || defined(__aarch64__))
// The C library keeps the first real-time signals (32 and 33 with glibc) for
// its threads, and its sigaction refuses them; a kill of one would end the
// game with the terminal raw. A game of one thread never needs them, so they
// are set with the kernel's own call: the action of a signal recorded above,
// copied whole (the kernel's layout, whatever the C library's).
#define VISELICA_LIBRARY_SIGNALS 1
struct KernelAction {
  void* handler;
  unsigned long flags;
  void* restorer;
  unsigned long mask;
};

bool kernel_action(int sig, const KernelAction* set, KernelAction* old) {
  return ::syscall(SYS_rt_sigaction, sig, set, old, sizeof(unsigned long)) == 0;
}

// The signals below SIGRTMIN that the kernel has and the C library keeps.
void record_library_signals(int like) {
  KernelAction action{};
  if (sigismember(&caught, like) != 1 || !kernel_action(like, nullptr, &action)) return;
  for (int sig = __SIGRTMIN; sig < SIGRTMIN; ++sig) {
    KernelAction was{};
    if (kernel_action(sig, nullptr, &was) && was.handler != reinterpret_cast<void*>(SIG_IGN))
      (void)kernel_action(sig, &action, nullptr);
  }
}

// A signal's default action back, the C library's own signals included.
void set_default(int sig) {
  if (sig >= __SIGRTMIN && sig < SIGRTMIN) {
    KernelAction plain{};  // SIG_DFL, no flags, nothing held off
    (void)kernel_action(sig, &plain, nullptr);
  } else {
    set_action(sig, SIG_DFL);
  }
}
#else
void set_default(int sig) { set_action(sig, SIG_DFL); }
#endif

// Standard signals whose default action ends the process, but the faults
// and SIGPIPE (ignored: a closed pipe fails the stream).
constexpr int ending_signals[] = {
    SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
    SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

// What the program itself brings about (or a kill that says so).
constexpr int faults[] = {
    SIGABRT, SIGTRAP, SIGSYS,
#ifndef VISELICA_FAULTS_TO_SANITIZER
    SIGSEGV, SIGBUS, SIGFPE, SIGILL,
#endif
};

#ifndef VISELICA_FAULTS_TO_SANITIZER
// SIGSEGV from a stack overflow needs a stack of its own to run on. Mapped
// apart, so that its untouched pages keep the small variables around it from
// spreading over pages of their own.
constexpr std::size_t signal_stack_size = std::size_t{64} * 1024;
// MAP_ANONYMOUS: all four BSD-born systems have it. MAP_STACK where there is
// one (Linux, the BSDs; OpenBSD takes no other memory for a signal stack);
// macOS has none and needs none.
#ifdef MAP_STACK
constexpr int stack_flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK;
#else
constexpr int stack_flags = MAP_PRIVATE | MAP_ANONYMOUS;
#endif
#endif

// The self-pipe, not blocking and closed on exec, its ends off 0..2.
bool make_wake_pipe() {
#if VISELICA_LINUX
  if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
#else
  // pipe2's flags set one by one. What that gives up, an exec in another
  // thread between the two that keeps the pipe, a game of one thread never
  // meets.
  if (::pipe(wake_pipe) != 0) return false;
  for (const int fd : wake_pipe) {
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
      (void)::close(wake_pipe[0]);
      (void)::close(wake_pipe[1]);
      return false;
    }
  }
#endif
  wake_pipe[0] = off_standard(wake_pipe[0]);
  wake_pipe[1] = off_standard(wake_pipe[1]);
  return true;
}

}  // namespace

void catch_signals(bool keys_raw) {
  sigemptyset(&caught);
  if (!make_wake_pipe()) wake_pipe[0] = wake_pipe[1] = -1;
#ifndef VISELICA_FAULTS_TO_SANITIZER
  void* const signal_stack = ::mmap(nullptr, signal_stack_size, PROT_READ | PROT_WRITE,
                                    stack_flags, -1, 0);
  if (signal_stack != MAP_FAILED) {
    stack_t stack{};
    stack.ss_sp = signal_stack;
    stack.ss_size = signal_stack_size;
    sigaltstack(&stack, nullptr);
  }
#endif
  for (const int sig : faults)
    if (!ignored_at_start(sig)) set_handler(sig, on_fault, SA_ONSTACK);
  for (const int sig : ending_signals) record(sig);
  // The real-time signals, where there are any. glibc's SIGRTMIN and SIGRTMAX
  // ask the C library, which keeps the first few for its threads; without
  // glibc's own calls the kernel's range stands for them, and sigaction
  // refuses the ones kept. FreeBSD and NetBSD number them with constants;
  // macOS and OpenBSD have none.
#if VISELICA_LINUX
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) record(sig);
#if VISELICA_LIBRARY_SIGNALS
  for (const int like : ending_signals) {
    if (sigismember(&caught, like) == 1) {
      record_library_signals(like);
      break;
    }
  }
#endif
#elif defined(__SIGRTMIN) && defined(__SIGRTMAX)
  for (int sig = __SIGRTMIN; sig <= __SIGRTMAX; ++sig) record(sig);
#elif defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) record(sig);
#endif
  record(SIGHUP);
  record(SIGWINCH, SA_RESTART);
  record(SIGCONT, SA_RESTART);
  // Stops are the shell's to make, unless they were ignored at start; with
  // keys not raw there is nothing to give back first.
  if (!keys_raw || ignored_at_start(SIGTSTP)) return;
#if VISELICA_LINUX
  // Held off at start, a stop never comes, as with a handler that never runs.
  sigset_t tstp, held;
  if (sigprocmask(SIG_BLOCK, nullptr, &held) != 0 || sigismember(&held, SIGTSTP) == 1) return;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  if (sigprocmask(SIG_BLOCK, &tstp, nullptr) == 0)
    stop_signal_fd = off_standard(::signalfd(-1, &tstp, SFD_NONBLOCK | SFD_CLOEXEC));
  if (stop_signal_fd < 0) sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // the shell's stops, then
#else
  record(SIGTSTP);
#endif
}

int fatal_signal() { return fatal; }
bool hung_up() { return hangup != 0; }
bool waits_bounded() { return fatal != 0 || hangup != 0; }

timespec wait_left() {
  timespec left{0, 0};
  if (!waits_bounded()) return left;
  std::atomic_signal_fence(std::memory_order_acquire);
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return left;
  // What is left of the second that began at ended_at.
  long long ns = (static_cast<long long>(ended_at.tv_sec) + 1 - now.tv_sec) * 1'000'000'000LL +
                 (ended_at.tv_nsec - now.tv_nsec);
  if (ns <= 0) return left;
  if (ns > 1'000'000'000LL) ns = 1'000'000'000LL;  // a clock that went back
  left.tv_sec = static_cast<time_t>(ns / 1'000'000'000LL);
  left.tv_nsec = static_cast<long>(ns % 1'000'000'000LL);
  return left;
}
bool redraw_wanted() { return spoilt != 0 || stop_waiting(); }

bool take_redraw() {
  if (spoilt == 0) return false;
  spoilt = 0;
  return true;
}

int continue_count() { return continued; }

int wake_fd() { return wake_pipe[0]; }

int stop_fd() { return stop_signal_fd; }

// One read: under a storm the handler writes as fast as a loop would read,
// and what is left wakes the next wait at once, after the flags are looked at.
void drain_wake() {
  char drained[256];
  [[maybe_unused]] const ssize_t n = ::read(wake_pipe[0], drained, sizeof drained);
}

void hold_signals(sigset_t& old) { sigprocmask(SIG_BLOCK, &caught, &old); }
void let_signals(const sigset_t& old) { sigprocmask(SIG_SETMASK, &old, nullptr); }

void die_of(int sig) {
  give_back();
  set_default(sig);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  // raise refuses the C library's own signals: a kill sends those.
  if (raise(sig) != 0) (void)::kill(getpid(), sig);
  _exit(128 + sig);  // not reached: the signal's default action ends the program
}

}  // namespace console::posix

namespace console::platform {

bool ending() { return posix::fatal_signal() != 0; }

void die() { posix::die_of(posix::fatal_signal()); }

}  // namespace console::platform

namespace console::posix {

// ---- keys -----------------------------------------------------------------------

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

namespace {

// Whether a signal that ends the game came while every signal was held off:
// the game is on its way out, and a stop would keep it from going.
bool ending_held() {
  sigset_t pending;
  if (waits_bounded() || sigpending(&pending) != 0) return waits_bounded();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGTSTP && sig != SIGCONT && sig != SIGWINCH && sigismember(&caught, sig) == 1 &&
        sigismember(&pending, sig) == 1)
      return true;
  }
  return false;
}

// A waiting stop dropped: a signal ignored is no longer pending. Its action
// stays as it was.
void drop_stop() {
  struct sigaction was {};
  if (sigaction(SIGTSTP, nullptr, &was) != 0) return;
  set_action(SIGTSTP, SIG_IGN);
  (void)sigaction(SIGTSTP, &was, nullptr);
}

}  // namespace

void make_stop() {
  // The count first: a SIGCONT from here on cancels a stop raised again, as
  // it cancels the kernel's own, wherever it falls (the scan of /proc
  // included).
  const int continued_before = continued;
  if (!stop_waiting()) return;
  stop_asked = 0;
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
  set_action(SIGTSTP, SIG_DFL);
  // kill, not raise: the C library's raise holds SIGCONT off around its call.
  (void)::kill(getpid(), SIGTSTP);
#endif
  // The shell's stop, still waiting (a SIGCONT has dropped it otherwise).
  if (continued != continued_before || ending_held()) {
    drop_stop();
  } else {
    leave_alternate(false);  // the shell's own screen, until the next write after fg
    put_original();
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);  // stops here until SIGCONT
    sigprocmask(SIG_BLOCK, &tstp, nullptr);
  }
#if !VISELICA_LINUX
  set_handler(SIGTSTP, on_signal, 0);
#endif
  put_raw();
  spoilt = 1;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace console::posix
