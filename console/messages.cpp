// The lost-output line, in the user's language, from what the platform
// found.
#include "messages.h"

#include <string>

namespace console {

std::string lost_output_message(const platform::WriteFailure& why, bool russian) {
  using F = platform::WriteFailure;
  struct Words {
    F::Kind kind;
    const char* russian;
    const char* english;
  };
  static constexpr Words words[] = {
      {F::reader_gone, "читающая сторона канала закрыта", "the pipe's reader has gone"},
      {F::no_space, "нет места на устройстве", "no space left on the device"},
      {F::closed, "стандартный вывод закрыт", "standard output is closed"},
      {F::io_error, "ошибка ввода-вывода", "input/output error"},
      {F::too_large, "файл слишком велик", "the file has grown too large"},
      {F::not_taking, "вывод не принимает данные", "the output takes no more data"},
  };
  std::string line = russian ? "viselica: не удалось вывести текст: "
                               : "viselica: cannot write the output: ";
  for (const Words& w : words)
    if (w.kind == why.kind) return line + (russian ? w.russian : w.english);
  // Anything else by its code, with the system's own words for it.
  line += (russian ? "ошибка " : "error ") + std::to_string(why.code);
  if (!why.said.empty()) line += " (" + why.said + ")";
  return line;
}

}  // namespace console
