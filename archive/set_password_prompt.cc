/*
 * Gets a password for a backup set, from the caller if it already fits and otherwise from the
 * user. Both public functions share one loop, which shows a message for a refused answer and asks
 * again, and writes *password only on acceptance. Cancelling therefore leaves the string as it was
 * before the loop: empty in AskSetPassword, unchanged in AskNewSetPassword.
 */
#include "archive/set_password_prompt.h"

#include "archive/archive_password.h"
#include "archive/password_length.h"
#include "core/prompter.h"
#include "core/trace_log.h"

namespace talvo {
namespace {

// Asks until the user types a password that is neither empty nor too long and, with a
// set folder, fits that set. False on cancel.
bool AskUntilAccepted(Prompter* prompter, bool new_password, std::u16string_view set_folder,
                      std::u16string* password) {
  for (;;) {
    std::u16string typed;
    const bool answered =
        new_password ? prompter->AskNewPassword(kPasswordPromptTitle, kMaxPasswordLength, &typed)
                     : prompter->AskText(kPasswordPromptTitle, u"", kMaxPasswordLength, true, &typed);
    if (!answered) return false;
    if (typed.empty()) {
      prompter->ShowMessage(u"Type the password please", u"Warning", kMbOk | kMbIconExclamation);
    } else if (!PasswordLengthFits(typed)) {
      prompter->ShowMessage(kPasswordTooLongText, u"Warning", kMbOk | kMbIconExclamation);
    } else if (!new_password && !CheckSetPassword(set_folder, typed)) {
      prompter->ShowMessage(u"Invalid password", u"", kMbOk | kMbIconStop);
    } else {
      *password = typed;
      return true;
    }
  }
}

}  // namespace

bool AskSetPassword(std::u16string* password, std::u16string_view set_folder, Prompter* prompter) {
  if (CheckSetPassword(set_folder, *password)) {
    TraceLog::log(0, u"Password ok\n");
    return true;
  }
  TraceLog::log(0, u"AskPassword\n");
  // Cleared before the prompter test, so a run without a user also drops the password that failed
  // the check.
  password->clear();
  if (prompter == nullptr) return false;
  return AskUntilAccepted(prompter, false, set_folder, password);
}

bool AskNewSetPassword(Prompter* prompter, std::u16string* password) {
  if (prompter == nullptr) return false;
  TraceLog::log(0, u"AskNewPassword\n");
  // The folder is not looked at here, as new_password skips the set check.
  return AskUntilAccepted(prompter, true, u"", password);
}

}  // namespace talvo
