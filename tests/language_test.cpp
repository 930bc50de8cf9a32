// The messages on standard error in the user's language: every one has its
// English, which holds no Russian, and names what the Russian one names.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "console.h"
#include "words.h"

namespace {

bool cyrillic(const std::string& text) {
  // U+0400..U+04FF are 0xD0..0xD3 lead bytes in UTF-8.
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0xD0 && static_cast<unsigned char>(c) <= 0xD3) return true;
  return false;
}

TEST(Language, EveryWordListMessageHasItsEnglish) {
  for (const int result : {words::pusto, words::ne_fail, words::net_spiska, ENOENT, EACCES, EISDIR,
                           EIO, ENOMEM, EMFILE, ENFILE, ENOSPC}) {
    SCOPED_TRACE(result);
    const std::string ru = words::oshibka(result, true), en = words::oshibka(result, false);
    EXPECT_TRUE(cyrillic(ru)) << ru;
    EXPECT_FALSE(cyrillic(en)) << en;
    EXPECT_EQ(en.rfind("viselica: ", 0), 0U) << en;
    EXPECT_NE(en.find("word.txt"), std::string::npos) << en;
    EXPECT_EQ(en.find('\n'), std::string::npos) << en;
  }
  // An errno without words of ours keeps its code in both.
  EXPECT_NE(words::oshibka(ENOSPC, false).find("error " + std::to_string(ENOSPC) + " ("),
            std::string::npos);
  EXPECT_NE(words::oshibka(ENOSPC, true).find("ошибка " + std::to_string(ENOSPC) + " ("),
            std::string::npos);
}

TEST(Language, LostOutputIsToldInTheLocalesLanguage) {
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  struct Case {
    const char* lang;
    const char* why;
    const char* line;
  };
  const Case cases[] = {
      {"ru_RU.UTF-8", "нет места на устройстве",
       "viselica: не удалось вывести текст: нет места на устройстве"},
      {"C.UTF-8", "нет места на устройстве",
       "viselica: cannot write the output: no space left on the device"},
      {"en_GB.UTF-8", "канал закрыт с другого конца",
       "viselica: cannot write the output: the pipe's reader has gone"},
      {"C", "ошибка 1784 (The supplied user buffer is not valid)",
       "viselica: cannot write the output: error 1784 (The supplied user buffer is not valid)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    ::setenv("LANG", c.lang, 1);
    EXPECT_EQ(console::vyvod_poteryan(c.why), c.line);
  }
  // Every reason the platforms give has its English.
  ::setenv("LANG", "C", 1);
  for (const char* why : {"канал закрыт с другого конца", "нет места на устройстве",
                          "стандартный вывод закрыт", "ошибка ввода-вывода", "файл слишком велик",
                          "вывод не принимает данные"})
    EXPECT_FALSE(cyrillic(console::vyvod_poteryan(why))) << why;
}

}  // namespace
