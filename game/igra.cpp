#include "igra.h"

#include <array>
#include <cstring>

#include "console.h"
#include "words.h"

namespace game {
namespace {

using console::operator""_866;
using console::clrscr;
using console::cout;
using console::getch;

// The mask, for the whole run: a cell per position of the line buffer, so a
// line of any length plays whole; '*' in every cell at start.
std::array<char, sizeof words::zagadka> otgadka = [] {
  std::array<char, sizeof words::zagadka> cells{};
  cells.fill('*');
  cells.back() = '\0';
  return cells;
}();

}  // namespace

int igra(std::int16_t popitka) {
  if (const int result = words::choose_word(); result == words::stopped)
    console::exit(1);  // a hangup came during the choice
  else if (result != words::chosen)
    console::fail(words::failure_message(result, console::texts_in_russian()));
  const char* const zagadka = words::zagadka;
  const auto L = static_cast<int>(std::strlen(zagadka));

  while (popitka != 0) {
    clrscr();
    cout << "Игра \"Виселица\""_866;
    cout << "\n  ╔/═══╗"_866;
    cout << "\n  ║    ║"_866;
    cout << "\n  ║   (_)"_866;
    cout << "\n  ║"_866;
    cout << "\n  ║"_866;
    cout << "\n══╩══\n\n"_866;
    cout << "\nУгаданные символы: "_866;

    int ugadal = 0;
    for (int p = 0; p < L - 1; ++p) {
      cout << otgadka[p];
      if (otgadka[p] == zagadka[p]) ++ugadal;
    }
    // ">=" lets a line cut short by a NUL byte (L = 0) count as no letters.
    if (ugadal >= L - 1) break;

    cout << "\nОсталось попыток: "_866 << static_cast<int>(popitka);
    cout << "\nНажмите русскую букву"_866;
    const char c = static_cast<char>(getch());
    cout << c << "\n";
    --popitka;

    int wau = 0;
    for (int p = 0; p < L; ++p) {
      if (zagadka[p] == c) {
        otgadka[p] = c;
        wau = 1;
      }
    }
    if (wau == 1) ++popitka;
  }

  for (int p = 0; p < L - 1; ++p) otgadka[p] = '*';
  return end_screen(popitka);
}

}  // namespace game
