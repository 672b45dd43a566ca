/*
 * Translates registry paths, types and data between command-line text and the forms the registry
 * uses. A caller turns the type word into a number with ParseRegType() first, since that number
 * decides how EncodeRegData() reads the arguments and how RegDataText() and RegDataLine() show
 * stored bytes. The parsers report bad input by returning false, and the printing functions fall
 * back to hexadecimal for a dword of the wrong size. The two lookup tables are constant and
 * nothing else is shared between calls.
 */
#include "tools/talvo-device/reg_value_text.h"

#include <cctype>
#include <cstdio>

#include "base/text.h"
#include "platform/registry/registry.h"
#include "tools/talvo-device/arguments.h"

namespace talvo::devtool {
namespace {

using platform::RegRoot;

// Both spellings are accepted as input, but RegRootName() answers with the full one only.
struct RootName {
  RegRoot root;
  const char* full;
  const char* shorter;
};
constexpr RootName kRoots[] = {
    {RegRoot::kLocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {RegRoot::kCurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {RegRoot::kClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {RegRoot::kUsers, "HKEY_USERS", "HKU"},
};

struct TypeName {
  uint32_t type;
  const char* name;
};
// Each name is also accepted with "reg_" before it. A type that is not listed is written and read
// as a number.
constexpr TypeName kTypes[] = {
    {platform::kRegNone, "none"},         {platform::kRegSz, "sz"},
    {platform::kRegExpandSz, "expand_sz"}, {platform::kRegBinary, "binary"},
    {platform::kRegDword, "dword"},       {platform::kRegDwordBigEndian, "dword_be"},
    {platform::kRegLink, "link"},         {platform::kRegMultiSz, "multi_sz"},
};

// Compares without regard to ASCII letter case. The cast to unsigned char is needed because
// std::tolower is undefined for negative values, which the bytes of non-ASCII text can be where
// char is signed.
bool EqualsAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the bytes of all arguments in order; high holds the first digit of a pair, or -1 between
// bytes. "0a 1B,ff" gives 0a 1b ff, while "a b" fails because a separator splits a pair. After a
// failure *out may hold the bytes read so far.
bool ParseHex(const std::vector<std::string>& values, std::vector<uint8_t>* out, std::string* error) {
  out->clear();
  for (const std::string& v : values) {
    int high = -1;
    for (const char c : v) {
      if (c == ' ' || c == ',' || c == ':') {
        if (high >= 0) {
          *error = "hexadecimal bytes need two digits each";
          return false;
        }
        continue;
      }
      const int d = HexDigit(c);
      if (d < 0) {
        *error = std::string("'") + c + "' is no hexadecimal digit";
        return false;
      }
      if (high < 0) {
        high = d;
      } else {
        out->push_back(static_cast<uint8_t>(high * 16 + d));
        high = -1;
      }
    }
    // A pair cannot continue in the next argument: "0" followed by "a" is an error, not the byte
    // 0a.
    if (high >= 0) {
      *error = "hexadecimal bytes need two digits each";
      return false;
    }
  }
  return true;
}

// Negative numbers are stored as their 32-bit two's complement: -1 becomes 0xffffffff and
// -2147483648 becomes 0x80000000. Anything lower, or above 4294967295, is refused.
bool ParseDword(const std::string& text, uint32_t* value) {
  if (!text.empty() && text[0] == '-') {
    int64_t v = 0;
    if (!ParseSigned(text, &v) || v < INT32_MIN) return false;
    *value = static_cast<uint32_t>(static_cast<int32_t>(v));
    return true;
  }
  // Sizes allow K/M/G; a registry number is plain.
  if (!text.empty() && !std::isxdigit(static_cast<unsigned char>(text.back()))) return false;
  uint64_t v = 0;
  if (!ParseSize(text, &v) || v > UINT32_MAX) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// Reads little-endian UTF-16 from a byte offset up to a zero unit or the end of the data. *end is
// set behind the terminator, so the next string can start there: for 41 00 00 00 42 00 from 0 it
// returns "A" with *end at 4. A single byte left over at the end is ignored.
std::u16string Utf16FromData(const std::vector<uint8_t>& data, size_t from, size_t* end) {
  std::u16string out;
  size_t i = from;
  for (; i + 1 < data.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) {
      i += 2;
      break;
    }
    out.push_back(c);
  }
  *end = i;
  return out;
}

std::vector<std::u16string> MultiStrings(const std::vector<uint8_t>& data) {
  std::vector<std::u16string> out;
  size_t at = 0;
  // Also ends when the data runs out, so a list without its closing terminator still yields its
  // strings. Each turn moves at least one unit on, because an empty string leaves the loop.
  while (at + 1 < data.size()) {
    size_t end = 0;
    std::u16string s = Utf16FromData(data, at, &end);
    if (s.empty()) break;  // the list's closing terminator
    out.push_back(std::move(s));
    at = end;
  }
  return out;
}

bool IsString(uint32_t type) { return type == platform::kRegSz || type == platform::kRegExpandSz; }
bool IsDword(uint32_t type) { return type == platform::kRegDword || type == platform::kRegDwordBigEndian; }


// Reads four bytes without checking, so callers must test the size first. The bytes 01 00 00 00
// are 1 as a dword and 16777216 as a dword_be.
uint32_t DwordOf(uint32_t type, const std::vector<uint8_t>& data) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const int shift = type == platform::kRegDword ? 8 * i : 8 * (3 - i);
    v |= static_cast<uint32_t>(data[static_cast<size_t>(i)]) << shift;
  }
  return v;
}

}  // namespace

// "HKLM" alone gives an empty key, and "hklm\Software\" gives "Software", since closing
// backslashes are removed. False means an unknown root or a key that is not valid UTF-8; in the
// second case *root has already been set.
bool ParseRegPath(std::string_view text, RegRoot* root, std::u16string* key) {
  const size_t cut = text.find('\\');
  const std::string_view root_text = text.substr(0, cut);
  for (const RootName& r : kRoots) {
    if (EqualsAscii(root_text, r.full) || EqualsAscii(root_text, r.shorter)) {
      *root = r.root;
      std::u16string k;
      if (cut != std::string_view::npos && !Utf8ToUtf16(text.substr(cut + 1), &k)) return false;
      while (!k.empty() && k.back() == u'\\') k.pop_back();
      *key = std::move(k);
      return true;
    }
  }
  return false;
}

std::string RegRootName(RegRoot root) {
  for (const RootName& r : kRoots) {
    if (r.root == root) return r.full;
  }
  // Reached only for a root that has no row in kRoots.
  return "?";
}

// Names are tried first, then a number of at most 32 bits. It must start with a digit, which
// excludes signs, and end in a hexadecimal digit, which excludes the size suffixes that
// ParseSize() allows. The number of a listed type acts just like its name.
bool ParseRegType(std::string_view text, uint32_t* type) {
  for (const TypeName& t : kTypes) {
    if (EqualsAscii(text, t.name) || EqualsAscii(text, std::string("reg_") + t.name)) {
      *type = t.type;
      return true;
    }
  }
  uint64_t v = 0;
  if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0])) &&
      std::isxdigit(static_cast<unsigned char>(text.back())) && ParseSize(text, &v) && v <= UINT32_MAX) {
    *type = static_cast<uint32_t>(v);
    return true;
  }
  return false;
}

std::string RegTypeName(uint32_t type) {
  for (const TypeName& t : kTypes) {
    if (t.type == type) return t.name;
  }
  // Decimal, which ParseRegType() can read back.
  return std::to_string(type);
}

// Each group of types has its own rule for the number of arguments, and a type that none of the
// first three branches takes is read as hexadecimal. *data is cleared first, so that nothing of an
// earlier value remains.
bool EncodeRegData(uint32_t type, const std::vector<std::string>& values, std::vector<uint8_t>* data,
                   std::string* error) {
  data->clear();
  if (IsString(type)) {
    if (values.size() != 1) {
      *error = "a string value takes one VALUE";
      return false;
    }
    std::u16string text;
    if (!Utf8ToUtf16(values[0], &text)) {
      *error = "the VALUE is not UTF-8 text";
      return false;
    }
    *data = platform::RegStringData(text);
    return true;
  }
  if (IsDword(type)) {
    uint32_t v = 0;
    if (values.size() != 1 || !ParseDword(values[0], &v)) {
      *error = "a dword takes one number (decimal or 0x hexadecimal, 32 bits)";
      return false;
    }
    // The reverse of DwordOf(): 0x12345678 is stored as 78 56 34 12 for dword and as 12 34 56 78
    // for dword_be.
    for (int i = 0; i < 4; ++i) {
      const int shift = type == platform::kRegDword ? 8 * i : 8 * (3 - i);
      data->push_back(static_cast<uint8_t>(v >> shift));
    }
    return true;
  }
  if (type == platform::kRegMultiSz) {
    std::vector<std::u16string> strings;
    std::vector<std::string> parts = values;
    // Only a single argument is split, so a string that contains '|' can be given by passing two
    // or more arguments. "a|b" gives two strings, but "a|" leaves an empty last part, which is
    // refused below.
    if (values.size() == 1) {
      parts.clear();
      if (!values[0].empty()) {
        size_t start = 0;
        for (size_t bar; (bar = values[0].find('|', start)) != std::string::npos; start = bar + 1) {
          parts.push_back(values[0].substr(start, bar - start));
        }
        parts.push_back(values[0].substr(start));
      }
    }
    for (const std::string& part : parts) {
      std::u16string s;
      if (!Utf8ToUtf16(part, &s)) {
        *error = "a VALUE is not UTF-8 text";
        return false;
      }
      if (s.empty()) {
        // An empty string inside the list would end it for every reader.
        *error = "the strings of a multi_sz cannot be empty";
        return false;
      }
      strings.push_back(std::move(s));
    }
    *data = platform::RegMultiStringData(strings);
    return true;
  }
  // This counts arguments, not bytes: one empty argument passes and stores data of zero length.
  if (values.empty() && type != platform::kRegNone) {
    *error = "the value needs its data in hexadecimal";
    return false;
  }
  return ParseHex(values, data, error);
}

std::string RegDataText(uint32_t type, const std::vector<uint8_t>& data) {
  if (IsString(type)) return ToUtf8(platform::RegDataToString(data));
  // Stored data need not fit its type. A dword that is not four bytes long skips this line and is
  // shown in hexadecimal, which keeps DwordOf() within the data.
  if (IsDword(type) && data.size() == 4) return std::to_string(DwordOf(type, data));
  if (type == platform::kRegMultiSz) {
    std::string out;
    for (const std::u16string& s : MultiStrings(data)) {
      if (!out.empty()) out += '\n';
      out += ToUtf8(s);
    }
    return out;
  }
  return HexBytes(data);
}

std::string RegDataLine(uint32_t type, const std::vector<uint8_t>& data) {
  const std::string name = RegTypeName(type);
  if (IsString(type)) return name + " " + Quoted(platform::RegDataToString(data));
  if (IsDword(type) && data.size() == 4) {
    const uint32_t v = DwordOf(type, data);
    // The longest result is " 0xffffffff (4294967295)", 24 characters and a terminator, so 40 are
    // enough.
    char text[40];
    std::snprintf(text, sizeof text, " 0x%08x (%u)", v, v);
    return name + text;
  }
  if (type == platform::kRegMultiSz) {
    std::string out = name;
    for (const std::u16string& s : MultiStrings(data)) {
      out += ' ';
      out += Quoted(s);
    }
    return out;
  }
  // Only the first 32 bytes are printed, but the size is the full one: 33 bytes give 64 digits,
  // "..." and "(33 bytes)". Empty binary data gives "binary (0 bytes)".
  constexpr size_t kShown = 32;
  const size_t shown = data.size() < kShown ? data.size() : kShown;
  std::string out = name;
  if (shown > 0) {
    out += ' ';
    out += HexBytes(std::vector<uint8_t>(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(shown)));
  }
  if (data.size() > kShown) out += "...";
  out += Concat({" (", std::to_string(data.size()), " bytes)"});
  return out;
}

// Two lowercase digits for each byte and no separators, a form that ParseHex() accepts.
std::string HexBytes(const std::vector<uint8_t>& data) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (const uint8_t b : data) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// For display only, as the result cannot be turned back with certainty: a backslash followed by n
// in the text looks the same as an escaped line feed. The text is built in UTF-16 and converted
// once at the end, which keeps surrogate pairs together.
std::string Quoted(std::u16string_view text) {
  std::u16string out = u"\"";
  for (const char16_t c : text) {
    switch (c) {
      case u'"': out += u"\\\""; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      case u'\t': out += u"\\t"; break;
      default:
        // Two digits are enough for values below 0x20: 0x1b becomes \x1b.
        if (c < 0x20) {
          static const char16_t kDigits[] = u"0123456789abcdef";
          out += u"\\x";
          out.push_back(kDigits[c >> 4]);
          out.push_back(kDigits[c & 15]);
        } else {
          out.push_back(c);
        }
    }
  }
  out += u'"';
  return ToUtf8(out);
}

}  // namespace talvo::devtool
