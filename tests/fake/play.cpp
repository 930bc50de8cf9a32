// Runs the program on the fake platform in a child of the test (see
// fake_platform.h). The child reports its outcome through a file that both
// hold: when the program exits, or, with the status to come, just before it
// dies of a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "events.h"
#include "run.h"

int program_main(int argc, char* argv[]);  // the game's main(), renamed for the tests

namespace fake {

Outcome outcome;

namespace {

int report_fd = -1;
bool reported = false;

void put(std::string& to, const std::string& field) {
  const std::size_t size = field.size();
  to.append(reinterpret_cast<const char*>(&size), sizeof size);
  to += field;
}

template <typename T>
void put(std::string& to, T value) {
  to.append(reinterpret_cast<const char*>(&value), sizeof value);
}

bool get(const std::string& from, std::size_t& at, void* value, std::size_t size) {
  if (from.size() - at < size) return false;
  std::memcpy(value, from.data() + at, size);
  at += size;
  return true;
}

bool get(const std::string& from, std::size_t& at, std::string& field) {
  std::size_t size = 0;
  if (!get(from, at, &size, sizeof size) || from.size() - at < size) return false;
  field.assign(from, at, size);
  at += size;
  return true;
}

// The outcome as the child wrote it; `reported` false when it wrote none whole.
Outcome parse(const std::string& data) {
  Outcome o;
  std::size_t at = 0, writes = 0;
  bool whole = get(data, at, o.out) &&
               get(data, at, &writes, sizeof writes);
  for (std::size_t i = 0; whole && i < writes; ++i) {
    std::size_t size = 0;
    whole = get(data, at, &size, sizeof size);
    o.writes.push_back(size);
  }
  whole = whole && get(data, at, o.err) && get(data, at, &o.clears, sizeof o.clears) &&
          get(data, at, &o.restores, sizeof o.restores) &&
          get(data, at, &o.keys_read, sizeof o.keys_read) && get(data, at, o.text);
  o.reported = whole && at == data.size();
  return o;
}

// At the program's exit, as std::exit runs it; the test takes the status
// from the child's wait status.
void report_at_exit() { report(); }

[[noreturn]] void run_child(const std::vector<std::string>& args, int fd) {
  report_fd = fd;
  const rlimit no_core{0, 0};
  (void)setrlimit(RLIMIT_CORE, &no_core);  // a signal that dumps core leaves none
  (void)std::atexit(report_at_exit);
  std::vector<std::string> argv_strings{"viselica"};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(argv_strings.size() + 1);
  for (std::string& arg : argv_strings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::exit(program_main(static_cast<int>(argv_strings.size()), argv.data()));
}

}  // namespace

void report() {
  if (reported || report_fd < 0) return;
  reported = true;
  outcome.keys_read = keys_read;
  std::string data;
  put(data, outcome.out);
  put(data, outcome.writes.size());
  for (const std::size_t size : outcome.writes) put(data, size);
  put(data, outcome.err);
  put(data, outcome.clears);
  put(data, outcome.restores);
  put(data, outcome.keys_read);
  put(data, outcome.text);
  for (std::size_t at = 0; at < data.size();) {
    const ssize_t n = ::write(report_fd, data.data() + at, data.size() - at);
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

Outcome play(const std::vector<std::string>& args, double deadline) {
  // A file of no name that both hold (POSIX, unlike memfd_create).
  std::FILE* file = std::tmpfile();
  if (file == nullptr) {
    ADD_FAILURE() << "no file for the run's outcome: " << std::strerror(errno);
    return {};
  }
  const int fd = ::dup(::fileno(file));
  (void)std::fclose(file);
  if (fd < 0) {
    ADD_FAILURE() << "no file for the run's outcome: " << std::strerror(errno);
    return {};
  }
  (void)std::fflush(nullptr);  // nothing of the test's own buffered output is the child's
  const pid_t pid = ::fork();
  if (pid == 0) run_child(args, fd);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    (void)::close(fd);
    return {};
  }
  // The fake never waits, so a run that outlives its deadline spins.
  int wait_status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(deadline);
  pid_t done = 0;
  while ((done = ::waitpid(pid, &wait_status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (done == 0) {
    (void)::kill(pid, SIGKILL);
    (void)::waitpid(pid, &wait_status, 0);
    (void)::close(fd);
    ADD_FAILURE() << "the run did not end within " << deadline << " s";
    return {};
  }
  std::string data;
  char block[1 << 16];
  ssize_t n = 0;
  for (off_t at = 0; (n = ::pread(fd, block, sizeof block, at)) > 0; at += n)
    data.append(block, static_cast<std::size_t>(n));
  (void)::close(fd);
  Outcome o = parse(data);
  o.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -WTERMSIG(wait_status);
  return o;
}

}  // namespace fake
