#include "archive/set_password_prompt.h"

#include "archive/archive_password.h"
#include "core/prompter.h"
#include "core/trace_log.h"

namespace talvo {

bool AskSetPassword(std::u16string* password, std::u16string_view set_folder, Prompter* prompter) {
  if (CheckSetPassword(set_folder, *password)) {
    TraceLog::log(0, u"Password ok\n");
    return true;
  }
  TraceLog::log(0, u"AskPassword\n");
  password->clear();
  if (prompter == nullptr) return false;
  for (;;) {
    std::u16string typed;
    if (!prompter->AskText(u"Enter password", u"", kPromptPasswordLength, true, &typed)) {
      return false;
    }
    if (typed.size() > kPromptPasswordLength) typed.resize(kPromptPasswordLength);
    if (typed.empty()) {
      prompter->ShowMessage(u"Type the password please", u"Warning", kMbOk | kMbIconExclamation);
      continue;
    }
    if (!CheckSetPassword(set_folder, typed)) {
      prompter->ShowMessage(u"Invalid password", u"", kMbOk | kMbIconStop);
      continue;
    }
    *password = typed;
    return true;
  }
}

}  // namespace talvo
