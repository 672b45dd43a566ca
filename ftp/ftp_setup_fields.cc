/*
 * Converts stored FTP settings into editable dialog fields and back again. Filling splits the
 * security value into a list index and a protect flag, and collecting joins them again. Saving and
 * testing both pass the host and login check before they collect, so a test runs with the same
 * values that a save would store.
 */
#include "ftp/ftp_setup_fields.h"

#include "base/text.h"
#include "core/prompter.h"
#include "ftp/ftp_client.h"
#include "ftp/ftp_settings.h"

namespace talvo {

FtpSetupFields FillFtpSetupFields(const FtpConnectionSettings& settings) {
  FtpSetupFields f;
  f.host = settings.host;
  f.login = settings.user;
  f.password = settings.password;
  if (settings.port != 0) f.port = ToU16(settings.port);
  f.remote_folder = settings.remote_folder;
  f.code_page_index = 0;
  // A code page that is not in the table leaves index 0, the auto-detect entry.
  for (size_t i = 0; i < std::size(kFtpCodePageChoices); ++i) {
    if (kFtpCodePageChoices[i].value == settings.code_page) f.code_page_index = i;
  }
  f.anonymous = settings.anonymous == 1;
  f.passive = settings.passive == 1;
  const uint32_t mode = settings.security_mode();
  f.security_index = mode < std::size(kFtpSecurityChoices) ? mode : 0;
  f.protect_data = settings.protect_data();
  // Must follow the security index assignment: with passive mode off this resets the index to 0,
  // which a later assignment would undo.
  SetFtpSetupPassive(&f, f.passive);
  // Called only when set, because it replaces the stored login and password.
  if (f.anonymous) SetFtpSetupAnonymous(&f, true);
  return f;
}

void SetFtpSetupAnonymous(FtpSetupFields* f, bool checked) {
  f->anonymous = checked;
  f->login_enabled = !checked;
  if (checked) {
    f->login = u"anonymous";
    f->password = kFtpDefaultAnonymousPassword;
  }
}

void SetFtpSetupPassive(FtpSetupFields* f, bool on) {
  f->passive = on;
  f->security_enabled = on;
  if (!on) f->security_index = 0;
}

bool CheckFtpSetupFields(const FtpSetupFields& f, Prompter* prompter) {
  // With a null prompter the check still fails, just without a message.
  if (!f.host.empty() && !f.login.empty()) return true;
  if (prompter != nullptr) {
    prompter->ShowMessage(kFtpSetupMissingText, kFtpSetupErrorCaption, kMbOk | kMbIconStop);
  }
  return false;
}

FtpConnectionSettings CollectFtpSetupFields(const FtpSetupFields& f) {
  FtpConnectionSettings s;
  std::u16string host = f.host.substr(0, 126);
  if (StartsWithNoCase(host, u"ftp://")) host.erase(0, 6);
  s.host = std::move(host);
  s.user = f.login.substr(0, 62);
  s.password = f.password.substr(0, 62);
  uint32_t port = 0;
  for (char16_t c : f.port) {
    // Tested before multiplying so that the value cannot wrap: the largest port let through is
    // 429496720, which with a digit 9 gives 4294967209. Any other character discards the digits
    // read so far and gives 0.
    if (c < u'0' || c > u'9' || port > 0xFFFFFFFFu / 10 - 9) {
      port = 0;
      break;
    }
    port = port * 10 + static_cast<uint32_t>(c - u'0');
  }
  s.port = port;
  s.remote_folder = f.remote_folder.substr(0, 258);
  s.passive = f.passive ? 1 : 0;
  s.anonymous = f.anonymous ? 1 : 0;
  s.code_page = f.code_page_index < std::size(kFtpCodePageChoices)
                    ? kFtpCodePageChoices[f.code_page_index].value
                    : kFtpCodePageAuto;
  // Passive mode is tested again here, so an index left set with passive off is still stored as 0.
  s.security = f.passive && f.security_index < std::size(kFtpSecurityChoices)
                   ? static_cast<uint32_t>(f.security_index)
                   : 0;
  // Protecting the data goes with secure FTP; without it there is nothing to protect.
  if (s.security != 0 && f.protect_data) s.security |= kFtpProtectData;
  return s;
}

const char16_t* FtpTestStatusText(ErrorCode result, bool secure) {
  if (result != 0) return u"Connection error";
  return secure ? u"SecureLoginOk" : u"PlaintextLoginOk";
}

bool FinishFtpSetup(const FtpSetupFields& fields, Prompter* prompter) {
  if (!CheckFtpSetupFields(fields, prompter)) return false;
  SaveFtpSettings(CollectFtpSetupFields(fields));
  return true;
}

const char16_t* RunFtpSetupTest(const FtpSetupFields& fields, Prompter* prompter,
                                FtpLogView* view) {
  if (!CheckFtpSetupFields(fields, prompter)) return nullptr;
  bool secure = false;
  const ErrorCode rc = FtpTest(CollectFtpSetupFields(fields), &secure, view);
  return FtpTestStatusText(rc, secure);
}

}  // namespace talvo
