#include "terminal_keys.h"

#include <array>
#include <utility>

#include "cp866.h"
#include "scancodes.h"

namespace console {
namespace {

constexpr unsigned char esc = 0x1B;

using scancodes::alt;
using scancodes::ctrl;
using scancodes::shift;
using scancodes::with_mods;

struct Spelling {
  std::string_view text;  // the bytes after Esc, modifier parameter taken out
  unsigned char scan;     // the PC scan code without modifiers
  unsigned mods = 0;      // modifiers the spelling itself carries
};

// Every sequence a key arrives as. xterm, tmux and screen send "[A" or "OA"
// for arrows (by cursor mode) and "OP".."OS" for F1..F4; VT220-style keys
// and PuTTY send "[n~"; the Linux console sends "[[A".."[[E" for F1..F5 and
// "[25~".."[34~" for Shift+F1..F8 (rxvt means Shift+F3..F10 by these and
// loses that fight); rxvt spells Shift and Ctrl arrows with lower-case
// finals. A single character after Esc is Alt with that key (alt_with).
constexpr Spelling spellings[] = {
    {"[A", 0x48}, {"OA", 0x48}, {"[a", 0x48, shift}, {"Oa", 0x48, ctrl},
    {"[B", 0x50}, {"OB", 0x50}, {"[b", 0x50, shift}, {"Ob", 0x50, ctrl},
    {"[D", 0x4B}, {"OD", 0x4B}, {"[d", 0x4B, shift}, {"Od", 0x4B, ctrl},
    {"[C", 0x4D}, {"OC", 0x4D}, {"[c", 0x4D, shift}, {"Oc", 0x4D, ctrl},
    {"[H", 0x47}, {"OH", 0x47}, {"[1~", 0x47}, {"[7~", 0x47},
    {"[F", 0x4F}, {"OF", 0x4F}, {"[4~", 0x4F}, {"[8~", 0x4F},
    {"[5~", 0x49}, {"[6~", 0x51}, {"[2~", 0x52}, {"[3~", 0x53},
    {"[Z", 0x0F},  // Shift+Tab
    {"OP", 0x3B}, {"[P", 0x3B}, {"[11~", 0x3B}, {"[[A", 0x3B},
    {"OQ", 0x3C}, {"[Q", 0x3C}, {"[12~", 0x3C}, {"[[B", 0x3C},
    {"OR", 0x3D}, {"[R", 0x3D}, {"[13~", 0x3D}, {"[[C", 0x3D},
    {"OS", 0x3E}, {"[S", 0x3E}, {"[14~", 0x3E}, {"[[D", 0x3E},
    {"[15~", 0x3F}, {"[[E", 0x3F},
    {"[17~", 0x40}, {"[18~", 0x41}, {"[19~", 0x42}, {"[20~", 0x43}, {"[21~", 0x44},
    {"[23~", 0x85}, {"[24~", 0x86},
    {"[25~", 0x3B, shift}, {"[26~", 0x3C, shift}, {"[28~", 0x3D, shift}, {"[29~", 0x3E, shift},
    {"[31~", 0x3F, shift}, {"[32~", 0x40, shift}, {"[33~", 0x41, shift}, {"[34~", 0x42, shift},
};

const Spelling* find(std::string_view text) {
  for (const Spelling& s : spellings)
    if (s.text == text) return &s;
  return nullptr;
}

// Each Cyrillic letter under the Latin key it shares on a ЙЦУКЕН keyboard.
constexpr std::string_view cyrillic =
    "йцукенгшщзхъфывапролджэячсмитьбюёЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ"_866;
constexpr std::string_view latin =
    "qwertyuiop[]asdfghjkl;'zxcvbnm,.`qwertyuiop[]asdfghjkl;'zxcvbnm,.`";
static_assert(cyrillic.size() == latin.size());

// What the bytes at the front of the pending ones give, parsed once.
struct Parsed {
  bool whole = false;      // false: they are only the start of a key
  std::size_t used = 0;    // bytes taken
  std::array<unsigned char, 2> keys{};
  std::size_t count = 0;
  bool sequence = false;   // a whole sequence, known or not, as against a fallback
};

constexpr Parsed wait_more() { return {}; }
constexpr Parsed key(std::size_t used, unsigned char k) { return {true, used, {k, 0}, 1, false}; }
constexpr Parsed extended(std::size_t used, unsigned char scan, bool sequence) {
  return {true, used, {0, scan}, 2, sequence};
}
constexpr Parsed nothing(std::size_t used) { return {true, used, {}, 0, true}; }

constexpr bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }
constexpr bool is_final(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
constexpr char lower(unsigned char c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}
unsigned char at(std::string_view b, std::size_t i) { return static_cast<unsigned char>(b[i]); }

class Parser {
 public:
  Parser(const KeyDecoder::CharToKey& to_key, bool timed_out)
      : to_key_(to_key), timed_out_(timed_out) {}

  Parsed parse(std::string_view b) const {
    const unsigned char c = at(b, 0);
    if (c == esc) return escape(b);
    if (c == 0x7F) return key(1, 8);  // Backspace, whichever byte the terminal sends for it
    if (c < 0x20) return key(1, c);
    return character(b);
  }

 private:
  // One character in the terminal's encoding, as long as the converter
  // says it is. A byte that breaks one off gives '?' for what came before and
  // is decoded anew if it can begin a key; a byte no key begins with is
  // taken into the '?'.
  Parsed character(std::string_view b) const {
    for (std::size_t k = 1; k <= b.size(); ++k) {
      const int r = to_key_(b.substr(0, k));
      if (r == KeyDecoder::incomplete) continue;
      if (r >= 0) return key(k, static_cast<unsigned char>(r));
      if (k == 1) return key(1, '?');
      const bool begins_key =
          at(b, k - 1) < 0x80 || to_key_(b.substr(k - 1, 1)) != KeyDecoder::no_character;
      return key(begins_key ? k - 1 : k, '?');
    }
    return wait_more();
  }

  Parsed escape(std::string_view b) const {
    if (b.size() == 1) return timed_out_ ? key(1, esc) : wait_more();
    const unsigned char c = at(b, 1);
    if (c == '[' || c == 'O') return sequence(b, 0);
    if (c == esc) {
      if (b.size() == 2) return timed_out_ ? key(1, esc) : wait_more();
      if (at(b, 2) == '[' || at(b, 2) == 'O') {
        Parsed s = sequence(b.substr(1), alt);
        if (!s.whole) return s;
        if (s.sequence) {
          ++s.used;
          return s;
        }
      }
      return key(1, esc);
    }
    return alt_char(b);
  }

  // Esc, then a character within the wait.
  Parsed alt_char(std::string_view b) const {
    const unsigned char c = at(b, 1);
    if (is_control(c)) return key(1, esc);
    if (c < 0x80) return alt_with(lower(c), 2);
    const Parsed ch = character(b.substr(1));
    if (!ch.whole) return timed_out_ ? key(1, esc) : ch;
    const std::size_t pos = cyrillic.find(static_cast<char>(ch.keys[0]));
    if (ch.keys[0] == '?' || pos == std::string_view::npos) return key(1, esc);
    return alt_with(latin[pos], 1 + ch.used);
  }

  static Parsed alt_with(char latin_key, std::size_t used) {
    const unsigned char code = scancodes::alt_code(scancodes::make_of(latin_key));
    return code != 0 ? extended(used, code, false) : key(1, esc);
  }

  // Esc [ or Esc O and what follows; `mods` are held on top of what it says.
  Parsed sequence(std::string_view b, unsigned mods) const {
    const bool csi = at(b, 1) == '[';
    // Alone, the introducer is Alt with its own key.
    const Parsed introducer_alone = alt_with(lower(at(b, 1)), 2);
    if (b.size() == 2) return timed_out_ ? introducer_alone : wait_more();
    if (csi && at(b, 2) == '[') {  // the Linux console's F1..F5
      if (b.size() == 3) return timed_out_ ? nothing(3) : wait_more();
      if (!is_final(at(b, 3))) return nothing(3);  // "Esc [ [" is whole by itself
      return known(b.substr(1, 3), "", mods, 4);
    }
    // Parameters and intermediates; SS3 takes only parameters. rxvt ends
    // Shift+"[n~" keys with '$', an intermediate by rights: right after a
    // plain number it is taken as the final byte.
    const unsigned char lowest = csi ? 0x20 : 0x30;
    std::size_t i = 2;
    bool number_only = true;
    for (; i < b.size() && at(b, i) >= lowest && at(b, i) <= 0x3F; ++i) {
      if (csi && at(b, i) == '$' && number_only && i > 2) break;
      number_only = number_only && at(b, i) >= '0' && at(b, i) <= '9';
    }
    if (i == b.size()) return timed_out_ ? nothing(i) : wait_more();
    if (!is_final(at(b, i)) && at(b, i) != '$') return i == 2 ? introducer_alone : nothing(i);
    const std::string_view params = b.substr(2, i - 2);
    std::string text(1, static_cast<char>(at(b, 1)));
    std::string_view number = params;  // the key's own parameter
    std::string_view modifier;         // the "m" in "1 ; m"
    if (const std::size_t semi = params.find(';'); semi != std::string_view::npos) {
      number = params.substr(0, semi);
      modifier = params.substr(semi + 1);
    } else if (!csi) {
      number = {};
      modifier = params;  // old xterm's "Esc O 5 P"
    }
    const unsigned char final_byte = at(b, i);
    switch (final_byte) {
      case '~': break;
      case '$': mods |= shift; break;  // rxvt's modified "[n~" keys
      case '^': mods |= ctrl; break;
      case '@': mods |= ctrl | shift; break;
      default:
        if (!number.empty() && number != "1") return nothing(i + 1);
        number = {};
    }
    text += number;
    text += number.empty() ? static_cast<char>(final_byte) : '~';
    return known(text, modifier, mods, i + 1);
  }

  // The key `text` names with `modifier` ("" or xterm's m) and `mods` held.
  static Parsed known(std::string_view text, std::string_view modifier, unsigned mods,
                    std::size_t used) {
    const Spelling* s = find(text);
    if (!s) return nothing(used);
    unsigned m = 0;
    for (const char d : modifier) {
      if (d < '0' || d > '9' || m > 16) return nothing(used);
      m = m * 10 + static_cast<unsigned>(d - '0');
    }
    if (!modifier.empty() && (m < 1 || m > 16)) return nothing(used);
    if (m > 1) mods |= m - 1;
    return extended(used, with_mods(s->scan, mods | s->mods), true);
  }

  const KeyDecoder::CharToKey& to_key_;
  bool timed_out_;
};

}  // namespace

KeyDecoder::KeyDecoder(CharToKey to_key) : to_key_(std::move(to_key)) {}

void KeyDecoder::feed(unsigned char byte, Millis now) {
  tick(now);  // what waited is settled before a byte that came too late for it
  if (skipping_) {
    if (byte >= 0x20 && byte <= 0x3F) {
      deadline_ = now + esc_wait;
      return;
    }
    skipping_ = false;
    deadline_.reset();
    if (is_final(byte)) return;
  }
  pending_ += static_cast<char>(byte);
  decode(false);
  if (skipping_ || (!pending_.empty() && static_cast<unsigned char>(pending_[0]) == esc))
    deadline_ = now + esc_wait;
  else
    deadline_.reset();
}

void KeyDecoder::tick(Millis now) {
  if (!deadline_ || now < *deadline_) return;
  deadline_.reset();
  skipping_ = false;
  decode(true);
}

std::optional<KeyDecoder::Millis> KeyDecoder::deadline() const { return deadline_; }

std::optional<unsigned char> KeyDecoder::next() {
  if (keys_.empty()) return std::nullopt;
  const unsigned char key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::decode(bool timed_out) {
  const Parser parser(to_key_, timed_out);
  while (!pending_.empty()) {
    const Parsed parsed = parser.parse(pending_);
    if (!parsed.whole) {
      // Only an Esc sequence grows this long; a character is a few bytes.
      if (pending_.size() >= max_sequence) {
        pending_.clear();
        skipping_ = true;
      }
      return;
    }
    for (std::size_t k = 0; k < parsed.count; ++k) keys_.push_back(parsed.keys[k]);
    pending_.erase(0, parsed.used);
  }
}

}  // namespace console
