#pragma once
// The game's screens as the CP866 bytes it writes, built from its texts, for
// the transcripts that tests expect.

#include <string>
#include <string_view>

namespace fake {

// UTF-8 text as CP866 bytes; a byte that is no UTF-8 character of CP866's
// (a lone 0xA4, say) stays as it is, so that raw bytes mix with text.
std::string to_cp866(std::string_view utf8);

// Every LF as CR LF, as text mode writes it.
std::string crlf(std::string_view bytes);

// One turn: the title, the gallows, the mask line; unless `popitka` is
// negative (the won board), the attempts left, the prompt and the echo of
// `key`. `mask` and `key` as to_cp866() takes them.
std::string board(std::string_view mask, int popitka = -1, std::string_view key = {});

// A board as it stands while the game waits for its key: up to the prompt.
std::string waiting(std::string_view mask, int popitka);

// The end screen up to where it waits for its key.
std::string end_screen(int popitka);

// The game's texts, as the screens hold them.
inline constexpr std::string_view last_menu_line = "3 - Выход из программы";

}  // namespace fake

namespace fake {

// CP866 bytes shown in UTF-8, control bytes as \xNN.
std::string readable(std::string_view bytes);

// Where two outputs part, with some bytes around it; empty when they agree.
std::string first_difference(std::string_view got, std::string_view want);

}  // namespace fake
