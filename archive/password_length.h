#pragma once
// The one limit of a set password, for every place that takes one: the project record,
// the prompts, the command line and the archive layer. A longer password is refused with
// a clear error, never cut: a set written with a cut password no longer opens with the
// password the user knows (and other archive tools take it as typed).
//
// Pure; thread-safe.

#include <cstddef>
#include <string_view>

namespace talvo {

// UTF-16 code units, the terminator not counted.
inline constexpr size_t kMaxPasswordLength = 30;
inline constexpr char16_t kPasswordTooLongText[] = u"The password is longer than 30 characters";

constexpr bool PasswordLengthFits(std::u16string_view password) {
  return password.size() <= kMaxPasswordLength;
}

}  // namespace talvo
