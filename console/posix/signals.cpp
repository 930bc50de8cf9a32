// The POSIX console's signals as recorded, one model for all: a handler
// records what came and wakes the key wait through the self-pipe; the key
// wait, the output wait and the word choice's interruption() see it, and the
// game acts on its normal path (job_control.cpp makes the stops). A fault's
// handler is the caller's, since the program cannot go on after one.
//   start and end  catching, recording, a signal's own action at the end
//   stops          the stop asked for, held off or recorded, and its dropping
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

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

void catch_signals(bool keys_raw, void (*on_fault)(int)) {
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

void default_action(int sig) {
  set_default(sig);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  // raise refuses the C library's own signals: a kill sends those.
  if (raise(sig) != 0) (void)::kill(getpid(), sig);
  _exit(128 + sig);  // not reached: the signal's default action ends the program
}

// ---- stops ----------------------------------------------------------------------

bool stop_waiting() {
#if VISELICA_LINUX
  sigset_t pending;
  return stop_signal_fd >= 0 && sigpending(&pending) == 0 && sigismember(&pending, SIGTSTP) == 1;
#else
  return stop_asked != 0;
#endif
}

void take_stop() { stop_asked = 0; }

void want_redraw() { spoilt = 1; }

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

void drop_stop() {
  struct sigaction was {};
  if (sigaction(SIGTSTP, nullptr, &was) != 0) return;
  set_action(SIGTSTP, SIG_IGN);
  (void)sigaction(SIGTSTP, &was, nullptr);
}

#if !VISELICA_LINUX
void kernel_stops(bool kernels) {
  if (kernels)
    set_action(SIGTSTP, SIG_DFL);
  else
    set_handler(SIGTSTP, on_signal, 0);
}
#endif

}  // namespace console::posix

namespace console::platform {

bool ending() { return posix::fatal_signal() != 0; }

}  // namespace console::platform
