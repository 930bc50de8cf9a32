#include "terminal_keys.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "recode.h"

namespace {

using console::KeyDecoder;
using Millis = KeyDecoder::Millis;
using Keys = std::vector<int>;

constexpr Millis wait = KeyDecoder::esc_wait;

KeyDecoder::CharToKey keys_of(const char* codeset) {
  // Shared so the decoder's copy of the function keeps the converter alive.
  auto recode = std::make_shared<console::Cp866In>(codeset);
  return [recode](std::string_view bytes) { return recode->key(bytes); };
}

const KeyDecoder::CharToKey& utf8() {
  static const KeyDecoder::CharToKey to_key = keys_of("UTF-8");
  return to_key;
}

void drain(KeyDecoder& d, Keys& out) {
  while (const auto k = d.next()) out.push_back(*k);
}

// What the decoder gives for `bytes`: the bytes before `split` come at one
// time, the rest a little less than the wait later, then time runs out.
// `waited` tells whether it still waited for more after the last byte.
Keys decode(std::string_view bytes, std::size_t split, bool& waited,
            const KeyDecoder::CharToKey& to_key = utf8()) {
  KeyDecoder d(to_key);
  Keys out;
  Millis now = 1000;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == split) now += wait - 1;
    d.feed(static_cast<unsigned char>(bytes[i]), now);
    drain(d, out);
  }
  waited = d.deadline().has_value();
  if (waited) {
    EXPECT_EQ(*d.deadline(), now + wait);
    const std::size_t before = out.size();
    d.tick(now + wait - 1);
    drain(d, out);
    EXPECT_EQ(out.size(), before) << "settled before its deadline";
    d.tick(now + wait);
    drain(d, out);
  }
  EXPECT_FALSE(d.deadline()) << "still waiting once the wait ran out";
  return out;
}

struct Case {
  std::string in;
  Keys out;
  bool waits = false;  // the last bytes may still begin a longer key
};

// Each case byte by byte, then split in two at every point with a pause
// shorter than the wait: the keys are the same every time. A case that does
// not wait has all its keys before any time passes.
void check(const std::vector<Case>& cases, const KeyDecoder::CharToKey& to_key = utf8()) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    bool waited = false;
    EXPECT_EQ(decode(c.in, c.in.size(), waited, to_key), c.out);
    EXPECT_EQ(waited, c.waits);
    for (std::size_t split = 1; split < c.in.size(); ++split) {
      SCOPED_TRACE("split at " + std::to_string(split));
      EXPECT_EQ(decode(c.in, split, waited, to_key), c.out);
    }
  }
}

TEST(KeyDecoder, PlainSequences) {
  check({
      {"\x1b[A", {0, 0x48}}, {"\x1bOA", {0, 0x48}},
      {"\x1b[B", {0, 0x50}}, {"\x1bOB", {0, 0x50}},
      {"\x1b[D", {0, 0x4B}}, {"\x1bOD", {0, 0x4B}},
      {"\x1b[C", {0, 0x4D}}, {"\x1bOC", {0, 0x4D}},
      {"\x1b[H", {0, 0x47}}, {"\x1bOH", {0, 0x47}}, {"\x1b[1~", {0, 0x47}}, {"\x1b[7~", {0, 0x47}},
      {"\x1b[F", {0, 0x4F}}, {"\x1bOF", {0, 0x4F}}, {"\x1b[4~", {0, 0x4F}}, {"\x1b[8~", {0, 0x4F}},
      {"\x1b[5~", {0, 0x49}}, {"\x1b[6~", {0, 0x51}},
      {"\x1b[2~", {0, 0x52}}, {"\x1b[3~", {0, 0x53}},
      {"\x1b[Z", {0, 0x0F}},
      {"\x1bOP", {0, 0x3B}}, {"\x1b[11~", {0, 0x3B}}, {"\x1b[[A", {0, 0x3B}},
      {"\x1bOQ", {0, 0x3C}}, {"\x1b[12~", {0, 0x3C}}, {"\x1b[[B", {0, 0x3C}},
      {"\x1bOR", {0, 0x3D}}, {"\x1b[13~", {0, 0x3D}}, {"\x1b[[C", {0, 0x3D}},
      {"\x1bOS", {0, 0x3E}}, {"\x1b[14~", {0, 0x3E}}, {"\x1b[[D", {0, 0x3E}},
      {"\x1b[15~", {0, 0x3F}}, {"\x1b[[E", {0, 0x3F}},
      {"\x1b[17~", {0, 0x40}}, {"\x1b[18~", {0, 0x41}}, {"\x1b[19~", {0, 0x42}},
      {"\x1b[20~", {0, 0x43}}, {"\x1b[21~", {0, 0x44}},
      {"\x1b[23~", {0, 0x85}}, {"\x1b[24~", {0, 0x86}},
      // The Linux console's Shift+F1..F8.
      {"\x1b[25~", {0, 0x54}}, {"\x1b[26~", {0, 0x55}}, {"\x1b[28~", {0, 0x56}},
      {"\x1b[29~", {0, 0x57}}, {"\x1b[31~", {0, 0x58}}, {"\x1b[32~", {0, 0x59}},
      {"\x1b[33~", {0, 0x5A}}, {"\x1b[34~", {0, 0x5B}},
  });
}

TEST(KeyDecoder, ModifiedSequences) {
  check({
      // Shift, Ctrl and Alt on every F key, in both xterm spellings.
      {"\x1b[1;2P", {0, 0x54}}, {"\x1b[1;5P", {0, 0x5E}}, {"\x1b[1;3P", {0, 0x68}},
      {"\x1b[1;2Q", {0, 0x55}}, {"\x1b[1;5R", {0, 0x60}}, {"\x1b[1;3S", {0, 0x6B}},
      {"\x1b[15;2~", {0, 0x58}}, {"\x1b[17;5~", {0, 0x63}}, {"\x1b[21;3~", {0, 0x71}},
      {"\x1b[21;2~", {0, 0x5D}}, {"\x1b[21;5~", {0, 0x67}},
      {"\x1b[23;2~", {0, 0x87}}, {"\x1b[24;2~", {0, 0x88}}, {"\x1b[23;5~", {0, 0x89}},
      {"\x1b[24;5~", {0, 0x8A}}, {"\x1b[23;3~", {0, 0x8B}}, {"\x1b[24;3~", {0, 0x8C}},
      {"\x1bO2P", {0, 0x54}}, {"\x1bO5S", {0, 0x61}},
      // Ctrl and Alt on the cursor pad; Shift leaves it plain.
      {"\x1b[1;5D", {0, 0x73}}, {"\x1b[1;5C", {0, 0x74}}, {"\x1b[1;5F", {0, 0x75}},
      {"\x1b[6;5~", {0, 0x76}}, {"\x1b[1;5H", {0, 0x77}}, {"\x1b[5;5~", {0, 0x84}},
      {"\x1b[1;5A", {0, 0x8D}}, {"\x1b[1;5B", {0, 0x91}}, {"\x1b[2;5~", {0, 0x92}},
      {"\x1b[3;5~", {0, 0x93}},
      {"\x1b[1;3H", {0, 0x97}}, {"\x1b[1;3A", {0, 0x98}}, {"\x1b[5;3~", {0, 0x99}},
      {"\x1b[1;3D", {0, 0x9B}}, {"\x1b[1;3C", {0, 0x9D}}, {"\x1b[1;3F", {0, 0x9F}},
      {"\x1b[1;3B", {0, 0xA0}}, {"\x1b[6;3~", {0, 0xA1}}, {"\x1b[2;3~", {0, 0xA2}},
      {"\x1b[3;3~", {0, 0xA3}},
      {"\x1b[1;2A", {0, 0x48}}, {"\x1b[1;2H", {0, 0x47}}, {"\x1b[6;2~", {0, 0x51}},
      {"\x1b[3;2~", {0, 0x53}},
      // Several modifiers: Alt wins over Ctrl, Ctrl over Shift; Meta is Alt.
      {"\x1b[1;4P", {0, 0x68}}, {"\x1b[1;6D", {0, 0x73}}, {"\x1b[1;7A", {0, 0x98}},
      {"\x1b[24;8~", {0, 0x8C}}, {"\x1b[1;9A", {0, 0x98}}, {"\x1b[1;6P", {0, 0x5E}},
      // 16, the highest: every modifier held, so Alt.
      {"\x1b[1;16A", {0, 0x98}}, {"\x1b[1;16P", {0, 0x68}},
      // rxvt: modifiers in the final byte, Alt as an Esc before the sequence.
      {"\x1b[a", {0, 0x48}}, {"\x1b[d", {0, 0x4B}}, {"\x1bOa", {0, 0x8D}}, {"\x1bOb", {0, 0x91}},
      {"\x1bOc", {0, 0x74}}, {"\x1bOd", {0, 0x73}}, {"\x1b[7^", {0, 0x77}}, {"\x1b[8^", {0, 0x75}},
      {"\x1b[2^", {0, 0x92}}, {"\x1b[11^", {0, 0x5E}}, {"\x1b[23$x", {0, 0x87, 'x'}},
      {"\x1b[24^", {0, 0x8A}}, {"\x1b[11@", {0, 0x5E}}, {"\x1b[3$", {0, 0x53}},
      {"\x1b\x1b[A", {0, 0x98}}, {"\x1b\x1bOP", {0, 0x68}}, {"\x1b\x1b[6~", {0, 0xA1}},
      // Modifier numbers that mean nothing: the sequence goes, the text after stays.
      {"\x1b[1;17Ax", {'x'}}, {"\x1b[1;0Ax", {'x'}}, {"\x1b[1;99999999999Ax", {'x'}},
  });
}

TEST(KeyDecoder, AltWithAKey) {
  // As a PC gives them, letters either case.
  const std::string letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
  const Keys codes = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E, 0x1F, 0x20,
                      0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  std::vector<Case> cases;
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const char upper = letters[i];
    const char lower = static_cast<char>(upper - 'A' + 'a');
    cases.push_back({std::string("\x1b") + lower, {0, codes[i]}});
    // Esc O is also SS3, so Alt+Shift+O waits to tell.
    cases.push_back({std::string("\x1b") + upper, {0, codes[i]}, upper == 'O'});
  }
  const std::string others = "1234567890-=]';`\\,./";
  const Keys other_codes = {0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81,
                            0x82, 0x83, 0x1B, 0x28, 0x27, 0x29, 0x2B, 0x33, 0x34, 0x35};
  for (std::size_t i = 0; i < others.size(); ++i)
    cases.push_back({std::string("\x1b") + others[i], {0, other_codes[i]}});
  // Cyrillic letters are the keys they share.
  for (const auto& [letter, code] : std::vector<std::pair<std::string, int>>{
           {"й", 0x10}, {"Й", 0x10}, {"ф", 0x1E}, {"я", 0x2C}, {"Ь", 0x32}, {"х", 0x1A},
           {"Ъ", 0x1B}, {"ж", 0x27}, {"э", 0x28}, {"ё", 0x29}, {"Б", 0x33}, {"ю", 0x34}})
    cases.push_back({"\x1b" + letter, {0, code}});
  // The introducers alone are Alt with their own key.
  cases.push_back({"\x1b[", {0, 0x1A}, true});
  check(cases);
}

TEST(KeyDecoder, EscThenKeyWithoutAltCode) {
  check({
      {"\x1b", {27}, true},
      {"\x1b\x1b", {27, 27}, true},
      {"\x1b\x1b\x1b", {27, 27, 27}, true},
      {"\x1b!", {27, '!'}},
      {"\x1b ", {27, ' '}},
      {"\x1b\r", {27, 13}},
      {"\x1b\x7f", {27, 8}},
      {"\x1b\x1bq", {27, 0, 0x10}},
      {"\x1b\x1b[", {27, 0, 0x1A}, true},
      {"\x1b\xe2\x84\x96", {27, 0xFC}},  // the numero sign has no Alt code
      {"\x1b\xd0\x90", {0, 0x21}},        // Cyrillic A, on the F key
      {"\x1b\xc3\xa9", {27, '?'}},        // e acute: not in CP866
      {"\x1b\xd0" "A", {27, '?', 'A'}},   // a broken character
      {"\x1b\xd0", {27}, true},           // its lead byte still waits for the rest
  });
}

TEST(KeyDecoder, CutShortOrUnknownSequencesGiveNothing) {
  check({
      // Timed out part-way.
      {"\x1b[1;", {}, true}, {"\x1b[1;5", {}, true}, {"\x1b[2", {}, true},
      {"\x1bO5", {}, true}, {"\x1b[[", {}, true},
      // Cut by a byte that cannot be in them; that byte is a key of its own.
      {"\x1b[1;5\x1b[A", {0, 0x48}}, {"\x1b[1\rx", {13, 'x'}}, {"\x1b[2\xd0\xb4", {0xA4}},
      {"\x1b[\r", {0, 0x1A, 13}}, {"\x1bO\x1b", {0, 0x18, 27}, true}, {"\x1bO ", {0, 0x18, ' '}},
      {"\x1b[[\x1b[B", {0, 0x50}}, {"\x1b[[1", {'1'}},
      // Well-formed but no key: bracketed paste, focus, replies, kitty, modifyOtherKeys.
      {"\x1b[200~x", {'x'}}, {"\x1b[201~", {}}, {"\x1b[I", {}}, {"\x1b[O", {}},
      {"\x1b[?1;2c", {}}, {"\x1b[>0;95;0c", {}}, {"\x1b[97;5u", {}}, {"\x1b[27;5;13~", {}},
      {"\x1b[1 q", {}}, {"\x1b[99~", {}}, {"\x1b[5A", {}}, {"\x1b[[Z", {}}, {"\x1bOx", {}},
      {"\x1b[~", {}}, {"\x1b[$x", {}}, {"\x1b[1;2$y", {}}, {"\x1b\x1b[200~", {}},
  });
}

TEST(KeyDecoder, ControlBytes) {
  using namespace std::string_literals;
  check({
      {"\r", {13}}, {"\x7f", {8}}, {"\x08", {8}}, {"\t", {9}}, {"\n", {10}}, {"\0"s, {0}},
      {"\x03", {3}}, {"\x1a", {26}}, {"\x13", {19}}, {"\x11", {17}}, {"\x1c", {28}},
      {"\x16", {22}}, {"\x01", {1}}, {"\x1f", {31}},
  });
}

TEST(KeyDecoder, Characters) {
  check({
      {"a", {'a'}}, {"?", {'?'}}, {"~", {'~'}},
      {"д", {0xA4}}, {"Я", {0x9F}}, {"ё", {0xF1}}, {"№", {0xFC}},
      {"é", {'?'}}, {"€", {'?'}}, {"😀", {'?'}},
      // A character broken off: '?' for it, and the byte that broke it off
      // is decoded anew when a key can begin with it.
      {"\xd0" "A", {'?', 'A'}}, {"\xd0\xd0\xb4", {'?', 0xA4}}, {"\xe2\x82" "a", {'?', 'a'}},
      {"\xd0\x1b[A", {'?', 0, 0x48}}, {"\xd0\r", {'?', 13}}, {"\xd0\x7f", {'?', 8}},
      {"\xd0\xff" "a", {'?', 'a'}}, {"\x80", {'?'}}, {"\xb4\xb4", {'?', '?'}},
  });
}

// Where a character ends is the converter's to say: one CP866 lacks is one
// '?', whatever its bytes, even where its last byte alone is ASCII.
TEST(KeyDecoder, EveryCharacterIsOneKeyInMultiByteCodesets) {
  const struct {
    const char* codeset;
    std::vector<Case> cases;
  } codesets[] = {
      {"SHIFT_JIS",
       {{"\x83\x41", {'?'}}, {"\x84\x74", {0xA4}}, {"\x83\x41\x83\x41" "a", {'?', '?', 'a'}}}},
      {"GB18030",
       {{"\x81\x30\x81\x30", {'?'}}, {"\x81\x40", {'?'}}, {"\xa7\xd5", {0xA4}},
        {"\x81\x30\x81\x30\x81\x40\xa5\xa2\x81\x30\x81\x30", {'?', '?', '?', '?'}}}},
      {"BIG5", {{"\xc6\xf9", {'?'}}, {"\xc6\xf9\xc6\xf9", {'?', '?'}}}},
      {"EUC-JP", {{"\xa5\xa2", {'?'}}, {"\x8f\xb0\xa1", {'?'}}, {"\xa7\xd5", {0xA4}}}},
  };
  for (const auto& c : codesets) {
    SCOPED_TRACE(c.codeset);
    check(c.cases, keys_of(c.codeset));
  }
}

TEST(KeyDecoder, KeysTypedAheadKeepTheirOrder) {
  check({
      {"ab\x1b[A\xd0\xb4\r", {'a', 'b', 0, 0x48, 0xA4, 13}},
      {"\x1b[A\x1b[B\x1bOP\x1bq", {0, 0x48, 0, 0x50, 0, 0x3B, 0, 0x10}},
      {"\x1b[200~\xd0\xb4\xd0\xb0\x1b[201~\x1b", {0xA4, 0xA0, 27}, true},
      {"1\x1b[24;5~2\x1b\x1b[D3", {'1', 0, 0x8A, '2', 0, 0x9B, '3'}},
  });
}

TEST(KeyDecoder, EightBitLocale) {
  const std::string koi8 = console::from_utf8("дЙ\x1bй\x1bЖ", "KOI8-R");
  ASSERT_EQ(koi8.size(), 6U);
  check({{koi8, {0xA4, 0x89, 0, 0x10, 0, 0x27}}}, keys_of("KOI8-R"));
}

// The wait: what comes after it is a key of its own; what comes within it
// belongs to the Esc. A late byte settles the Esc by itself, and so does a
// tick at the deadline.
TEST(KeyDecoder, EscWait) {
  struct Late {
    std::string first, second;
    Millis pause;
    Keys out;
  };
  const std::vector<Late> cases = {
      {"\x1b", "q", wait, {27, 'q'}},
      {"\x1b", "q", wait - 1, {0, 0x10}},
      {"\x1b", "\x1b[A", wait, {27, 0, 0x48}},
      {"\x1b[", "A", wait, {0, 0x1A, 'A'}},
      {"\x1b[1;", "5A", wait, {'5', 'A'}},
      {"\x1b" "O", "P", wait, {0, 0x18, 'P'}},
      {"\x1b\x1b", "[A", wait, {27, 27, '[', 'A'}},
      {"\x1b\xd0", "\xb9", wait, {27, 0xA9}},
      {"\x1b\xd0", "\xb9", wait - 1, {0, 0x10}},
  };
  for (const Late& c : cases) {
    for (const bool tick : {false, true}) {
      SCOPED_TRACE(testing::PrintToString(c.first + c.second) + (tick ? " with tick" : ""));
      KeyDecoder d(utf8());
      Keys out;
      const Millis start = 5000;
      for (const char b : c.first) d.feed(static_cast<unsigned char>(b), start);
      if (tick) d.tick(start + c.pause);
      for (const char b : c.second) d.feed(static_cast<unsigned char>(b), start + c.pause);
      drain(d, out);
      d.tick(start + c.pause + wait);
      drain(d, out);
      EXPECT_EQ(out, c.out);
    }
  }
}

TEST(KeyDecoder, DeadlineFollowsTheLastByte) {
  KeyDecoder d(utf8());
  EXPECT_FALSE(d.deadline());
  d.feed('a', 100);
  EXPECT_FALSE(d.deadline());
  d.feed(0x1B, 200);
  EXPECT_EQ(d.deadline(), 200 + wait);
  d.feed('[', 230);
  d.feed('1', 260);
  EXPECT_EQ(d.deadline(), 260 + wait);
  d.feed(';', 300);
  d.feed('5', 340);
  d.feed('C', 380);
  EXPECT_FALSE(d.deadline());
  Keys out;
  drain(d, out);
  EXPECT_EQ(out, (Keys{'a', 0, 0x74}));
}

// Parameter and intermediate bytes past the limit go on being skipped,
// '?' (the highest of them) and ' ' (the lowest) too; the final byte ends it.
TEST(KeyDecoder, EveryParameterByteKeepsTheSkipGoing) {
  for (const char extra : {'?', ' ', '0', ';', '$'}) {
    SCOPED_TRACE(testing::PrintToString(extra));
    KeyDecoder d(utf8());
    Keys out;
    Millis now = 0;
    for (const char b : std::string("\x1b[?1;2")) d.feed(static_cast<unsigned char>(b), now);
    for (std::size_t i = 0; i < 3 * KeyDecoder::max_sequence; ++i)
      d.feed(static_cast<unsigned char>(i % 2 == 0 ? extra : '1'), ++now);
    d.feed('c', ++now);
    d.feed('x', ++now);
    drain(d, out);
    EXPECT_EQ(out, Keys{'x'});
  }
}

TEST(KeyDecoder, LongGarbageIsSkippedWhole) {
  for (const char* tail : {"m", "\x1b[A", ""}) {
    SCOPED_TRACE(testing::PrintToString(std::string(tail)));
    KeyDecoder d(utf8());
    Keys out;
    Millis now = 0;
    d.feed(0x1B, now);
    d.feed('[', now);
    for (int i = 0; i < 200000; ++i) {
      d.feed(i % 7 == 0 ? ';' : static_cast<unsigned char>('0' + i % 10), ++now);
      drain(d, out);
    }
    for (const char* t = tail; *t != '\0'; ++t) d.feed(static_cast<unsigned char>(*t), ++now);
    d.tick(now + wait);
    d.feed('x', now + wait);
    drain(d, out);
    EXPECT_EQ(out, std::string(tail) == "\x1b[A" ? (Keys{0, 0x48, 'x'}) : (Keys{'x'}));
  }
}

}  // namespace
