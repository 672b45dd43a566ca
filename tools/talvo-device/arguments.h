#pragma once
// Command-line arguments of talvo-device commands: options and positional arguments,
// numbers and sizes.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvo::devtool {

struct ParsedArgs {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // name, value ("" for flags)
  bool help = false;                                          // -h or --help was given

  bool Has(std::string_view name) const;
  // The value of the last occurrence of an option, or null.
  const std::string* Value(std::string_view name) const;
};

// Splits `args` into options and positional arguments. `with_value` names the options
// that take a value ("--serial S" or "--serial=S"), `flags` those that take none. "--"
// ends the options; "-" and negative numbers are positional. An unknown option or a
// missing value gives false and the reason in *error.
bool ParseArgs(const std::vector<std::string>& args, std::initializer_list<std::string_view> with_value,
               std::initializer_list<std::string_view> flags, ParsedArgs* out, std::string* error);

// Sizes and counts: decimal or 0x hexadecimal, optionally followed by K, M or G (powers
// of 1024). False for anything else and for values that do not fit in 64 bits.
bool ParseSize(std::string_view text, uint64_t* value);
// A decimal integer with an optional sign.
bool ParseSigned(std::string_view text, int64_t* value);

}  // namespace talvo::devtool
