#pragma once
// The fields of the two-page "Ftp Connection" setup dialog and its rules, as functions
// the pages call: filling from the settings, the "Anonymous" and "Passive mode"
// interactions, the host/login check, collecting the settings on "Done", and the status
// text of the "Test" button.
//
// Threading: pure functions of their arguments (CheckFtpSetupFields asks the prompter).

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error_code.h"
#include "ftp/ftp_connection_settings.h"

namespace talvo {

class FtpLogView;
class Prompter;

struct FtpCodePageChoice {
  const char16_t* label;
  int32_t value;
};
inline constexpr FtpCodePageChoice kFtpCodePageChoices[] = {
    {u"Auto-Detect", kFtpCodePageAuto},
    {u"Ansi", kFtpCodePageAnsi},
    {u"OEM", kFtpCodePageOem},
    {u"UTF8", kFtpCodePageUtf8},
};
// Combo box index = stored value.
inline constexpr const char16_t* kFtpSecurityChoices[] = {
    u"Do not use Secure FTP",
    u"Use Secure FTP if available",
    u"Force Secure FTP",
};

inline constexpr char16_t kFtpSetupCaption[] = u"Ftp Connection";
inline constexpr char16_t kFtpSetupMissingText[] = u"Please provide Host and User name.";
inline constexpr char16_t kFtpSetupErrorCaption[] = u"Ftp Error";

// What the pages show and hold.
struct FtpSetupFields {
  // "General"
  std::u16string host;
  std::u16string port;  // the numeric edit's text; empty for port 0
  std::u16string login;
  std::u16string password;
  bool login_enabled = true;  // login, password and their labels
  // "Advanced"
  std::u16string remote_folder;
  size_t code_page_index = 0;
  size_t security_index = 0;
  bool security_enabled = true;  // the combo and its label
  bool anonymous = false;
  bool passive = true;
  // Not shown: that data connections are protected too, as stored by other means; kept
  // through the pages so that saving them does not drop it.
  bool protect_data = false;
};

FtpSetupFields FillFtpSetupFields(const FtpConnectionSettings& settings);
// Checking "Anonymous" disables login and password and shows "anonymous" and the default
// anonymous password; unchecking enables them with their contents kept.
void SetFtpSetupAnonymous(FtpSetupFields* fields, bool checked);
// Turning passive mode off selects the first security entry and disables the combo.
void SetFtpSetupPassive(FtpSetupFields* fields, bool on);
// The host and the login must both be given; otherwise "Please provide Host and User
// name." is shown (caption "Ftp Error", stop icon) and false returned.
bool CheckFtpSetupFields(const FtpSetupFields& fields, Prompter* prompter);
// The settings the pages collect on "Done" (or for "Test"): the host cut to 126
// characters without a leading "ftp://" in any case, login and password cut to 62, the
// port (0 when empty), the remote folder cut to 258, the choices.
FtpConnectionSettings CollectFtpSetupFields(const FtpSetupFields& fields);
// The "Test" button's status: "SecureLoginOk", "PlaintextLoginOk" or "Connection error".
const char16_t* FtpTestStatusText(ErrorCode result, bool secure);

// "Done": checks (false, with the message, when host or login is missing), collects and
// saves. A failure to write the registry is not reported: the dialog closes all the same.
bool FinishFtpSetup(const FtpSetupFields& fields, Prompter* prompter);
// "Test": the same check, then a connection test with the settings as entered; a failed
// test shows the session log in `view` (command "Done") first. Returns the status text,
// or null when the check failed (the dialog stays as it is).
const char16_t* RunFtpSetupTest(const FtpSetupFields& fields, Prompter* prompter,
                                FtpLogView* view);

}  // namespace talvo
