// The answers to --help, -h and --version, in either language.
#include <gtest/gtest.h>

#include <string>

#include "options.h"

namespace {

// Exercises game::option_text directly: an argument, a language flag, the sample list's path, a
// quit key and sometimes a host go in, and an optional text comes out. The tests ask first whether
// there is a text at all, then look for fragments of it, so wording outside those fragments may
// change freely. Line breaks inside a fragment are part of the check, so rewrapping the help can
// fail a test. The tests share only this constant quit key and can run in any order.
const console::QuitKey terminal_quit{"Ctrl-\\", true};

TEST(OptionText, OnlyTheWholeOptionIsAnswered) {
  for (const char* arg : {"--help", "-h", "--version"}) {
    EXPECT_TRUE(game::option_text(arg, false, "/x", terminal_quit).has_value()) << arg;
    EXPECT_TRUE(game::option_text(arg, true, "/x", terminal_quit).has_value()) << arg;
  }
  // Near misses: cut short, lengthened, given a value, in the other case, or without dashes. A
  // prefix match or a case-blind comparison would let some of them through.
  for (const char* arg : {"", "-", "--", "--hel", "--he", "-help", "--help=1", "--HELP", "-H",
                          "--versio", "--version2", "-v", "-V", "h", "help", "word.txt"})
    EXPECT_FALSE(game::option_text(arg, false, "/x", terminal_quit).has_value()) << arg;
}

TEST(OptionText, HelpNamesTheSampleListAndTheExitStatuses) {
  const auto en = game::option_text("--help", false, "/opt/g/share/games/viselica/word.txt", terminal_quit);
  ASSERT_TRUE(en);
  // Searching backwards from position 0 can match only at the very start, so 0 means the text
  // begins with this line.
  EXPECT_EQ(en->rfind("Usage: viselica [-h | --help | --version]\n", 0), 0U);
  EXPECT_NE(en->find("list installed with the game:\n  /opt/g/share/games/viselica/word.txt\n"),
            std::string::npos);
  EXPECT_NE(en->find("Ctrl-\\"), std::string::npos);
  EXPECT_NE(en->find("\nExit status:\n  0  "), std::string::npos);
  EXPECT_NE(en->find("\n  1  "), std::string::npos);
  EXPECT_EQ(en->back(), '\n');

  // The short form is used here, so -h is held to the full help text as well.
  const auto ru = game::option_text("-h", true, "/opt/g/share/games/viselica/word.txt", terminal_quit);
  ASSERT_TRUE(ru);
  EXPECT_EQ(ru->rfind("Использование: viselica [-h | --help | --version]\n", 0), 0U);
  EXPECT_NE(ru->find("с игрой:\n  /opt/g/share/games/viselica/word.txt\n"), std::string::npos);
  EXPECT_NE(ru->find("\nКод завершения:\n  0  "), std::string::npos);

  // In a Windows console window: the sample beside the exe, the window closed.
  const auto window = game::option_text("--help", false, "C:\\g\\word.txt", terminal_quit,
                                    game::Host::console_window);
  ASSERT_TRUE(window);
  EXPECT_NE(window->find("list beside viselica.exe:\n  C:\\g\\word.txt\n"), std::string::npos);
  EXPECT_NE(window->find("input ended or the\n     console window was closed; the game's output could not be written;\n     "),
            std::string::npos) << *window;
  const auto okno = game::option_text("--help", true, "C:\\g\\word.txt", terminal_quit,
                                  game::Host::console_window);
  ASSERT_TRUE(okno);
  EXPECT_NE(okno->find("списка слов, лежащего рядом с viselica.exe:\n"), std::string::npos);
  EXPECT_NE(okno->find(" или окно консоли закрыто;\n"), std::string::npos) << *okno;
  // The two hosts must differ in Russian: the window's text leaves out the lost terminal, while
  // the text made above without a host has to mention it.
  EXPECT_EQ(okno->find("терминал отключился"), std::string::npos) << *okno;
  EXPECT_NE(ru->find(" или терминал отключился;\n"), std::string::npos) << *ru;

  // Where the program cannot tell its own place, the sentence ends without a path.
  const auto unknown = game::option_text("--help", false, "", terminal_quit);
  ASSERT_TRUE(unknown);
  // The full stop followed directly by a blank line shows that neither a colon nor an empty
  // indented path line is left behind.
  EXPECT_NE(unknown->find("installed with the game.\n\nEvery key"), std::string::npos);
}

TEST(OptionText, HelpNamesTheQuitKeyThatPlays) {
  // An empty key name stands for no quit key. The key's flag selects the wording that mentions the
  // terminal's quit character.
  struct Case {
    console::QuitKey quit;
    bool russian;
    const char* sentence;  // ends the keys' paragraph
    const char* status;    // ends the line of status 1
  };
  const Case cases[] = {
      {terminal_quit, false, "guesses. Ctrl-\\ (the\nterminal's quit character) ends the game.\n",
       "could not be written; Ctrl-\\\n"},
      {{"Ctrl-X", true}, false, "guesses. Ctrl-X (the\nterminal's quit character) ends the game.\n",
       "could not be written; Ctrl-X\n"},
      {{"Ctrl-Break", false}, false, "guesses. Ctrl-Break\nends the game.\n",
       "could not be written; Ctrl-Break\n"},
      {{"", true}, false, "guesses.\nNo key ends the game early: the terminal's quit character is disabled.\n",
       "could not be written\n"},
      {{"Ctrl-X", true}, true,
       "два хода.\nКлавиша Ctrl-X (символ quit в настройках терминала) сразу завершает игру.\n",
       "не удалось вывести; нажата клавиша Ctrl-X\n"},
      {{"Ctrl-Break", false}, true, "два хода.\nКлавиша Ctrl-Break сразу завершает игру.\n",
       "не удалось вывести; нажата клавиша Ctrl-Break\n"},
      {{"", true}, true,
       "два хода.\nДосрочно выйти из игры нельзя: символ quit в настройках терминала отключён.\n",
       "не удалось вывести\n"},
  };
  for (const Case& c : cases) {
    // Both hosts are held to the same two fragments, so the quit key's wording may not depend on
    // the host.
    for (const game::Host host : {game::Host::terminal, game::Host::console_window}) {
      SCOPED_TRACE(c.quit.name + (c.russian ? " ru" : " en") +
                   (host == game::Host::terminal ? " terminal" : " window"));
      const auto text = game::option_text("--help", c.russian, "/x", c.quit, host);
      ASSERT_TRUE(text);
      EXPECT_NE(text->find(c.sentence), std::string::npos) << *text;
      // The console window's longer status puts the English key's name on a line of its own.
      std::string flowed = *text;
      // The pattern is 14 bytes: "written;" is 8, the line feed 1 and the indent 5. "written;\n
      // Ctrl-X" becomes "written; Ctrl-X"; a text without the break stays as it is.
      if (const auto at = flowed.find("written;\n     "); at != std::string::npos)
        flowed.replace(at, 14, "written; ");
      // Compares the tail of the text, so the line of status 1 must also be the last line of the
      // help.
      EXPECT_EQ(flowed.substr(flowed.size() - std::string(c.status).size()), c.status) << *text;
      // The name shows nowhere else, and every line still fits the screen.
      std::size_t names = 0;
      // An empty name is found at every position and would never move the search forward, hence
      // the test for it before the search.
      for (std::size_t at = 0; !c.quit.name.empty() &&
                               (at = text->find(c.quit.name, at)) != std::string::npos;
           at += c.quit.name.size())
        ++names;
      // Once in the keys' paragraph and once in the line of status 1.
      EXPECT_EQ(names, c.quit.name.empty() ? 0U : 2U);
      std::size_t column = 0;  // in characters: UTF-8 continuation bytes do not count
      // A two-byte letter such as D0 96 adds one column: D0 counts, 96 does not. The 80th
      // character of a line is the first to fail.
      for (const char ch : *text) {
        if (ch == '\n')
          column = 0;
        else if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80 && ++column > 79)
          ADD_FAILURE() << "a line longer than 79 characters:\n" << *text;
      }
    }
  }
}

TEST(OptionText, VersionIsTheNameTheVersionAndTheLicence) {
  for (const bool russian : {false, true}) {
    const auto text = game::option_text("--version", russian, "", terminal_quit);
    ASSERT_TRUE(text);
    // The macro is joined to its neighbours as a string literal. The line feed after it keeps a
    // longer version number from passing.
    EXPECT_EQ(text->rfind("viselica " VISELICA_TEST_VERSION "\n", 0), 0U) << *text;
    EXPECT_NE(text->find("MIT"), std::string::npos) << *text;
  }
}

}  // namespace
