/*
 * Turns project flags into the state of the page's controls and, on acceptance, the controls back
 * into flags and a password. AcceptEncryptionPage changes nothing itself: it returns a decision to
 * stay, ask or accept, computed afresh from the same controls and project plus the answers so far.
 * RunEncryptionPageAccept repeats that call, recording each "Yes", and writes to the project only
 * once the decision is to accept.
 */
#include "project/encryption_page_rules.h"

#include "core/prompter.h"

namespace talvo {
namespace {

EncryptionDecision Stay(std::u16string text, std::u16string caption, uint32_t style) {
  EncryptionDecision d;
  d.action = EncryptionDecision::Action::kStay;
  d.text = std::move(text);
  d.caption = std::move(caption);
  d.style = style;
  return d;
}

EncryptionDecision Ask(EncryptionQuestion question, std::u16string text) {
  EncryptionDecision d;
  d.action = EncryptionDecision::Action::kAsk;
  d.question = question;
  d.text = std::move(text);
  d.style = kMbYesNo | kMbIconQuestion;
  return d;
}

constexpr std::u16string_view kEncryptionChanged =
    u"Encryption changed!\nOld backups (if any) will be unusable.\n\nContinue?";

}  // namespace

EncryptionPageView OpenEncryptionPage(uint32_t flags, std::u16string_view password) {
  EncryptionPageView view;
  const bool on = (flags & kProjectFlagEncrypt) != 0;
  view.controls.password_checked = on;
  // A password kept in the project while encryption is off is not put into the edit box.
  view.controls.password = on ? std::u16string(password) : std::u16string();
  view.controls.store_checked = (flags & kProjectFlagStorePassword) != 0;
  view.controls.aes_selected = (flags & kProjectFlagAes) != 0;
  view.controls.known_files_checked = (flags & kProjectFlagEncryptKnownFiles) != 0;
  view.password_read_only = !on;
  view.others_enabled = on;
  return view;
}

// Only the check and the two enable states change; the typed password and other choices stay, so
// toggling twice restores the view.
EncryptionPageView TogglePasswordCheck(const EncryptionPageView& view) {
  EncryptionPageView next = view;
  next.controls.password_checked = !view.controls.password_checked;
  next.password_read_only = !next.controls.password_checked;
  next.others_enabled = next.controls.password_checked;
  return next;
}

EncryptionDecision AcceptEncryptionPage(const EncryptionPageControls& controls,
                                        const EncryptionProject& project,
                                        const EncryptionAnswers& answers) {
  const bool was_on = (project.flags & kProjectFlagEncrypt) != 0;
  uint32_t flags = project.flags;
  std::u16string password;
  bool changed = false;

  if (!controls.password_checked) {
    // The known-files and scheduling bits keep their values here, and the password stays empty, so
    // accepting clears the project's password.
    flags &= ~(kProjectFlagEncrypt | kProjectFlagAes | kProjectFlagStorePassword);
    changed = was_on;
  } else {
    // Text beyond the limit is cut before it is compared or saved: 35 typed characters become 30.
    password = controls.password.substr(0, kPagePasswordLength);
    // An empty password is refused only when it is to be stored; otherwise it goes through.
    if (controls.store_checked && password.empty()) {
      return Stay(u"Type the password please", u"Warning", kMbOk | kMbIconExclamation);
    }
    const bool password_changed = password != project.password;
    // Either scheduling bit leads to the question. Without a "Yes" the function returns here,
    // before the encryption question is considered.
    if (!controls.store_checked && (flags & kProjectFlagsScheduled) != 0) {
      if (!answers.disable_scheduling) {
        return Ask(EncryptionQuestion::kDisableScheduling,
                   u"Password must be stored for scheduled backup. Disable scheduling?");
      }
      flags &= ~kProjectFlagsScheduled;
    }
    flags |= kProjectFlagEncrypt;
    flags = controls.store_checked ? flags | kProjectFlagStorePassword
                                   : flags & ~kProjectFlagStorePassword;
    flags = controls.known_files_checked ? flags | kProjectFlagEncryptKnownFiles
                                         : flags & ~kProjectFlagEncryptKnownFiles;
    flags = controls.aes_selected ? flags | kProjectFlagAes : flags & ~kProjectFlagAes;
    // Switching AES or known files alone does not count as a change and brings no question.
    changed = !was_on || password_changed;
  }

  // This covers turning encryption off as well as on. A project not saved before skips the
  // question.
  if (project.exists && changed && !answers.encryption_change) {
    return Ask(EncryptionQuestion::kEncryptionChanged, std::u16string(kEncryptionChanged));
  }
  EncryptionDecision d;
  d.action = EncryptionDecision::Action::kAccept;
  d.flags = flags;
  d.password = std::move(password);
  return d;
}

bool RunEncryptionPageAccept(const EncryptionPageControls& controls, EncryptionProject* project,
                             Prompter* prompter) {
  EncryptionAnswers answers;
  // Each "Yes" sets an answer that suppresses its own question, so the loop ends. At its longest
  // it takes three rounds: the scheduling question, the encryption question, then acceptance.
  for (;;) {
    const EncryptionDecision d = AcceptEncryptionPage(controls, *project, answers);
    switch (d.action) {
      case EncryptionDecision::Action::kStay:
        if (prompter && !d.text.empty()) prompter->ShowMessage(d.text, d.caption, d.style);
        return false;
      case EncryptionDecision::Action::kAsk:
        // Without a prompter a question counts as "No", and the project is left untouched.
        if (!prompter || prompter->ShowMessage(d.text, d.caption, d.style) != kIdYes) return false;
        if (d.question == EncryptionQuestion::kDisableScheduling) answers.disable_scheduling = true;
        if (d.question == EncryptionQuestion::kEncryptionChanged) answers.encryption_change = true;
        break;
      case EncryptionDecision::Action::kAccept:
        project->flags = d.flags;
        project->password = d.password;
        return true;
    }
  }
}

}  // namespace talvo
