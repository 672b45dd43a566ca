/*
 * Parses arguments against two plain lists of option names, and numbers from text. ParseArgs fills
 * positional arguments and name-value pairs in one pass and stops at the first error, leaving in
 * *out what it had read up to there. The lookups scan those pairs, and the number parsers share
 * ParseUnsigned for digits and overflow.
 */
#include "tools/talvo-device/arguments.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace talvo::devtool {
namespace {

bool IsNegativeNumber(std::string_view s) {
  return s.size() >= 2 && s[0] == '-' && std::isdigit(static_cast<unsigned char>(s[1]));
}

// Compares whole names, so a shortened option such as "--cap" does not match "--capacity".
bool Contains(std::initializer_list<std::string_view> list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

bool ParseUnsigned(std::string_view text, int base, uint64_t* value) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    // In base 16 the bound is 2^60 - 1 for every digit, so sixteen significant digits fit and a
    // seventeenth is refused; leading zeros do not count.
    if (v > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) {
      return false;
    }
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  *value = v;
  return true;
}

}  // namespace

bool ParsedArgs::Has(std::string_view name) const {
  return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
}

// Null means the option was not given; a pointer to an empty string means a flag or an empty
// value, as in "--name=".
const std::string* ParsedArgs::Value(std::string_view name) const {
  const std::string* found = nullptr;
  for (const auto& o : options) {
    if (o.first == name) found = &o.second;
  }
  return found;
}

bool ParseArgs(const std::vector<std::string>& args, std::initializer_list<std::string_view> with_value,
               std::initializer_list<std::string_view> flags, ParsedArgs* out, std::string* error) {
  *out = ParsedArgs{};
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // After "--" even "-h" lands here, because this test comes before the one for help.
    if (options_ended || a.size() < 2 || a[0] != '-' || IsNegativeNumber(a)) {
      out->positional.push_back(a);
      continue;
    }
    if (a == "--") {
      options_ended = true;
      continue;
    }
    if (a == "-h" || a == "--help") {
      out->help = true;
      continue;
    }
    const size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    // The value list is searched first, so a name in both lists takes a value.
    if (Contains(with_value, name)) {
      if (eq != std::string::npos) {
        out->options.emplace_back(name, a.substr(eq + 1));
      } else if (i + 1 < args.size()) {
        out->options.emplace_back(name, args[++i]);
      } else {
        *error = "option " + name + " needs a value";
        return false;
      }
    } else if (eq == std::string::npos && Contains(flags, name)) {
      // A flag written with '=' does not get here: "--flag=1" falls through to the error below,
      // which quotes the whole argument.
      out->options.emplace_back(name, "");
    } else {
      *error = "unknown option '" + a + "'";
      return false;
    }
  }
  return true;
}

bool ParseSize(std::string_view text, uint64_t* value) {
  uint64_t multiplier = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'k': case 'K': multiplier = 1ULL << 10; break;
      case 'm': case 'M': multiplier = 1ULL << 20; break;
      case 'g': case 'G': multiplier = 1ULL << 30; break;
      default: break;
    }
    // A lone "k" leaves empty text, which ParseUnsigned refuses.
    if (multiplier != 1) text.remove_suffix(1);
  }
  uint64_t v = 0;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (!ParseUnsigned(hex ? text.substr(2) : text, hex ? 16 : 10, &v)) return false;
  // Dividing the maximum avoids an overflowing product: with G the largest count accepted is
  // 17179869183, which is 2^34 - 1.
  if (v > std::numeric_limits<uint64_t>::max() / multiplier) return false;
  *value = v * multiplier;
  return true;
}

bool ParseSigned(std::string_view text, int64_t* value) {
  bool negative = false;
  // Only one sign is removed, so "+-5" fails at the '-', and a sign alone fails as empty text.
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  uint64_t v = 0;
  if (!ParseUnsigned(text, 10, &v)) return false;
  const uint64_t limit = negative ? (1ULL << 63) : (1ULL << 63) - 1;
  if (v > limit) return false;
  *value = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

}  // namespace talvo::devtool
