/*
 * Rewrites the object identifiers embedded in message store names by parsing the hex digits,
 * looking the OID up in the map and formatting the number again. If the shape, the digits or the
 * lookup fail, the name comes back unchanged.
 */
#include "sysdata/message_names.h"

#include <bit>
#include <cstdint>

#include "base/format.h"
#include "base/text.h"

namespace talvo {
namespace {

// Takes 1 to 16 digits, which just fills 64 bits, and leaves `*value` untouched on failure.
bool ParseHex(std::u16string_view digits, uint64_t* value) {
  if (digits.empty() || digits.size() > 16) return false;
  uint64_t v = 0;
  for (char16_t c : digits) {
    const int d = HexDigitValue(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  *value = v;
  return true;
}


}  // namespace

std::u16string RenamedMessageFile(std::u16string_view name, const OidMap& map) {
  std::u16string out(name);
  if (name.size() == 20 && EndsWithNoCase(name, u".mpb")) {
    uint64_t number = 0;
    if (!ParseHex(name.substr(0, 16), &number)) return out;
    const uint32_t upper = static_cast<uint32_t>(number >> 32);
    // The name holds the OID with its bytes rotated: upper half 05000012 is looked up as
    // 0x00001205, and a new OID 0x00001306 is written back as 06000013.
    const uint32_t to = map.Find(std::rotr(upper, 24));
    if (to == 0) return out;
    number = (uint64_t{std::rotr(to, 8)} << 32) | (number & 0xFFFFFFFFu);
    return Format(u"%016llx", number) + out.substr(16);
  }
  if (name.size() == 21 && EndsWithNoCase(name, u".att")) {
    uint64_t first = 0, second = 0;
    if (!ParseHex(name.substr(0, 8), &first) || !ParseHex(name.substr(9, 8), &second)) return out;
    const uint32_t a = map.Find(static_cast<uint32_t>(first));
    const uint32_t b = map.Find(static_cast<uint32_t>(second));
    // Both identifiers must be known, so a name never mixes an old and a new one.
    if (a == 0 || b == 0) return out;
    return Format(u"%08x", a) + out.substr(8, 1) + Format(u"%08x", b) + out.substr(17);
  }
  return out;
}

std::u16string RenamedPopDatabase(std::u16string_view name, const OidMap& map) {
  std::u16string out(name);
  if (!StartsWithNoCase(name, u"POP:")) return out;
  size_t end = 4;
  while (end < name.size() && HexDigitValue(name[end]) >= 0) ++end;
  uint64_t number = 0;
  if (!ParseHex(name.substr(4, end - 4), &number)) return out;
  const uint32_t to = map.Find(static_cast<uint32_t>(number >> 32));
  if (to == 0) return out;
  number = (uint64_t{to} << 32) | (number & 0xFFFFFFFFu);
  // The number is always written with 16 digits: with 5 -> 9, "POP:500000001" becomes
  // "POP:0000000900000001".
  return out.substr(0, 4) + Format(u"%016llx", number) + out.substr(end);
}

}  // namespace talvo
