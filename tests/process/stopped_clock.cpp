// A clock that stands still, for runs of the real executable: preloaded, its
// time() answers the second in VISELICA_TEST_TIME. It neither allocates nor
// looks a symbol up, so that it may come ahead of a sanitizer's runtime at
// start-up, where libfaketime deadlocks.
#include <time.h>

#include <cstdlib>

// glibc names the parameter __timer, a name reserved to it.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" time_t time(time_t* out) noexcept {
  time_t now = 0;
  const char* set = std::getenv("VISELICA_TEST_TIME");
  if (set == nullptr) {
    timespec real{};
    clock_gettime(CLOCK_REALTIME, &real);
    now = real.tv_sec;
  } else {
    for (; *set >= '0' && *set <= '9'; ++set) now = now * 10 + (*set - '0');
  }
  if (out != nullptr) *out = now;
  return now;
}
