#pragma once
// Command-line arguments of the project's tools (tbackup, talvo-device): options and
// positional arguments, numbers and sizes.
//
// An option has a long name ("--project") and may have a short one ("-p"); its value is
// given as "--project NAME" or "--project=NAME". An option with an optional value takes
// the next argument only when that does not begin with '-'. "--" ends the options; "-"
// and negative numbers are positional; "-h" and "--help" set `help`.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvo::tools {

struct OptionSpec {
  enum class Takes { kNothing, kValue, kOptionalValue };
  std::string_view name;        // "--project"
  std::string_view short_name;  // "-p", or empty
  Takes takes = Takes::kNothing;
  std::string_view value_name = {};  // "NAME", shown in the help
  std::string_view help = {};        // one line for the help
};

struct ParsedArgs {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // long name, value ("" for flags)
  bool help = false;                                          // -h or --help was given

  bool Has(std::string_view name) const;
  // The value of the last occurrence of an option, or null.
  const std::string* Value(std::string_view name) const;
  // The values of every occurrence, in order.
  std::vector<std::string> Values(std::string_view name) const;
};

// Splits `args` by `specs`. An unknown option or a missing value gives false and the
// reason, naming the argument, in *error.
bool ParseArgs(const std::vector<std::string>& args, std::span<const OptionSpec> specs, ParsedArgs* out,
               std::string* error);

// The same for options without short names: `with_value` take a value, `flags` none.
bool ParseArgs(const std::vector<std::string>& args, std::initializer_list<std::string_view> with_value,
               std::initializer_list<std::string_view> flags, ParsedArgs* out, std::string* error);

// Sizes and counts: decimal or 0x hexadecimal, optionally followed by K, M or G (powers
// of 1024). False for anything else and for values that do not fit in 64 bits.
bool ParseSize(std::string_view text, uint64_t* value);
// A decimal integer with an optional sign.
bool ParseSigned(std::string_view text, int64_t* value);

}  // namespace talvo::tools
