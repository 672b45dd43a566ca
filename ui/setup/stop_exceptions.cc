// The user's list of applications that are never stopped, "DontStopTheseApps.txt" beside
// the program: written with its commented default content when it does not exist, then
// opened in the word processor.
#include <string>

#include "core/device_paths.h"
#include "core/prompter.h"
#include "core/registry_key.h"
#include "device/stop_exceptions.h"
#include "platform/device.h"
#include "project/folder_tree.h"
#include "ui/framework/message_box.h"
#include "ui/framework/resources.h"
#include "ui/framework/shell_start.h"
#include "ui/setup/setup_pages.h"

namespace talvo::ui {
namespace {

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

void EditStopExceptions(QWidget* owner) {
  if (!noticed_this_run) {
    noticed_this_run = true;
    ShowMessageBox(owner, Res().Message("stop_exceptions"), QString(), kMbOk | kMbIconInformation);
  }
  platform::Device& device = *platform::CurrentDevice();
  const std::u16string folder = ProgramFolder();
  (void)CreateFolderAndParents(device, folder);  // the editor then shows what it can
  // The device side writes the default list when there is none; the window opens it itself,
  // through the shell with this window as the owner of any error.
  const std::u16string program = folder + u"TalvoBackup.exe";
  talvo::EditStopExceptions(device, program, nullptr);
  const std::u16string path = talvo::StopExceptionsPath(program);
  (void)ShellStart(QStringLiteral("pword.exe"), QString::fromStdU16String(path), owner);
}

}  // namespace talvo::ui
