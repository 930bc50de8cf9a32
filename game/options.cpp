#include "options.h"

#include "console.h"
#include "words.h"

namespace game {
namespace {

struct Texts {
  const char* usage;         // the help up to the folder word.txt is looked for in
  const char* current_dir;   // that folder on a terminal
  const char* current_folder;  // that folder on Windows
  const char* lists;         // the help from there up to where the sample list lies
  const char* installed;     // where it lies in an installed game
  const char* beside_exe;    // where it lies on Windows
  const char* sample_known;  // introduces the path on a line of its own
  const char* sample_unknown;
  const char* keys;          // the help after the sample's path, up to the quit key
  const char* quit_before;   // between the keys' text and the quit key's name
  const char* quit_setting;  // follows the name of a quit key the terminal sets
  const char* quit_fixed;    // follows the name of a quit key of the platform's
  const char* no_quit;       // instead of the name where there is none
  const char* statuses;      // the exit statuses, up to the way the player left
  const char* hung_up;       // the terminal went away
  const char* window_closed; // the console window was closed
  const char* not_written;   // the rest of status 1, up to the quit key's name
  const char* quit_status;   // between the statuses and the quit key's name
  const char* quit_status_window;  // the same after the console window's status
  const char* licence;
};

// Typographic quotes and dashes where Russian has them: a locale or a file
// whose encoding lacks them gets " and - in their place.
constexpr Texts english_texts{
    "Usage: viselica [-h | --help | --version]\n"
    "Hangman for the text console, in Russian: guess the hidden word letter by\n"
    "letter before your 10 attempts run out.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and the licence and exit\n"
    "Any other argument is ignored.\n"
    "\n"
    "Every game draws a word from word.txt ",
    "in the current folder",
    "in the current folder",
    " (one word a line,\n"
    "in CP866, UTF-8, CP1251 or KOI8-R); where there is none, from the sample\n"
    "list ",
    "installed with the game",
    "beside viselica.exe",
    ":\n  ",
    ".\n",
    "\n"
    "Every key is a guess: a key found in the word shows at all its places and\n"
    "costs nothing, any other key costs one attempt. Keys count exactly as typed,\n"
    "so case matters; an arrow or a function key makes two guesses.",
    " ",
    " (the\nterminal's quit character) ends the game.\n",
    "\nends the game.\n",
    "\nNo key ends the game early: the terminal's quit character is disabled.\n",
    "\n"
    "Exit status:\n"
    "  0  after 3 on the end screen, or any key there but 1 and 2\n"
    "  1  no word list can be read or it holds no word; key input ended or the\n"
    "     ",
    "terminal hung up; ",
    "console window was closed; ",
    "the game's output could not be written",
    "; ",
    ";\n     ",
    "MIT licence: free to use, change and share, without warranty.\n",
};

constexpr Texts russian_texts{
    "Использование: viselica [-h | --help | --version]\n"
    "Игра «Виселица» в текстовой консоли: отгадайте слово по буквам, пока не\n"
    "кончатся 10 попыток.\n"
    "\n"
    "  -h, --help     показать эту справку и выйти\n"
    "      --version  показать версию и лицензию и выйти\n"
    "Остальные аргументы игнорируются.\n"
    "\n"
    "Слово для каждой игры берётся из файла word.txt ",
    "в текущем каталоге",
    "в текущей папке",
    " (по слову\n"
    "в строке, в кодировке CP866, UTF-8, CP1251 или KOI8-R), а если такого файла\n"
    "нет, то из списка слов, ",
    "установленного вместе с игрой",
    "лежащего рядом с viselica.exe",
    ":\n  ",
    ".\n",
    "\n"
    "Каждая нажатая клавиша — это ход. Если такая буква есть в слове, она\n"
    "открывается везде, где встречается, и попытка не тратится; за любую другую\n"
    "клавишу снимается одна попытка. Заглавные и строчные буквы различаются:\n"
    "клавиши сравниваются в точности так, как набраны. Стрелка или\n"
    "функциональная клавиша считается за два хода.",
    "\nКлавиша ",
    " (символ quit в настройках терминала) сразу завершает игру.\n",
    " сразу завершает игру.\n",
    "\nДосрочно выйти из игры нельзя: символ quit в настройках терминала отключён.\n",
    "\n"
    "Код завершения:\n"
    "  0  на итоговом экране нажата клавиша 3 или любая другая, кроме 1 и 2\n"
    "  1  список слов не удалось прочитать или в нём нет ни одного слова;\n"
    "     ввод закончился (конец канала или файла) или ",
    "терминал отключился;\n     ",
    "окно консоли закрыто;\n     ",
    "текст игры не удалось вывести",
    "; нажата клавиша ",
    "; нажата клавиша ",
    "Лицензия MIT: можно свободно использовать, изменять и распространять,\n"
    "без каких-либо гарантий.\n",
};

}  // namespace

std::optional<std::string> option_text(std::string_view arg, bool russian, std::string_view sample,
                                   const console::QuitKey& quit, Host host) {
  const Texts& texts = russian ? russian_texts : english_texts;
  if (arg == "--version") return std::string("viselica " VISELICA_VERSION "\n") + texts.licence;
  if (arg != "--help" && arg != "-h") return std::nullopt;
  const bool window = host == Host::console_window;
  std::string text = texts.usage;
  text += window ? texts.current_folder : texts.current_dir;
  text += texts.lists;
  text += window ? texts.beside_exe : texts.installed;
  if (sample.empty()) {
    text += texts.sample_unknown;
  } else {
    text += texts.sample_known;
    text += sample;
    text += '\n';
  }
  text += texts.keys;
  if (quit.name.empty()) {
    text += texts.no_quit;
  } else {
    text += texts.quit_before;
    text += quit.name;
    text += quit.terminal_setting ? texts.quit_setting : texts.quit_fixed;
  }
  text += texts.statuses;
  text += window ? texts.window_closed : texts.hung_up;
  text += texts.not_written;
  if (!quit.name.empty()) {
    text += window ? texts.quit_status_window : texts.quit_status;
    text += quit.name;
  }
  return text + '\n';
}

std::optional<int> run_option(int argc, char* argv[]) {
  if (argc < 2) return std::nullopt;
#ifdef _WIN32
  constexpr Host host = Host::console_window;
#else
  constexpr Host host = Host::terminal;
#endif
  const auto text =
      option_text(argv[1], console::texts_in_russian(), words::sample_list(), console::quit_key(), host);
  if (!text) return std::nullopt;
  return console::write_text(*text) ? 0 : 1;
}

}  // namespace game
