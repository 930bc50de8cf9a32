// CP866 and the locale's encoding, both ways: the table the terminal's text is
// converted by, one key's character, and UTF-8 messages. CP866 itself comes
// from cp866.h, so that iconv loads no converter for it; the locale's side is
// iconv's, from and to UCS-4 characters.
#include "recode.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cwchar>
#include <cstring>
#include <stdexcept>

#include "cp866.h"

namespace console {
namespace {

iconv_t open_iconv(const std::string& to, const std::string& from) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1))  // NOLINT(performance-no-int-to-ptr): iconv's own failure value
    throw std::runtime_error("no conversion from " + from + " to " + to);
  return cd;
}

// How many input bytes the character that iconv stopped at takes up; sets
// `instead` to what is written for it when it is not '?'.
using Unconverted = std::size_t (*)(std::string_view rest, char& instead);

std::size_t one_ucs4(std::string_view /*rest*/, char& /*instead*/) { return 4; }

#if defined(__STDC_ISO_10646__) && WCHAR_MAX >= 0x10FFFF
// The C library's wide characters are UCS-4 in its own byte order: one
// conversion step from or to any codeset, with no buffer between two steps.
constexpr char ucs4_name[] = "WCHAR_T";
void put_ucs4(char32_t cp, char* to) {
  const auto w = static_cast<wchar_t>(cp);
  std::memcpy(to, &w, 4);
}
char32_t get_ucs4(const char* from) {
  wchar_t w = 0;
  std::memcpy(&w, from, 4);
  return static_cast<char32_t>(w);
}
#else
constexpr char ucs4_name[] = "UCS-4BE";
void put_ucs4(char32_t cp, char* to) {
  for (int i = 0; i < 4; ++i) to[i] = static_cast<char>((cp >> (24 - 8 * i)) & 0xFF);
}
char32_t get_ucs4(const char* from) {
  char32_t cp = 0;
  for (int i = 0; i < 4; ++i) cp = cp << 8 | static_cast<unsigned char>(from[i]);
  return cp;
}
#endif
// A lead byte and its continuation bytes: one '?' for a whole character, or
// the ASCII stand-in of a typographic mark.
std::size_t one_utf8(std::string_view rest, char& instead) {
  std::size_t n = 1;
  while (n < rest.size() && n < 4 && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80) ++n;
  const std::string character(rest.substr(0, n));  // NUL-ended, as utf8_next reads it
  std::size_t at = 0;
  const long cp = utf8_next(character.c_str(), at);
  if (cp >= 0 && at == n && plain_stand_in(static_cast<char32_t>(cp)) != 0)
    instead = plain_stand_in(static_cast<char32_t>(cp));
  return n;
}

// Converts all of `in`, replacing each character that cannot be converted
// (or is malformed) with one '?' or the character `unconverted` gives.
std::string convert(iconv_t cd, std::string_view in, Unconverted unconverted) {
  std::string out;
  char buf[64];
  auto* src = const_cast<char*>(in.data());  // iconv's signature, never written
  std::size_t left = in.size();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  while (left > 0) {
    char* dst = buf;
    std::size_t room = sizeof buf;
    const std::size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<std::size_t>(dst - buf));
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      char instead = '?';
      const std::size_t skip = std::min(left, unconverted(std::string_view(src, left), instead));
      out += instead;
      src += skip;
      left -= skip;
    }
  }
  char* dst = buf;
  std::size_t room = sizeof buf;
  iconv(cd, nullptr, nullptr, &dst, &room);  // shift back to the initial state
  out.append(buf, static_cast<std::size_t>(dst - buf));
  return out;
}

}  // namespace

std::string locale_codeset() {
  (void)std::setlocale(LC_CTYPE, "");
  std::string codeset = nl_langinfo(CODESET);
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII") return "UTF-8";
  return codeset;
}

Cp866Out::Cp866Out(const std::string& codeset) {
  iconv_t cd = open_iconv(codeset, ucs4_name);
  for (std::size_t b = 0; b < 256; ++b) {
    at_[b] = static_cast<std::uint16_t>(bytes_.size());
    if (b < 0x20) {
      bytes_ += static_cast<char>(b);
      continue;
    }
    const char32_t cp = b < 0x80 ? static_cast<char32_t>(b) : cp866_upper[b - 0x80];
    char ucs4[4];
    put_ucs4(cp, ucs4);
    bytes_ += convert(cd, std::string_view(ucs4, 4), one_ucs4);
  }
  at_[256] = static_cast<std::uint16_t>(bytes_.size());
  bytes_.shrink_to_fit();
  iconv_close(cd);
}

void Cp866Out::append(std::string& out, std::string_view cp866) const {
  for (const char c : cp866) {
    const auto b = static_cast<unsigned char>(c);
    out.append(bytes_, at_[b], at_[b + 1] - at_[b]);
  }
}

Cp866In::Cp866In(const std::string& codeset) : to_ucs4_(open_iconv(ucs4_name, codeset)) {}

Cp866In::~Cp866In() { iconv_close(static_cast<iconv_t>(to_ucs4_)); }

int Cp866In::key(std::string_view bytes) const {
  if (bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) < 0x20)
    return static_cast<unsigned char>(bytes[0]);
  auto cd = static_cast<iconv_t>(to_ucs4_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char ucs4[8];
  auto* src = const_cast<char*>(bytes.data());  // iconv's signature, never written
  std::size_t left = bytes.size();
  char* dst = ucs4;
  std::size_t room = sizeof ucs4;
  if (iconv(cd, &src, &left, &dst, &room) == static_cast<std::size_t>(-1)) {
    if (errno == EINVAL) return incomplete;
    if (errno != E2BIG) return no_character;
  }
  // A stateful converter may keep the character it has read, in case the next
  // one combines with it: the key is all there is, so take it out now.
  if (dst - ucs4 < 4) iconv(cd, nullptr, nullptr, &dst, &room);
  if (dst - ucs4 < 4) return incomplete;  // shift sequences alone spell no character yet
  const int byte = cp866_byte_of(get_ucs4(ucs4));
  return byte >= 0 ? byte : '?';
}

std::string from_utf8(std::string_view utf8, const std::string& codeset) {
  iconv_t cd = open_iconv(codeset, "UTF-8");
  std::string out = convert(cd, utf8, one_utf8);
  iconv_close(cd);
  return out;
}

}  // namespace console
