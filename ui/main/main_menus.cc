/*
 * Describes the two menu bars as data: what each soft key does and which commands its popups hold.
 * Each builder fills a MenuBarSpec with a left and a right entry, and MainFrame::SetMode installs
 * the one for the current mode. The ids placed here come back to MainFrame::OnCommand when an
 * entry is chosen.
 */
#include "ui/main/main_menus.h"

#include "ui/framework/resources.h"
#include "ui/main/command_ids.h"

namespace talvo::ui {
namespace {

MenuEntry Cmd(int menu, uint32_t id) { return MenuCommand(menu, id); }
MenuEntry Sep() { return MenuEntry::Separator(); }

// Takes the menu number because both bars share this popup but look up its texts under their own
// menu.
MenuEntry HelpMenu(int menu) {
  return MenuEntry::Popup(Res().Menu(menu, "help"), {Cmd(menu, cmd::kHelp), Cmd(menu, cmd::kQuickTour),
                                                      Cmd(menu, cmd::kMemoryInfo)});
}

}  // namespace

MenuBarSpec BasicMenuBar() {
  constexpr int m = kMenuBasic;
  MenuBarSpec bar;
  bar.id = m;
  // In basic mode the left key is a plain command that starts a backup at once; it opens no popup.
  bar.left = Cmd(m, cmd::kBasicBackupKey);
  bar.right = MenuEntry::Popup(
      Res().Menu(m, "menu"),
      {Cmd(m, cmd::kNewBackup), Cmd(m, cmd::kUpdateLast), Cmd(m, cmd::kVerifyLast), Cmd(m, cmd::kBackupSets), Sep(),
       Cmd(m, cmd::kSetup), Cmd(m, cmd::kSchedule), Sep(), Cmd(m, cmd::kOptions), Cmd(m, cmd::kAdvancedMode), Sep(),
       HelpMenu(m), Cmd(m, cmd::kExit)});
  return bar;
}

// The left popup starts with a separator so that MainFrame::PrepareMenu has an anchor to insert
// the projects above. "New project" has a separate id in each popup, and OnCommand treats both
// alike.
MenuBarSpec AdvancedMenuBar() {
  constexpr int m = kMenuAdvanced;
  MenuBarSpec bar;
  bar.id = m;
  // The project list is put at the head of this menu whenever it opens.
  bar.left = MenuEntry::Popup(Res().Menu(m, "project"),
                              {Sep(), Cmd(m, cmd::kNewProject), Cmd(m, cmd::kDeleteProject), Cmd(m, cmd::kRenameProject)});
  bar.right = MenuEntry::Popup(
      Res().Menu(m, "menu"),
      {MenuEntry::Popup(Res().Menu(m, "backup"),
                        {Cmd(m, cmd::kNewBackup), Cmd(m, cmd::kUpdateLast), Sep(), Cmd(m, cmd::kVerifyLast),
                         Cmd(m, cmd::kCheckLast), Sep(), Cmd(m, cmd::kSetup), Cmd(m, cmd::kSchedule), Sep(),
                         Cmd(m, cmd::kBackupSets), Cmd(m, cmd::kAllBackupSets)}),
       MenuEntry::Popup(Res().Menu(m, "restore"), {Cmd(m, cmd::kRestore), Cmd(m, cmd::kRestoreAllSets)}),
       MenuEntry::Popup(Res().Menu(m, "project"), {Cmd(m, cmd::kNewProjectFromMenu), Cmd(m, cmd::kDeleteProject)}),
       MenuEntry::Popup(Res().Menu(m, "ftp"), {Cmd(m, cmd::kFtpSets), Cmd(m, cmd::kAllFtpSets), Sep(),
                                               Cmd(m, cmd::kFtpSetup), Cmd(m, cmd::kFtpLog)}),
       Sep(), Cmd(m, cmd::kOptions), Cmd(m, cmd::kBasicMode), Sep(), HelpMenu(m), Cmd(m, cmd::kExit)});
  return bar;
}

}  // namespace talvo::ui
