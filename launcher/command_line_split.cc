/*
 * Walks the command line once, one UTF-16 unit at a time, gathering a token that is pushed when
 * unquoted white space or the end of the line closes it.
 */
#include "launcher/command_line_split.h"

namespace talvo::launcher {
namespace {

bool IsSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == u'\u00A0' ||
         c == u'\u1680' || (c >= u'\u2000' && c <= u'\u200A') || c == u'\u2028' || c == u'\u2029' ||
         c == u'\u202F' || c == u'\u205F' || c == u'\u3000';
}

}  // namespace

std::vector<std::u16string> SplitCommandLine(std::u16string_view module_path, std::u16string_view command_line) {
  std::vector<std::u16string> out{std::u16string(module_path)};
  std::u16string token;
  bool in_token = false, quoted = false;
  for (char16_t c : command_line) {
    if (c == u'"') {
      quoted = !quoted;
      // Set although the quote adds no character, so that a bare "" still yields an empty token.
      in_token = true;
      continue;
    }
    if (!quoted && IsSpace(c)) {
      if (in_token) out.push_back(std::move(token));
      token.clear();
      in_token = false;
      continue;
    }
    token += c;
    in_token = true;
  }
  if (in_token) out.push_back(std::move(token));
  return out;
}

}  // namespace talvo::launcher
