// The user's list of applications that are never stopped, "DontStopTheseApps.txt" beside
// the program: written with its commented default content when it does not exist, then
// opened in the word processor.
#include <string>

#include "core/device_paths.h"
#include "core/prompter.h"
#include "core/registry_key.h"
#include "platform/device.h"
#include "project/folder_tree.h"
#include "ui/framework/message_box.h"
#include "ui/framework/resources.h"
#include "ui/framework/shell_start.h"
#include "ui/setup/setup_pages.h"

namespace talvo::ui {
namespace {

constexpr const char* kDefaultLines[] = {
    "#SAVE ALWAYS AS TXT FILE", "", "#Lines starting with # character are", "#treated as comments.", "",
    "[NoStopApp]", "#List apps that won't be stopped.", "#", "#These apps are never stopped:", "#NK.exe",
    "#filesys.exe", "#shell32.exe", "#device.exe", "#gwes.exe", "#services.exe", "#cprog.exe", "#connmgr.exe",
    "#srvtrust.exe", "#Biotouch.exe", "#BatteryIndicator.exe", "#KeypadStatusIndicator.exe", "#rapiclnt",
    "#edm.exe", "#edm2.exe", "", "[NoStopService]", "#List services that won't be stopped.",
    "#Services are in Registry", "#  HKEY_LOCAL_MACHINE\\Services", "#", "#Services never stopped:", "#CallerID",
    "#SNAPI", "#NOTIFY", "#LASSD", "#DTPT", "#credsvc", "#BTHIDSvc", "#USSD", "#SMSReceiver", "#HandsFree",
    "#BTIcon", "#ScreenRotate", "#HTTPD", "#MSMQD", "#OBEX", "#UssdNoteSvc", "#BarringService", "#BthAsPlugin",
    "#USSD_Service", "#BTAGSVC", "#AUROUTER", "#Speaker", "#RefreshDlg", "#HTCDispSrvc", "#EnlargeStartMenu",
    "#AltKeys", "#TaskManager", "#SWMMGMTSERVICE", "#KeyPad", "#PushInternetEngine", "#Trusted",
};

// The program's folder on the device, as the installation recorded it.
std::u16string ProgramFolder() {
  RegistryKey key(u"Software\\Apps\\Talvo Backup");
  std::u16string folder;
  if (key.open(u"", false) && (key.getString(u"InstallDir", &folder, 260) || key.getString(u"InstlDir", &folder, 260)) &&
      !folder.empty()) {
    if (folder.back() != u'\\') folder += u'\\';
    return folder;
  }
  return u"\\Program Files\\Talvo Backup\\";
}

bool noticed_this_run = false;

}  // namespace

std::string DefaultStopExceptions() {
  std::string text;
  for (const char* line : kDefaultLines) text += std::string(line) + "\r\n";
  return text;
}

void EditStopExceptions(QWidget* owner) {
  if (!noticed_this_run) {
    noticed_this_run = true;
    ShowMessageBox(owner, Res().Message("stop_exceptions"), QString(), kMbOk | kMbIconInformation);
  }
  const std::u16string path = ProgramFolder() + u"DontStopTheseApps.txt";
  uint32_t attributes = 0;
  if (platform::CurrentDevice()->files().GetAttributes(path, &attributes) != err::kOk) {
    const std::string text = DefaultStopExceptions();
    (void)CreateFolderAndParents(*platform::CurrentDevice(), ProgramFolder());
    (void)WriteWholeFile(path, text.data(), text.size());  // the editor then shows what it can
  }
  (void)ShellStart(QStringLiteral("pword.exe"), QString::fromStdU16String(path), owner);
}

}  // namespace talvo::ui
