#pragma once
// One game of hangman and the end screen that follows it.

#include <cstdint>

namespace game {

// What igra hands back when the end screen asks for no further game.
inline constexpr int no_next_game = -1;

// Plays one game with `popitka` attempts. Returns the next game's attempts
// (10 after '1', the attempts left after '2'), or `no_next_game`; after '3' the
// program ends inside it.
int igra(std::int16_t popitka);

// The end screen: result line, menu, one key. Returns as igra does.
int end_screen(std::int16_t popitka);

}  // namespace game
