#pragma once
// The language of the program's own texts, the help and the messages on
// standard error: Russian in a Russian locale, English in any other. The
// game's screens are Russian whatever the locale.

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "console.h"

namespace console {

// Whether texts are to be in Russian by the locale variables, as the C
// library picks the messages' locale: LC_ALL, else LC_MESSAGES, else LANG,
// the first one set and not empty (a null pointer is unset).
inline bool po_russki(const char* lc_all, const char* lc_messages, const char* lang) {
  const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
  const char* name = set(lc_all) ? lc_all : set(lc_messages) ? lc_messages : lang;
  if (!set(name) || std::strncmp(name, "ru", 2) != 0) return false;
  // A locale name is language[_territory][.codeset][@modifier].
  return name[2] == '\0' || std::strchr("_.@", name[2]) != nullptr;
}

// The same for this program. Where the system keeps the user's language
// apart from the environment (Windows sets no LANG), it alone decides.
inline bool po_russki() {
  const std::string system = system_language();
  if (!system.empty()) return po_russki(nullptr, nullptr, system.c_str());
  return po_russki(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

// The line that tells of output lost for good, in the user's language. `why`
// is the reason as the platform gives it, in Russian; a reason missing from
// the table below keeps its words.
inline std::string vyvod_poteryan(std::string_view why) {
  if (po_russki()) return "viselica: не удалось вывести текст: " + std::string(why);
  static constexpr std::pair<std::string_view, std::string_view> in_english[] = {
      {"канал закрыт с другого конца", "the pipe's reader has gone"},
      {"нет места на устройстве", "no space left on the device"},
      {"стандартный вывод закрыт", "standard output is closed"},
      {"ошибка ввода-вывода", "input/output error"},
      {"файл слишком велик", "the file has grown too large"},
      {"вывод не принимает данные", "the output takes no more data"},
  };
  std::string reason(why);
  for (const auto& [russian, english] : in_english)
    if (why == russian) reason = english;
  // "ошибка 28 (...)": the code and the system's own words for it.
  if (constexpr std::string_view code = "ошибка "; why.substr(0, code.size()) == code)
    reason = "error " + reason.substr(code.size());
  return "viselica: cannot write the output: " + reason;
}

}  // namespace console
