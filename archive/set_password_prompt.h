#pragma once
// The password prompt that guards every operation on an existing backup set.

#include <string>
#include <string_view>

namespace talvo {

class Prompter;

// The longest password the prompt takes.
inline constexpr size_t kPromptPasswordLength = 31;

// True when `*password` (the project's current password) fits the set in `set_folder`,
// or when the user types one that fits; that one is then stored in *password. Without a
// prompter (no user) a password that does not fit gives false. On cancel *password is
// left empty and the result is false: the operation does not start.
bool AskSetPassword(std::u16string* password, std::u16string_view set_folder, Prompter* prompter);

}  // namespace talvo
