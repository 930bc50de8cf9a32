// The benchmarks' probe in the web page: the bytes of the program's heap in
// use, which bench/web.mjs reads through the page after 10 and after 10,000
// games. Linked only into the web-bench preset's build, never the site.
#include <emscripten.h>
#include <malloc.h>

#include <cstddef>

extern "C" EMSCRIPTEN_KEEPALIVE std::size_t viselica_heap_in_use() {
  return static_cast<std::size_t>(mallinfo().uordblks);
}
