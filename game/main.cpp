#include "console.h"
#include "igra.h"

// Games follow one another until an end screen asks for no further one.
int main() {
  console::start();
  int popitka = 10;
  while ((popitka = game::igra(static_cast<std::int16_t>(popitka))) != game::konec) {
  }
  console::exit(0);
}
