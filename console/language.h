#pragma once
// The language of the program's own texts, the help and the messages on
// standard error: Russian in a Russian locale, English in any other.

#include <cstring>

namespace console {

// The locale the messages are in, as the C library picks it: LC_ALL, else
// LC_MESSAGES, else LANG, the first one set and not empty (a null pointer is
// unset); null when none is.
inline const char* messages_locale(const char* lc_all, const char* lc_messages, const char* lang) {
  const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
  return set(lc_all) ? lc_all : set(lc_messages) ? lc_messages : set(lang) ? lang : nullptr;
}

// Whether a locale name (language[_territory][.codeset][@modifier]) is
// Russian's; false for null.
inline bool russian_locale(const char* name) {
  if (name == nullptr || std::strncmp(name, "ru", 2) != 0) return false;
  return name[2] == '\0' || std::strchr("_.@", name[2]) != nullptr;
}

}  // namespace console
