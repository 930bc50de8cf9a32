#include "spravka.h"

#include <cstdlib>
#include <cstring>

#include "console.h"
#include "words.h"

namespace game {
namespace {

struct Texts {
  const char* usage;         // the help up to the sample's path
  const char* sample_known;  // introduces the path on a line of its own
  const char* sample_unknown;
  const char* keys;          // the help after the sample's path, up to the quit key
  const char* quit_setting;  // follows the name of a quit key the terminal sets
  const char* quit_fixed;    // follows the name of a quit key of the platform's
  const char* no_quit;       // instead of the name where there is none
  const char* statuses;      // the exit statuses, up to the quit key's name
  const char* licence;
};

// Only characters that KOI8-R, CP1251 and CP866 all have, so that every
// Russian locale shows the whole text.
constexpr Texts in_english{
    "Usage: viselica [--help | --version]\n"
    "Hangman for the text console, in Russian: guess the hidden word letter by\n"
    "letter before your 10 attempts run out.\n"
    "\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and the licence and exit\n"
    "Any other argument is ignored.\n"
    "\n"
    "Every game draws a word from word.txt in the current folder (one word a line,\n"
    "in CP866 or UTF-8); where there is none, from the sample list installed with\n"
    "the game",
    ":\n  ",
    ".\n",
    "\n"
    "Every key is a guess: a key found in the word shows at all its places and\n"
    "costs nothing, any other key costs one attempt. Keys count exactly as typed,\n"
    "so case matters; an arrow or a function key makes two guesses.",
    " (the\nterminal's quit character) ends the game.\n",
    "\nends the game.\n",
    "\nNo key ends the game early: the terminal's quit character is disabled.\n",
    "\n"
    "Exit status:\n"
    "  0  after 3 on the end screen, or any key there but 1 and 2\n"
    "  1  no word list can be read or it holds no word; key input ended or the\n"
    "     terminal hung up; the game's output could not be written",
    "MIT licence: free to use, change and share, without warranty.\n",
};

constexpr Texts in_russian{
    "Запуск: viselica [--help | --version]\n"
    "\"Виселица\" для текстовой консоли: угадайте загаданное слово по буквам,\n"
    "пока не кончились 10 попыток.\n"
    "\n"
    "  -h, --help     показать эту справку и выйти\n"
    "      --version  показать версию и лицензию и выйти\n"
    "Другие аргументы пропускаются.\n"
    "\n"
    "Слово каждой игры берётся из word.txt в текущем каталоге (одно слово в строке,\n"
    "в CP866 или UTF-8), а если его там нет, из примера списка, установленного\n"
    "с игрой",
    ":\n  ",
    ".\n",
    "\n"
    "Каждая клавиша - догадка: клавиша, которая есть в слове, открывается во всех\n"
    "его местах и ничего не стоит, любая другая стоит одной попытки. Клавиши\n"
    "сравниваются точно так, как набраны, регистр важен; стрелка или\n"
    "функциональная клавиша даёт две догадки.",
    " (знак выхода терминала)\nзавершает игру.\n",
    "\nзавершает игру.\n",
    "\nНи одна клавиша не прерывает игру: знак выхода терминала отключён.\n",
    "\n"
    "Код возврата:\n"
    "  0  после 3 на экране после игры или любой клавиши там, кроме 1 и 2\n"
    "  1  список слов не читается или в нём нет слов; ввод клавиш кончился или\n"
    "     терминал закрыт; вывод игры не удалось записать",
    "Лицензия MIT: можно свободно использовать, изменять и распространять,\n"
    "без каких-либо гарантий.\n",
};

bool set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

bool po_russki(const char* lc_all, const char* lc_messages, const char* lang) {
  const char* name = set(lc_all) ? lc_all : set(lc_messages) ? lc_messages : lang;
  if (!set(name) || std::strncmp(name, "ru", 2) != 0) return false;
  // A locale name is language[_territory][.codeset][@modifier].
  return name[2] == '\0' || std::strchr("_.@", name[2]) != nullptr;
}

std::optional<std::string> spravka(std::string_view arg, bool russian, std::string_view sample,
                                   const console::QuitKey& quit) {
  const Texts& texts = russian ? in_russian : in_english;
  if (arg == "--version") return std::string("viselica " VISELICA_VERSION "\n") + texts.licence;
  if (arg != "--help" && arg != "-h") return std::nullopt;
  std::string text = texts.usage;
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
    text += ' ';
    text += quit.name;
    text += quit.terminal_setting ? texts.quit_setting : texts.quit_fixed;
  }
  text += texts.statuses;
  if (!quit.name.empty()) {
    text += "; ";
    text += quit.name;
  }
  return text + '\n';
}

std::optional<int> spravka(int argc, char* argv[]) {
  if (argc < 2) return std::nullopt;
  // Where the system keeps the user's language itself, it alone decides.
  const std::string system = console::system_language();
  const bool russian = system.empty() ? po_russki(std::getenv("LC_ALL"),
                                                  std::getenv("LC_MESSAGES"), std::getenv("LANG"))
                                      : po_russki(nullptr, nullptr, system.c_str());
  const auto text =
      spravka(argv[1], russian, words::files::sample_list(), console::quit_key());
  if (!text) return std::nullopt;
  return console::write_text(*text) ? 0 : 1;
}

}  // namespace game
