// The language of our own texts: the locale that picks it, and the messages
// on standard error in it: every one has its English, which holds no Russian,
// and names what the Russian one names.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "language.h"
#include "messages.h"
#include "words.h"

namespace {

bool cyrillic(const std::string& text) {
  // U+0400..U+04FF are 0xD0..0xD3 lead bytes in UTF-8.
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0xD0 && static_cast<unsigned char>(c) <= 0xD3) return true;
  return false;
}

TEST(Language, FollowsTheMessagesLocale) {
  struct Case {
    const char *lc_all, *lc_messages, *lang;
    bool russian;
  };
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
    SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + " " +
                 (c.lc_messages ? c.lc_messages : "-") + " " + (c.lang ? c.lang : "-"));
    EXPECT_EQ(console::russian_locale(console::messages_locale(c.lc_all, c.lc_messages, c.lang)),
              c.russian);
  }
}

TEST(Language, EveryWordListMessageHasItsEnglish) {
  for (const int result : {words::no_line, words::not_a_file, words::no_list, words::no_sample, ENOENT, EACCES, EISDIR,
                           EIO, ENOMEM, EMFILE, ENFILE, ENOSPC}) {
    SCOPED_TRACE(result);
    const std::string ru = words::failure_message(result, true), en = words::failure_message(result, false);
    EXPECT_TRUE(cyrillic(ru)) << ru;
    EXPECT_FALSE(cyrillic(en)) << en;
    EXPECT_EQ(en.rfind("viselica: ", 0), 0U) << en;
    EXPECT_NE(en.find("word.txt"), std::string::npos) << en;
    EXPECT_EQ(en.find('\n'), std::string::npos) << en;
  }
  // An errno without words of ours keeps its code in both.
  EXPECT_NE(words::failure_message(ENOSPC, false).find("error " + std::to_string(ENOSPC) + " ("),
            std::string::npos);
  EXPECT_NE(words::failure_message(ENOSPC, true).find("ошибка " + std::to_string(ENOSPC) + " ("),
            std::string::npos);
}

TEST(Language, LostOutputIsToldInEitherLanguage) {
  using F = console::platform::WriteFailure;
  struct Case {
    F why;
    const char* russian;
    const char* english;
  };
  const Case cases[] = {
      {{F::no_space, 0, ""}, "нет места на устройстве", "no space left on the device"},
      {{F::reader_gone, 0, ""}, "обрыв канала: читающая программа завершилась", "the pipe's reader has gone"},
      {{F::other, 1784, "The supplied user buffer is not valid"},
       "ошибка 1784 (The supplied user buffer is not valid)",
       "error 1784 (The supplied user buffer is not valid)"},
      {{F::other, 75, ""}, "ошибка 75", "error 75"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.english);
    EXPECT_EQ(console::lost_output_message(c.why, true),
              std::string("viselica: не удалось вывести текст: ") + c.russian);
    EXPECT_EQ(console::lost_output_message(c.why, false),
              std::string("viselica: cannot write the output: ") + c.english);
  }
  // Every reason a platform names has words of its own in both languages.
  for (const F::Kind kind : {F::reader_gone, F::no_space, F::closed, F::io_error, F::too_large,
                             F::not_taking}) {
    SCOPED_TRACE(kind);
    const F why{kind, 0, ""};
    EXPECT_TRUE(cyrillic(console::lost_output_message(why, true).substr(10)));
    EXPECT_FALSE(cyrillic(console::lost_output_message(why, false)));
    EXPECT_NE(console::lost_output_message(why, false), console::lost_output_message({F::other, 0, ""}, false));
  }
}

}  // namespace
