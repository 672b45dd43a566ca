/*
 * Turns a tool's arguments into a ParsedArgs, and text into numbers. ParseArgs walks the arguments
 * once from left to right and stores options under their long names in the order given; the
 * lookups of ParsedArgs then search that list. The overload with two name lists builds a spec
 * table and hands over to the first. ParseSize and ParseSigned strip suffix, prefix or sign, leave
 * the digits to ParseUnsigned, and write *value only on success.
 */
#include "tools/common/arguments.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace talvo::tools {
namespace {

// Looks at two characters only: "-5" and also "-5x" count as numbers, "-.5" does not. The cast is
// needed because isdigit is undefined for negative char values.
bool IsNegativeNumber(std::string_view s) {
  return s.size() >= 2 && s[0] == '-' && std::isdigit(static_cast<unsigned char>(s[1]));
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
    // Checks that v * base + digit fits without computing it, since the product could wrap. In
    // base 10, v = 1844674407370955161 passes with digit 5, which gives the 64-bit maximum, and
    // fails with digit 6.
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

// The result points into `options` and is valid only until that vector changes. The loop does not
// stop at the first match, so a later occurrence wins.
const std::string* ParsedArgs::Value(std::string_view name) const {
  const std::string* found = nullptr;
  for (const auto& o : options) {
    if (o.first == name) found = &o.second;
  }
  return found;
}

std::vector<std::string> ParsedArgs::Values(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& o : options) {
    if (o.first == name) values.push_back(o.second);
  }
  return values;
}

bool ParseArgs(const std::vector<std::string>& args, std::span<const OptionSpec> specs, ParsedArgs* out,
               std::string* error) {
  *out = ParsedArgs{};
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options_ended || a.size() < 2 || a[0] != '-' || IsNegativeNumber(a)) {
      out->positional.push_back(a);
      continue;
    }
    if (a == "--") {
      options_ended = true;
      continue;
    }
    // Help does not end the parsing, so a bad option after it still makes the call fail.
    if (a == "-h" || a == "--help") {
      out->help = true;
      continue;
    }
    // Only the first '=' splits: "--a=b=c" gives the value "b=c". Without one, find returns npos
    // and substr keeps the whole argument.
    const size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    const auto spec = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) {
      return s.name == name || (!s.short_name.empty() && s.short_name == name);
    });
    if (spec == specs.end()) {
      *error = "unknown option '" + name + "'";
      return false;
    }
    // Storing the long name lets Value("--project") also find what was given as "-p".
    const std::string long_name(spec->name);
    switch (spec->takes) {
      case OptionSpec::Takes::kNothing:
        if (eq != std::string::npos) {
          *error = "option " + name + " takes no value";
          return false;
        }
        out->options.emplace_back(long_name, "");
        break;
      case OptionSpec::Takes::kValue:
        if (eq != std::string::npos) {
          out->options.emplace_back(long_name, a.substr(eq + 1));
        } else if (i + 1 < args.size()) {
          // The next argument is taken whatever it looks like, even "--" or "-h"; the increment
          // keeps the loop from reading it again.
          out->options.emplace_back(long_name, args[++i]);
        } else {
          *error = "option " + name + " needs a value" +
                   (spec->value_name.empty() ? std::string() : " (" + std::string(spec->value_name) + ")");
          return false;
        }
        break;
      case OptionSpec::Takes::kOptionalValue:
        if (eq != std::string::npos) {
          out->options.emplace_back(long_name, a.substr(eq + 1));
        } else if (i + 1 < args.size() && (args[i + 1].empty() || args[i + 1][0] != '-')) {
          out->options.emplace_back(long_name, args[++i]);
        } else {
          // The option counts as given, with an empty value. In "--opt -5" the "-5" stays behind
          // and becomes positional in the next round.
          out->options.emplace_back(long_name, "");
        }
        break;
    }
  }
  return true;
}

bool ParseArgs(const std::vector<std::string>& args, std::initializer_list<std::string_view> with_value,
               std::initializer_list<std::string_view> flags, ParsedArgs* out, std::string* error) {
  std::vector<OptionSpec> specs;
  for (const std::string_view name : with_value) specs.push_back({name, {}, OptionSpec::Takes::kValue});
  for (const std::string_view name : flags) specs.push_back({name, {}, OptionSpec::Takes::kNothing});
  return ParseArgs(args, specs, out, error);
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
    if (multiplier != 1) text.remove_suffix(1);
  }
  uint64_t v = 0;
  // The suffix is already gone here, so "0x10k" is read as hexadecimal 10 and gives 16 * 1024 =
  // 16384. A bare "0x" is too short for this test and fails at the 'x' as a decimal.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (!ParseUnsigned(hex ? text.substr(2) : text, hex ? 16 : 10, &v)) return false;
  if (v > std::numeric_limits<uint64_t>::max() / multiplier) return false;
  *value = v * multiplier;
  return true;
}

bool ParseSigned(std::string_view text, int64_t* value) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  uint64_t v = 0;
  if (!ParseUnsigned(text, 10, &v)) return false;
  // The negative range reaches one further, to 2^63. That value has no positive int64_t, so the
  // negation below is done unsigned, where wrapping is defined.
  const uint64_t limit = negative ? (1ULL << 63) : (1ULL << 63) - 1;
  if (v > limit) return false;
  *value = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

}  // namespace talvo::tools
