#pragma once
// The rules of a project's encryption options page, apart from its window: what the
// controls show when the page opens, and what accepting the page does. The page calls
// AcceptEncryptionPage, asks the question it is given (calling again with the answer),
// shows the message it is given and stays, or applies the new settings.
//
// All functions are pure.

#include <cstdint>
#include <string>
#include <string_view>

#include "project/project.h"

namespace talvo {

class Prompter;

// Either scheduling bit means the project is scheduled.
inline constexpr uint32_t kProjectFlagsScheduled = kProjectFlagScheduledUpdate | kProjectFlagScheduledFull;

// The password box takes 30 characters.
inline constexpr size_t kPagePasswordLength = 30;

struct EncryptionPageControls {
  bool password_checked = false;   // "Password"
  std::u16string password;         // the edit box
  bool store_checked = false;      // "Store Password (needed for Scheduler)"
  bool aes_selected = false;       // "Safe AES (slow)" rather than "Default zip (fast)"
  bool known_files_checked = false;  // "Encrypt known files"
};

struct EncryptionPageView {
  EncryptionPageControls controls;
  bool password_read_only = true;  // the edit box, while "Password" is unchecked
  bool others_enabled = false;     // every control but "Password"
};

// The page on opening. The edit box shows the password only while encryption is on.
EncryptionPageView OpenEncryptionPage(uint32_t flags, std::u16string_view password);
// After "Password" is toggled.
EncryptionPageView TogglePasswordCheck(const EncryptionPageView& view);

struct EncryptionProject {
  uint32_t flags = 0;
  std::u16string password;
  bool exists = false;  // saved before (has backup sets that a change affects)
};

enum class EncryptionQuestion { kNone, kDisableScheduling, kEncryptionChanged };

// The "Yes" answers given so far while accepting the page.
struct EncryptionAnswers {
  bool disable_scheduling = false;
  bool encryption_change = false;
};

struct EncryptionDecision {
  enum class Action { kStay, kAsk, kAccept };
  Action action = Action::kStay;
  // kStay: the message to show first (empty for none); kAsk: the question. A "No"
  // keeps the page open.
  EncryptionQuestion question = EncryptionQuestion::kNone;
  std::u16string text;
  std::u16string caption;
  uint32_t style = 0;
  // kAccept: the project's new flags and password.
  uint32_t flags = 0;
  std::u16string password;
};

EncryptionDecision AcceptEncryptionPage(const EncryptionPageControls& controls,
                                        const EncryptionProject& project,
                                        const EncryptionAnswers& answers);

// The page's accept loop through a prompter: true with the project updated when the
// page may close, false when it stays open (the messages have been shown).
bool RunEncryptionPageAccept(const EncryptionPageControls& controls, EncryptionProject* project,
                             Prompter* prompter);

}  // namespace talvo
