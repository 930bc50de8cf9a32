// The POSIX word lists: opened as regular files only, read as raw bytes.
//   files     open, read, close; the installed sample, found from the program
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "list_files.h"
#include "posix.h"
#include "regular_file.h"

#if !VISELICA_LINUX && defined(__APPLE__)
#include <mach-o/dyld.h>
#elif !VISELICA_LINUX && defined(__FreeBSD__)
#include <sys/sysctl.h>
#endif

namespace console::platform {

int open_list(const char* path) { return posix::open_regular(path); }

// A signal that comes while the read waits cuts it short (the handlers do
// not restart it): EINTR goes up to the reader, which asks whether to stop.
long read_list(int fd, void* data, std::size_t size) {
  const ssize_t n = posix::calls.read(fd, data, size);
  // Only what stands for something else answers a read of a "regular" file
  // that it would wait (a kernel log under /proc): waiting there would hold
  // the game with nothing on the screen and the quit key dead. Refused, as a
  // FIFO is.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) errno = not_regular;
  return static_cast<long>(n);
}

void close_list(int fd) { (void)::close(fd); }

namespace {

const char* program_argv0 = nullptr;  // main's argv[0], for as long as the program runs

// The sample beside the program `self`, an absolute path:
// <prefix>/games/viselica reads <prefix>/share/games/viselica/word.txt.
std::string sample_of(std::string_view self) {
  const std::size_t program = self.rfind('/');
  if (program == std::string_view::npos || program == 0) return {};
  const std::size_t folder = self.rfind('/', program - 1);  // the games folder
  if (folder == std::string_view::npos) return {};
  return std::string(self.substr(0, folder + 1)) + "share/games/viselica/word.txt";
}

// `path` absolute, with every link on the way resolved; empty when it is none.
std::string resolved(const char* path) {
  char* const real = ::realpath(path, nullptr);  // POSIX.1-2008 allocates it
  if (real == nullptr) return {};
  std::string out(real);
  std::free(real);
  return out;
}

// The running program as the system knows it; empty where it does not say.
std::string program_from_system() {
#if VISELICA_LINUX
  // Not filled first: only the bytes readlink writes are touched, so that no
  // page is written for the rest of the game for a path of a few dozen bytes.
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path) return {};
  return std::string(path, static_cast<std::size_t>(n));
#elif defined(__APPLE__)
  // The path the program was started by, its links resolved here.
  std::uint32_t size = 0;
  (void)_NSGetExecutablePath(nullptr, &size);  // says the size it needs
  std::string path(size, '\0');
  if (size == 0 || _NSGetExecutablePath(path.data(), &size) != 0) return {};
  return resolved(path.c_str());
#elif defined(__FreeBSD__)
  // The kernel's name for the program's file.
  int mib[] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
  char path[PATH_MAX];
  std::size_t size = sizeof path;
  if (::sysctl(mib, 4, path, &size, nullptr, 0) != 0 || size == 0) return {};
  return std::string(path, ::strnlen(path, size));
#else
  return {};
#endif
}

// The program found as the shell found it: argv[0] where it holds a '/',
// otherwise the first executable file of that name along PATH, its links
// resolved. What it gives up against the system's own answer: a program
// started under another name (exec -a, a login shell's "-name", a launcher
// that names it otherwise) or with PATH changed since is not found, or found
// as another program. Not under another user's rights, where both are the
// caller's to choose and would pick the file that is read.
std::string program_from_argv(const char* argv0) {
  if (argv0 == nullptr || *argv0 == '\0') return {};
  if (::getuid() != ::geteuid() || ::getgid() != ::getegid()) return {};
  if (std::strchr(argv0, '/') != nullptr) return resolved(argv0);
  const char* const path = std::getenv("PATH");
  if (path == nullptr) return {};
  for (std::string_view rest = path;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    // An empty entry is the current folder, as for the shell.
    const std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + '/' + argv0;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return resolved(candidate.c_str());
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace

void started_as(const char* argv0) { program_argv0 = argv0; }

bool is_word_txt_here(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
  if (path.compare(name, std::string::npos, "word.txt") != 0) return false;
  // The folders compared as files, so that a link or a "./" names the same.
  const std::string folder = name == 0 ? "." : name == 1 ? "/" : path.substr(0, name - 1);
  struct stat here {};
  struct stat there {};
  return ::stat(".", &here) == 0 && ::stat(folder.c_str(), &there) == 0 &&
         here.st_dev == there.st_dev && here.st_ino == there.st_ino;
}

std::string sample_list() {
  std::string self = program_from_system();
  if (self.empty()) self = program_from_argv(program_argv0);
  return sample_of(self);
}

}  // namespace console::platform
