// The answers to --help, -h and --version, and the language they are in.
#include <gtest/gtest.h>

#include <string>

#include "spravka.h"

namespace {

// The first of the three values that is neither null nor empty decides alone: LC_ALL "C" over LANG
// "ru_RU.UTF-8" gives English, with no fall through to LANG.
TEST(Spravka, LanguageFollowsTheMessagesLocale) {
  struct Case {
    const char *lc_all, *lc_messages, *lang;
    bool russian;
  };
  // "ru" has to be the whole language code, ended by the string's end, '_', '.' or '@'. Territory
  // and character set do not matter, so ru_UA.KOI8-U is Russian too.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "ru_RU.UTF-8", true},
      {nullptr, nullptr, "ru", true},
      {nullptr, nullptr, "ru.KOI8-R", true},
      {nullptr, nullptr, "ru@latin", true},
      {nullptr, nullptr, "rue_UA.UTF-8", false},  // Rusyn, not Russian
      {nullptr, nullptr, "en_US.UTF-8", false},
      {"C", nullptr, "ru_RU.UTF-8", false},       // LC_ALL wins
      {"ru_UA.KOI8-U", "en_GB.UTF-8", "en_US.UTF-8", true},
      {nullptr, "en_GB.UTF-8", "ru_RU.UTF-8", false},
      {"", "ru_RU.CP1251", "en_US.UTF-8", true},  // empty counts as unset
      {"", "", "ru_RU.UTF-8", true},
  };
  for (const Case& c : cases) {
    // A null cannot go into a std::string, so it shows as "-", which also tells unset from empty
    // in the trace.
    SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + " " +
                 (c.lc_messages ? c.lc_messages : "-") + " " + (c.lang ? c.lang : "-"));
    EXPECT_EQ(game::po_russki(c.lc_all, c.lc_messages, c.lang), c.russian);
  }
}

TEST(Spravka, OnlyTheWholeOptionIsAnswered) {
  for (const char* arg : {"--help", "-h", "--version"}) {
    EXPECT_TRUE(game::spravka(arg, false, "/x").has_value()) << arg;
    EXPECT_TRUE(game::spravka(arg, true, "/x").has_value()) << arg;
  }
  // Shortened forms, other letter case and text after the option all give an empty result, unlike
  // getopt_long, which takes unique abbreviations.
  for (const char* arg : {"", "-", "--", "--hel", "--he", "-help", "--help=1", "--HELP", "-H",
                          "--versio", "--version2", "-v", "-V", "h", "help", "word.txt"})
    EXPECT_FALSE(game::spravka(arg, false, "/x").has_value()) << arg;
}

TEST(Spravka, HelpNamesTheSampleListAndTheExitStatuses) {
  const auto en = game::spravka("--help", false, "/opt/g/share/games/viselica/word.txt");
  ASSERT_TRUE(en);
  // rfind from position 0 can match only at the very start, so 0 means the text opens with this
  // line.
  EXPECT_EQ(en->rfind("Usage: viselica [--help | --version]\n", 0), 0U);
  EXPECT_NE(en->find("installed with the game:\n  /opt/g/share/games/viselica/word.txt\n"),
            std::string::npos);
  EXPECT_NE(en->find("Ctrl-\\"), std::string::npos);
  EXPECT_NE(en->find("\nExit status:\n  0  "), std::string::npos);
  EXPECT_NE(en->find("\n  1  "), std::string::npos);
  EXPECT_EQ(en->back(), '\n');

  // Asking through -h here covers the short spelling along with the Russian text.
  const auto ru = game::spravka("-h", true, "/opt/g/share/games/viselica/word.txt");
  ASSERT_TRUE(ru);
  EXPECT_EQ(ru->rfind("Запуск: viselica [--help | --version]\n", 0), 0U);
  EXPECT_NE(ru->find("с игрой:\n  /opt/g/share/games/viselica/word.txt\n"), std::string::npos);
  EXPECT_NE(ru->find("\nКод возврата:\n  0  "), std::string::npos);

  // Where the program cannot tell its own place, the sentence ends without a path.
  const auto unknown = game::spravka("--help", false, "");
  ASSERT_TRUE(unknown);
  // An empty path turns the colon into a full stop and drops the path's line.
  EXPECT_NE(unknown->find("installed with the game.\n\nEvery key"), std::string::npos);
}

TEST(Spravka, VersionIsTheNameTheVersionAndTheLicence) {
  for (const bool russian : {false, true}) {
    const auto text = game::spravka("--version", russian, "");
    ASSERT_TRUE(text);
    // The macro must be a string literal to join its neighbours; the line feed after it makes a
    // longer version fail.
    EXPECT_EQ(text->rfind("viselica " VISELICA_TEST_VERSION "\n", 0), 0U) << *text;
    EXPECT_NE(text->find("MIT"), std::string::npos) << *text;
  }
}

}  // namespace
