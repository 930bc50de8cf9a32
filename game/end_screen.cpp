/*
 * Tells a loss (no attempts left) from a win, then turns one key press into the number of attempts
 * for the next game.
 */
#include "console.h"
#include "igra.h"

namespace game {

using console::operator""_866;

int end_screen(std::int16_t popitka) {
  console::clrscr();
  console::cout << (popitka == 0 ? "Вы проиграли.\n"_866 : "Вы выиграли.\n"_866)
                << "\nВыберите действие: "_866 << "\n1 - Новая игра (10 попыток)"_866
                << "\n2 - Продолжение игры ("_866 << static_cast<int>(popitka) << " попыток)"_866
                << "\n3 - Выход из программы"_866;

  const char answer = static_cast<char>(console::getch());
  switch (answer) {
    case '1': return 10;
    case '2': return popitka;
    case '3': console::exit(0);
    // A wrong key is not asked for again: the caller gets no_next_game at once.
    default: return no_next_game;
  }
}

}  // namespace game
