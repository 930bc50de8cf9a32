#include "console.h"
#include "igra.h"
#include "options.h"

// Games follow one another until an end screen asks for no further one;
// --help and --version are answered instead.
int main(int argc, char* argv[]) {
  console::started_as(argc > 0 ? argv[0] : nullptr);
  if (const auto status = game::run_option(argc, argv)) return *status;
  console::start();
  for (int popitka = 10; popitka != game::no_next_game;)
    popitka = game::igra(static_cast<std::int16_t>(popitka));
  console::exit(0);
}
