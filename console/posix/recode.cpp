// CP866 and the locale's encoding, both ways, through iconv: the table the
// terminal's text is converted by, one key's character, and UTF-8 messages.
#include "recode.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <stdexcept>

namespace console {
namespace {

iconv_t open_iconv(const std::string& to, const std::string& from) {
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1))  // NOLINT(performance-no-int-to-ptr): iconv's own failure value
    throw std::runtime_error("no conversion from " + from + " to " + to);
  return cd;
}

// How many input bytes the character that iconv stopped at takes up.
using Step = std::size_t (*)(std::string_view rest);

std::size_t one_byte(std::string_view /*rest*/) { return 1; }
std::size_t one_ucs4(std::string_view /*rest*/) { return 4; }
// A lead byte and its continuation bytes: one '?' for a whole character.
std::size_t one_utf8(std::string_view rest) {
  std::size_t n = 1;
  while (n < rest.size() && n < 4 && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80) ++n;
  return n;
}

// Converts all of `in`, replacing each character that cannot be converted
// (or is malformed) with one '?'.
std::string convert(iconv_t cd, std::string_view in, Step step) {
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
      out += '?';
      const std::size_t skip = std::min(left, step(std::string_view(src, left)));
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
  iconv_t cd = open_iconv(codeset, "CP866");
  for (std::size_t b = 0; b < table_.size(); ++b) {
    const char byte = static_cast<char>(b);
    table_[b] = b < 0x20 ? std::string(1, byte) : convert(cd, std::string_view(&byte, 1), one_byte);
  }
  iconv_close(cd);
}

void Cp866Out::append(std::string& out, std::string_view cp866) const {
  for (const char c : cp866) out += table_[static_cast<unsigned char>(c)];
}

Cp866In::Cp866In(const std::string& codeset)
    : to_ucs4_(open_iconv("UCS-4BE", codeset)), to_cp866_(open_iconv("CP866", "UCS-4BE")) {}

Cp866In::~Cp866In() {
  iconv_close(static_cast<iconv_t>(to_ucs4_));
  iconv_close(static_cast<iconv_t>(to_cp866_));
}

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
  const std::string cp =
      convert(static_cast<iconv_t>(to_cp866_), std::string_view(ucs4, 4), one_ucs4);
  return cp.size() == 1 ? static_cast<unsigned char>(cp[0]) : '?';
}

std::string from_utf8(std::string_view utf8, const std::string& codeset) {
  iconv_t cd = open_iconv(codeset, "UTF-8");
  std::string out = convert(cd, utf8, one_utf8);
  iconv_close(cd);
  return out;
}

}  // namespace console
