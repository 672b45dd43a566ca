#pragma once
// The password prompts of operations on backup sets: the one that guards every operation
// on an existing set, and the one for the first password of a set that has none yet.
// Both refuse an empty password ("Type the password please") and one longer than
// kMaxPasswordLength, and ask again.

#include <string>
#include <string_view>

namespace talvo {

class Prompter;

inline constexpr char16_t kPasswordPromptTitle[] = u"Enter password";

// True when `*password` (the project's current password) fits the set in `set_folder`,
// or when the user types one that fits; that one is then stored in *password. Without a
// prompter (no user) a password that does not fit gives false. On cancel *password is
// left empty and the result is false: the operation does not start.
bool AskSetPassword(std::u16string* password, std::u16string_view set_folder, Prompter* prompter);

// A new password typed by the user into *password (Prompter::AskNewPassword); false when
// cancelled or when there is no prompter.
bool AskNewSetPassword(Prompter* prompter, std::u16string* password);

}  // namespace talvo
