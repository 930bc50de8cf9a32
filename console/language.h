#pragma once
// The language of the program's own texts, the help and the messages on
// standard error: Russian in a Russian locale, English in any other.

#include <cstring>

namespace console {

// Whether texts are to be in Russian by the locale variables, as the C
// library picks the messages' locale: LC_ALL, else LC_MESSAGES, else LANG,
// the first one set and not empty (a null pointer is unset).
inline bool texts_in_russian(const char* lc_all, const char* lc_messages, const char* lang) {
  const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
  const char* name = set(lc_all) ? lc_all : set(lc_messages) ? lc_messages : lang;
  if (!set(name) || std::strncmp(name, "ru", 2) != 0) return false;
  // A locale name is language[_territory][.codeset][@modifier].
  return name[2] == '\0' || std::strchr("_.@", name[2]) != nullptr;
}

}  // namespace console
