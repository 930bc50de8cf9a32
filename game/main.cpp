#include "console.h"
#include "igra.h"
#include "spravka.h"
#include "words.h"

// Games follow one another until an end screen asks for no further one;
// --help and --version are answered instead.
int main(int argc, char* argv[]) {
  if (const auto status = game::spravka(argc, argv)) return *status;
  console::start();
  words::prervat = console::prervano;  // the quit key or a signal stops a long word choice
  // The sample list, found from where the game is installed, stands in for a
  // missing word.txt.
  words::obrazec = words::files::sample_list();
  for (int popitka = 10; popitka != game::konec;)
    popitka = game::igra(static_cast<std::int16_t>(popitka));
  console::exit(0);
}
