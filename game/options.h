#pragma once
// What the program answers to --help, -h and --version instead of playing.

#include <optional>
#include <string>
#include <string_view>

#include "console.h"

namespace game {

// Where the game plays, as the help tells it: in a terminal, or in a Windows
// console window, whose sample list lies beside viselica.exe and whose
// closing ends the game.
enum class Host { terminal, console_window };

// The text, in UTF-8, that answers `arg` as the first argument: the usage for
// "--help" and "-h", the version and licence for "--version"; none for any
// other argument, which the game ignores. `sample` is the path of the sample
// list, empty when unknown; `quit` the key that ends the game at once.
std::optional<std::string> option_text(std::string_view arg, bool russian, std::string_view sample,
                                   const console::QuitKey& quit, Host host = Host::terminal);

// Prints the answer to argv[1] when there is one, in the locale's language
// and encoding, without touching the terminal or any word list. Returns the
// exit status then (0, or 1 when standard output failed); none when the game
// is to play.
std::optional<int> run_option(int argc, char* argv[]);

}  // namespace game
