// The fake platform's word lists, clock and interruption (see fake_platform.h).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "clock.h"
#include "events.h"
#include "fake_platform.h"
#include "list_files.h"
#include "platform.h"
#include "regular_file.h"

namespace fake {

Platform platform;

// Out of line: inlined into a test, g++ 12 at -O3 takes the strings of the
// temporary {} for uninitialised when it is destroyed, which they never are.
void reset() { platform = {}; }

namespace {

// Lists opened from memory: what was there at the open, and how far it is read.
struct Open {
  List list;
  std::size_t at = 0;
  bool cut = false;  // the last read was cut short
};
std::map<int, Open> open_lists;
int next_fd = 1 << 20;  // beyond any descriptor of the disk's

}  // namespace
}  // namespace fake

namespace console::platform {

int open_list(const char* path) {
  fake::apply_changes();
  const auto found = fake::platform.lists.find(path);
  if (found == fake::platform.lists.end()) {
    if (fake::platform.disk) return console::posix::open_regular(path);
    errno = ENOENT;
    return -1;
  }
  switch (found->second.kind) {
    case fake::List::folder: errno = EISDIR; return -1;
    case fake::List::fifo: errno = not_regular; return -1;
    case fake::List::regular: break;
  }
  fake::open_lists[fake::next_fd] = {found->second, 0};
  return fake::next_fd++;
}

long read_list(int fd, void* data, std::size_t size) {
  const auto found = fake::open_lists.find(fd);
  if (found == fake::open_lists.end())
    return static_cast<long>(::read(fd, data, std::min(size, fake::platform.read_size)));
  fake::Open& open = found->second;
  if (open.list.read_error != 0) {
    errno = open.list.read_error;
    return -1;
  }
  if (open.list.interrupted && !open.cut) {
    open.cut = true;
    errno = EINTR;
    return -1;
  }
  open.cut = false;
  const std::size_t n =
      std::min({size, fake::platform.read_size, open.list.bytes.size() - open.at});
  std::memcpy(data, open.list.bytes.data() + open.at, n);
  open.at += n;
  return static_cast<long>(n);
}

void close_list(int fd) {
  if (fake::open_lists.erase(fd) == 0) (void)::close(fd);
}

void started_as(const char*) {}

std::string sample_list() { return fake::platform.sample; }

bool is_word_txt_here(const std::string& path) {
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return !error && std::filesystem::weakly_canonical(here / "word.txt", error) ==
                       std::filesystem::weakly_canonical(path, error) && !error;
}

std::time_t time() {
  fake::apply_changes();
  return fake::platform.now;
}

int interruption() {
  if (fake::platform.interruption != 0) return fake::platform.interruption;
  return fake::take_event(false);
}

}  // namespace console::platform
