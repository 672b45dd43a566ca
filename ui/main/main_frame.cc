/*
 * Carries commands from the soft keys and the main page to the dialogs, backup runs and project
 * list, then reloads the page with the outcome. OnCommand is the common entry for both sources,
 * and its handlers hold a DialogScope around what they show. The depth counted that way decides
 * whether a scheduled request or a card change is handled now or has to wait. Back at depth zero,
 * a parked request gets a new alarm, while a card change is tried again by its own timer. With a
 * view, InitialOpen opens the project; without one, RunScheduled does the work and closes the
 * window.
 */
#include "ui/main/main_frame.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QVBoxLayout>

#include "core/card_list.h"
#include "core/device_paths.h"
#include "core/error_text.h"
#include "core/options.h"
#include "core/registry_key.h"
#include "core/trace_log.h"
#include "engine/backup_operation.h"
#include "engine/backup_start.h"
#include "engine/operation_driver.h"
#include "engine/user_time_format.h"
#include "ftp/ftp_client.h"
#include "platform/device.h"
#include "project/backup_set.h"
#include "project/folder_tree.h"
#include "project/project_file.h"
#include "project/project_list.h"
#include "project/new_project_checks.h"
#include "project/encryption_page_rules.h"
#include "project/project_record.h"
#include "project/set_status.h"
#include "schedule/alarms.h"
#include "schedule/device_link.h"
#include "schedule/next_run_time.h"
#include "schedule/startup.h"
#include "ui/framework/help_viewer.h"
#include "ui/framework/message_box.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"
#include "ui/framework/shell_start.h"
#include "ui/main/backup_completion.h"
#include "ui/main/card_watch.h"
#include "ui/main/command_ids.h"
#include "ui/main/ftp_log_window.h"
#include "ui/main/main_menus.h"
#include "ui/main/memory_info_page.h"
#include "ui/main/progress_window.h"
#include "ui/main/scheduled_run_link.h"
#include "ui/main/welcome_page.h"
#include "ui/setup/project_setup.h"
#include "ui/sets/set_commands.h"
#include "ui/options/options_pages.h"
#include "ui/ftp/ftp_sets_view.h"
#include "ui/ftp/ftp_setup_dialog.h"

namespace talvo::ui {
namespace {

// ShowError takes UTF-16 strings while the resources yield QString, hence the conversion.
std::u16string U(const QString& text) { return text.toStdU16String(); }

// The double-tap check, the next-run time and ScheduleAll all work from this local clock, in
// 100-ns units. A UTC value mixed in would shift them by the zone offset.
FileTime LocalNow() { return platform::CurrentDevice()->clock().LocalNow(); }

// The scope of a command that shows a dialog or a message box.
class DialogScope {
 public:
  // Declare the scope before the dialog it covers: locals are destroyed in reverse order, so
  // CloseDialog runs after the dialog object is gone, on early returns too.
  explicit DialogScope(MainFrame* frame) : frame_(frame) { frame_->OpenDialog(); }
  ~DialogScope() { frame_->CloseDialog(); }
  // A copy would call CloseDialog a second time and bring the depth to zero while a dialog is
  // still open.
  DialogScope(const DialogScope&) = delete;
  DialogScope& operator=(const DialogScope&) = delete;

 private:
  MainFrame* frame_;
};

// Applied both to errors just returned and to the status stored with a set: a stopped lookup shows
// no message, and a stopped backup gets its own image on the page.
bool IsCancel(ErrorCode code) { return code == err::kAborted || code == err::kOperationAbortedByCall; }

}  // namespace

MainFrame::MainFrame(const StartRequest& request) : request_(request), prompter_(this) {
  // Boxes shown through the prompter count towards the same depth as the frame's own dialogs, so a
  // request arriving under a nested error box is parked as well.
  prompter_.set_dialog_hook([this](bool opening) { opening ? OpenDialog() : CloseDialog(); });
  // Single shot, because HandleCardChange starts the timer again itself for as long as it finds a
  // dialog open.
  card_retry_.setSingleShot(true);
  card_retry_.setInterval(1000);
  connect(&card_retry_, &QTimer::timeout, this, &MainFrame::HandleCardChange);
}

// Defined here because the header only forward-declares CardWatch, and unique_ptr needs the
// complete type to delete it.
MainFrame::~MainFrame() = default;

ErrorCode MainFrame::Create() {
  setWindowTitle(Res().Text("app.title"));
  setObjectName(QString::fromStdU16String(std::u16string(kMainWindowClass)));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  screen_ = new DeviceScreen(this);
  layout->addWidget(screen_);
  setFixedSize(ScreenSize());
  screen_->navigation()->SetTitle(Res().Text("app.title"));
  connect(screen_->soft_keys(), &SoftKeyBar::command, this, &MainFrame::OnCommand);
  connect(screen_->soft_keys(), &SoftKeyBar::menuAboutToShow, this, &MainFrame::PrepareMenu);

  if (request_.isScheduled) {
    // A scheduled start: no normal view, only the run, then the program closes.
    TraceLog::log(2, u"Starting scheduler loop\n");
    // Queued so that the run starts from the event loop, after Create has shown the window. view_
    // stays null on this path, which is how normal_view() later tells RunScheduled to close the
    // program.
    QTimer::singleShot(0, this, [this] { RunScheduled(request_); });
  } else {
    view_ = new MainView(this);
    screen_->SetContent(view_);
    connect(view_, &MainView::command, this, &MainFrame::OnCommand);
    // Must follow the creation of view_, since SetMode passes the mode on to the view if there is
    // one. It also turns any nonzero stored value into 1.
    SetMode(GlobalOptions().AdvancedMode != 0);
    card_watch_ = std::make_unique<CardWatch>();
    connect(card_watch_.get(), &CardWatch::changed, this, &MainFrame::OnCardNotification);
    // Posted by the view once it exists.
    QTimer::singleShot(0, this, &MainFrame::InitialOpen);
  }
  show();
  return err::kOk;
}

void MainFrame::OpenDialog() { ++dialog_depth_; }

// Records the end time at every level but re-arms at the outermost one alone. For example, a
// command at depth 1 raises a message box (2); closing the box gives 1 and a parked request stays
// put; the end of the command gives 0 and the request gets its alarm.
void MainFrame::CloseDialog() {
  if (dialog_depth_ > 0) --dialog_depth_;
  last_command_end_ = LocalNow();
  if (dialog_depth_ == 0) RearmParkedRequest();
}

// Zero stands for "nothing parked". The value is cleared once the alarm is set, so one parked
// request leads to one alarm.
void MainFrame::RearmParkedRequest() {
  if (parked_request_ == 0) return;
  TraceLog::log(0, u"DlgClosed; resuming auto-backup\n");
  SetAlarmIn(kParkedRequestDelay, parked_request_);
  parked_request_ = 0;
}

// Changes the option in memory, the menu bar and the button set together, so that the three agree.
// The page values are not reloaded here; the command handler calls Refresh for that.
void MainFrame::SetMode(bool advanced) {
  GlobalOptions().AdvancedMode = advanced ? 1 : 0;
  soft_keys()->SetMenuBar(advanced ? AdvancedMenuBar() : BasicMenuBar());
  if (view_ != nullptr) view_->SetAdvanced(advanced);
}

// Runs in one pass, or in two when the user picks the quick tour: the first pass returns with
// quick_tour_ set, and the second skips the welcome part and opens the project.
void MainFrame::InitialOpen() {
  if (closing_) return;
  if (!quick_tour_) {
    RegistryKey key(kProgramKeyPath);
    uint32_t first_run = 0;
    if (key.open(u"", false) && key.getDword(u"FirstRun", &first_run) && first_run != 0) {
      // The flag is cleared before the welcome page appears, so closing the program from that page
      // does not depend on a later write.
      key.open(u"", true);
      key.setDword(u"FirstRun", 0);
      key.close();
      int choice = kResultOk;
      {
        DialogScope scope(this);
        WelcomePage welcome(this);
        choice = welcome.DoModal();
      }
      if (choice == WelcomePage::kQuickTour) {
        OpenHelp(QStringLiteral("QuickTour"), this);
        quick_tour_ = true;
        // The open goes on when the main window is active again.
        if (HelpViewer* viewer = HelpViewer::Current()) {
          // quick_tour_ is tested again because changeEvent may already have resumed the open when
          // the main window became active.
          connect(viewer, &HelpViewer::closed, this, [this] {
            if (quick_tour_) QTimer::singleShot(0, this, &MainFrame::InitialOpen);
          });
        }
        return;
      }
    }
  }
  // Cleared before the project opens, so later activations of the window do not start another
  // open.
  quick_tour_ = false;
  ProjectList& projects = Projects();
  const ErrorCode error = projects.OpenProject(static_cast<int>(GlobalOptions().Project), &prompter_);
  if (error == err::kOk) {
    Project* project = projects.current();
    if (project != nullptr && project->is_default && project->defaults_applied) {
      // The default project with its defaults: its folder and settings are made now, so
      // that it can be backed up at once. A failure shows with the first backup.
      ErrorCode setup = CreateFolderPath(project->folder);
      if (setup == err::kOk) setup = SaveProject(*project);
      // Cleared after both the folder and the settings have been made. If either step fails, the
      // error is logged, the flag stays set and the open still continues.
      if (setup == err::kOk) project->defaults_applied = false;
      if (setup != err::kOk) TraceLog::logError(0, u"SetupDefaultProject", setup);
    }
  }
  // The second test covers an open that reports success but leaves no current project. The page
  // has nothing to show in either case, so the frame closes.
  if (error != err::kOk || projects.current() == nullptr) {
    TraceLog::logError(0, u"InitialOpen", error);
    close();
    return;
  }
  Refresh();
  RearmParkedRequest();
}

// Second way to resume after the tour, for a user who returns to the main window with the help
// viewer still open. The depth test keeps it from opening a project underneath a dialog.
void MainFrame::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && quick_tour_ && dialog_depth_ == 0) {
    QTimer::singleShot(0, this, &MainFrame::InitialOpen);
  }
}

void MainFrame::closeEvent(QCloseEvent* event) {
  // Set first, so that an InitialOpen or a command still in the queue returns at once instead of
  // working on a window that is going away.
  closing_ = true;
  if (HelpViewer* viewer = HelpViewer::Current()) viewer->Close();
  QWidget::closeEvent(event);
  emit closed();
}

// Does nothing without a view or a current project, so handlers can call it on any path. A failed
// lookup of the newest set is shown as text in the value line, not as a message box.
void MainFrame::Refresh() {
  if (view_ == nullptr) return;
  Project* project = Projects().current();
  if (project == nullptr) return;
  view_->SetProjectName(QString::fromStdU16String(project->name()));
  const FileTime now = LocalNow();
  std::u16string set;
  const ErrorCode found = GetNewestSet(project, &set);
  if (found == err::kOk) {
    uint32_t status = 0;
    ReadSetStatus(set, &status);
    // The image follows the stored status, in a high-resolution and a low-resolution form: zero, a
    // stopped run, or any other value.
    const bool high = IsHighResolution();
    int image = high ? 150 : 149;
    if (status == 0) {
      image = high ? 148 : 147;
    } else if (IsCancel(status)) {
      image = high ? 144 : 145;
    }
    view_->SetLastBackup(QString::fromStdU16String(FormatBackupDay(SetTimeFromName(set), now)), Res().Image(image));
  } else if (found == err::kNoSuchFileOrDirectory) {
    // No set was found. "Never" is shown if the owner name can be read; without that name the page
    // shows "?" instead.
    std::u16string owner;
    const bool has_owner = OwnerNameForFiles(64, &owner);
    view_->SetLastBackup(has_owner ? Res().Text("value.never") : QStringLiteral("?"), QPixmap());
  } else {
    view_->SetLastBackup(QString::fromStdU16String(ErrorText(found)), QPixmap());
  }
  if (GlobalOptions().AllowSchedule != 0) {
    const FileTime next = NextRunTime(project->record, now);
    view_->SetNextBackup(next != kNoScheduledTime ? QString::fromStdU16String(FormatBackupDay(next, now))
                                                  : Res().Text("value.never"));
  } else {
    view_->SetNextBackup(Res().Text("value.scheduler_off"));
  }
  view_->update();
}

// Called for whichever menu is about to open. The enabling part applies to any menu holding those
// two commands; the rebuilding part applies to the left menu in advanced mode.
void MainFrame::PrepareMenu(QMenu* menu) {
  ProjectList& projects = Projects();
  // Index 0 is the default project and a negative index means none is open; neither may be deleted
  // or renamed.
  const bool default_current = projects.current_index() <= 0;
  if (QAction* del = FindMenuAction(menu, cmd::kDeleteProject)) del->setEnabled(!default_current);
  if (QAction* rename = FindMenuAction(menu, cmd::kRenameProject)) rename->setEnabled(!default_current);
  if (menu != soft_keys()->menu(SoftKeyBar::kLeft) || GlobalOptions().AdvancedMode == 0) return;
  // The project list heads the "Project" soft-key menu.
  for (QAction* action : menu->actions()) {
    const uint32_t id = action->data().toUInt();
    if (id >= cmd::kProjectBase && id < cmd::kProjectBase + cmd::kMaxProjectsInMenu) {
      menu->removeAction(action);
      delete action;
    }
  }
  // Taken after the old entries are gone, this is the separator that AdvancedMenuBar puts first.
  // Using the same anchor for every item keeps the projects in list order above it.
  QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
  const size_t count = std::min<size_t>(projects.size(), cmd::kMaxProjectsInMenu);
  for (size_t i = 0; i < count; ++i) {
    QAction* item = soft_keys()->InsertCommand(menu, first, cmd::kProjectBase + static_cast<uint32_t>(i),
                                               QString::fromStdU16String(projects.name(i)));
    item->setCheckable(true);
    item->setChecked(static_cast<int>(i) == projects.current_index());
  }
}

// A command is dropped if it comes too soon after the last dialog closed: 0.3 s later is 3000000
// units, below the limit of 5000000, while exactly 5000000 passes. The test for now >=
// last_command_end_ lets commands through after the clock has been set back. SetMode closes no
// dialog, so a mode switch does not start a new interval.
void MainFrame::OnCommand(uint32_t id) {
  if (closing_) return;
  const FileTime now = LocalNow();
  if (last_command_end_ != 0 && now >= last_command_end_ && now - last_command_end_ < kCommandDebounce) {
    TraceLog::log(2, u"Command %u ignored (double tap)\n", id);
    return;
  }
  // Project entries form a half-open id range, so the offset from its base is the index in the
  // project list. They must be caught before the switch, which has no cases for them.
  if (id >= cmd::kProjectBase && id < cmd::kProjectBase + cmd::kMaxProjectsInMenu) {
    OpenProjectAt(static_cast<int>(id - cmd::kProjectBase));
    return;
  }
  switch (id) {
    case cmd::kBasicBackupKey:
    case cmd::kUpdateLast:
      RunBackup(true);
      break;
    case cmd::kNewBackup:
      RunBackup(false);
      break;
    case cmd::kVerifyLast:
      VerifyLastBackup(false);
      break;
    case cmd::kCheckLast:
      VerifyLastBackup(true);
      break;
    case cmd::kLastBackupStatus:
      ShowLastBackupStatus();
      break;
    case cmd::kAdvancedMode:
    case cmd::kBasicMode:
      SetMode(id == cmd::kAdvancedMode);
      Refresh();
      update();
      break;
    case cmd::kDeleteProject:
      DeleteProject();
      break;
    case cmd::kRenameProject:
      RenameProject();
      break;
    case cmd::kFtpLog:
      ShowFtpLog();
      break;
    case cmd::kHelp:
    case kCommandHelp:  // the help key on the main page
      OpenHelp(QStringLiteral("Main_Contents"), this);
      break;
    case cmd::kQuickTour:
      OpenHelp(QStringLiteral("QuickTour"), this);
      break;
    case cmd::kMemoryInfo: {
      DialogScope scope(this);
      MemoryInfoPage page(this);
      page.DoModal();
      break;
    }
    case cmd::kReset:
      AskReset();
      break;
    case cmd::kExit:
      close();
      break;
    case cmd::kRestore:
      OpenSets(true, GlobalOptions().AdvancedMode != 0 ? SetsMode::kAdvancedRestore : SetsMode::kSimpleRestore);
      break;
    case cmd::kRestoreAllSets:
      OpenSets(false, SetsMode::kAdvancedRestore);
      break;
    case cmd::kBackupSets:
      OpenSets(true, SetsMode::kBrowse);
      break;
    case cmd::kAllBackupSets:
      OpenSets(false, SetsMode::kBrowse);
      break;
    case cmd::kSetup:
      SetupProject();
      break;
    case cmd::kSchedule:
      ScheduleProject();
      break;
    case cmd::kNewProject:
    case cmd::kNewProjectFromMenu:
      NewProject();
      break;
    case cmd::kOptions:
      ChangeOptions();
      break;
    case cmd::kFtpSets:
    case cmd::kAllFtpSets: {
      Project* project = Projects().current();
      if (project == nullptr) break;
      {
        // The inner block ends the scope before Refresh, so a parked request is re-armed without
        // waiting for the page to reload.
        DialogScope scope(this);
        FtpSetsView(id == cmd::kFtpSets ? project : nullptr, &prompter_, this);
        ClearNewestSetCache(project);
      }
      Refresh();
      break;
    }
    case cmd::kFtpSetup: {
      DialogScope scope(this);
      FtpSetupDialog(&prompter_, this);
      break;
    }
    default:
      break;
  }
}

// A null project asks the view for the sets of all projects. The cache is cleared for the current
// one in both cases, because that is the project whose newest set Refresh shows.
void MainFrame::OpenSets(bool current_project, SetsMode mode) {
  Project* project = Projects().current();
  if (project == nullptr) return;
  bool exit = false;
  {
    DialogScope scope(this);
    exit = BackupSetsView(current_project ? project : nullptr, mode, &prompter_, this);
    ClearNewestSetCache(project);
  }
  if (exit) {
    close();
    return;
  }
  Refresh();
}

void MainFrame::ChangeOptions() {
  // Remembered before the dialog, which edits the global options directly. Alarms are redone if
  // the scheduler switch itself changed.
  const uint32_t allowed = GlobalOptions().AllowSchedule;
  bool accepted = false;
  {
    DialogScope scope(this);
    accepted = OptionsDialog(&prompter_, this);
  }
  if (accepted && allowed != GlobalOptions().AllowSchedule) RescheduleFromMainWindow();
  Refresh();
}

void MainFrame::SetupProject() {
  Project* project = Projects().current();
  if (project == nullptr) return;
  // The dialog edits the project in place, so the old flag has to be read first. Alarms are redone
  // when scheduling was turned on or off, not for other changes to the setup.
  const bool was_scheduled = (project->record.flags & kProjectFlagsScheduled) != 0;
  bool accepted = false;
  {
    DialogScope scope(this);
    accepted = ProjectSetup(this, project, nullptr, &prompter_);
  }
  if (accepted && was_scheduled != ((project->record.flags & kProjectFlagsScheduled) != 0)) {
    RescheduleFromMainWindow();
  }
  Refresh();
}

void MainFrame::ScheduleProject() {
  Project* project = Projects().current();
  if (project == nullptr) return;
  bool accepted = false;
  {
    DialogScope scope(this);
    accepted = ScheduleDialog(this, project, &prompter_);
  }
  // Any accepted change counts here, since new times matter even when the project was scheduled
  // before.
  if (accepted) RescheduleFromMainWindow();
  Refresh();
}

void MainFrame::NewProject() {
  std::u16string folder;
  {
    DialogScope scope(this);
    const int choice = PredefinedProjectChooser(this);
    if (choice < 0) return;
    NewProjectPreset preset;
    preset.suggested_name = QString::fromStdU16String(std::u16string(kPredefinedProjects[choice].suggested_name));
    preset.category_mask = kPredefinedProjects[choice].category_mask;
    // A temporary project for the setup dialog. Its folder is what survives the block and serves
    // to find the new entry in the reloaded list.
    Project project;
    project.record = DefaultProjectRecord();
    if (!ProjectSetup(this, &project, &preset, &prompter_)) {
      Refresh();
      return;
    }
    folder = project.folder;
  }
  // The new project becomes the current one.
  ProjectList& projects = Projects();
  projects.GetProjectList();
  const int index = projects.IndexOf(folder);
  // Index 0 belongs to the default project, so a newly made project has to be found above it;
  // otherwise the page is just reloaded.
  if (index > 0) {
    last_command_end_ = 0;
    OpenProjectAt(index);
  } else {
    Refresh();
  }
}

void MainFrame::RunBackup(bool update) {
  Project* project = Projects().current();
  if (project == nullptr) return;
  bool exit = false;
  {
    DialogScope scope(this);
    OperationDriver driver(project);
    ErrorCode result = StartBackup(&driver, update, u"", project->password(), &prompter_);
    // If the start fails, no progress window opens and the error goes straight to
    // BackupCompletion, which thus receives the outcome of both paths.
    if (result == err::kOk) {
      ProgressWindow window(&driver, kProgressNoPhaseBar, true, this);
      result = window.Run();
    }
    // The completion comes after the progress window has closed, with the frame in front.
    raise();
    activateWindow();
    // The driver has to outlive this call, because the operation passed in is obtained from it.
    exit = BackupCompletion(project, result, driver.operation_as<BackupOperation>(), &prompter_, this);
  }
  if (exit) {
    close();
    return;
  }
  Refresh();
}

void MainFrame::VerifyLastBackup(bool integrity_check) {
  Project* project = Projects().current();
  if (project == nullptr) return;
  DialogScope scope(this);
  std::u16string set;
  const ErrorCode found = GetNewestSet(project, &set);
  if (found == err::kNoSuchFileOrDirectory) {
    ShowMessageBox(this, Res().Message("no_backup"), QString(), kMbOk | kMbIconInformation);
  } else if (found != err::kOk) {
    // A lookup the user stopped needs no error message.
    if (!IsCancel(found)) ShowError(&prompter_, U(Res().Message("verify_failed")), u"", found);
  } else if (integrity_check) {
    CheckSetIntegrity(project, set, &prompter_, this);
  } else {
    VerifySet(project, set, false, &prompter_, this);
  }
  Refresh();
}

void MainFrame::ShowLastBackupStatus() {
  Project* project = Projects().current();
  if (project == nullptr) return;
  DialogScope scope(this);
  std::u16string set;
  if (GetNewestSet(project, &set) != err::kOk) {
    ShowMessageBox(this, Res().Message("no_backup"), QString(), kMbOk | kMbIconInformation);
    return;
  }
  uint32_t status = 0;
  ReadSetStatus(set, &status);
  // Zero gets the information icon, a set still marked as running the exclamation mark, and other
  // values the stop sign.
  const uint32_t icon = status == 0 ? kMbIconInformation : status == kSetStatusRunning ? kMbIconExclamation : kMbIconStop;
  ShowMessageBox(this, QString::fromStdU16String(SetStatusText(status)),
                 QString::fromStdU16String(std::u16string(kSetStatusCaption)), kMbOk | icon);
}

void MainFrame::DeleteProject() {
  ProjectList& projects = Projects();
  // Guards the default project here too, independently of the disabled menu entry.
  if (projects.current_index() <= 0) return;
  bool close_now = false;
  {
    DialogScope scope(this);
    if (ShowMessageBox(this, Res().Message("delete_project"), Res().Text("caption.delete"),
                       kMbYesNo | kMbIconQuestion) != kIdYes) {
      return;
    }
    // Two results are kept apart: error tells whether the deletion worked, reopen whether another
    // project could be opened afterwards. Failing to reopen ends the program, as the frame would
    // have no project to work on.
    ErrorCode reopen = err::kOk;
    const ErrorCode error = projects.DeleteProject(&prompter_, &reopen);
    if (error != err::kOk) {
      ShowError(&prompter_, U(Res().Message("delete_project_failed")), u"", error);
    } else if (reopen != err::kOk || projects.current() == nullptr) {
      ShowError(&prompter_, U(Res().Message("reopen_failed")), u"", reopen);
      close_now = true;
    } else {
      RescheduleFromMainWindow();
    }
  }
  if (close_now) {
    close();
    return;
  }
  Refresh();
}

void MainFrame::RenameProject() {
  ProjectList& projects = Projects();
  {
    DialogScope scope(this);
    projects.RenameProject(projects.current_index(), &prompter_);
  }
  Refresh();
}

void MainFrame::OpenProjectAt(int index) {
  ProjectList& projects = Projects();
  {
    DialogScope scope(this);
    const ErrorCode error = projects.OpenProject(index, &prompter_);
    if (error != err::kOk) {
      ShowError(&prompter_, U(Res().Message("open_project_failed")), u"", error);
    } else {
      // Stored after a successful open, so a project that cannot be opened does not become the one
      // InitialOpen tries at the next start.
      GlobalOptions().Project = static_cast<uint32_t>(projects.current_index());
    }
  }
  Refresh();
}

void MainFrame::ShowFtpLog() {
  Project* project = Projects().current();
  if (project == nullptr) return;
  DialogScope scope(this);
  FtpLogWindow view(this);
  if (!FtpReadLog(project->folder, &view)) {
    ShowMessageBox(this, Res().Message("ftp_log_empty"), QString(), kMbOk | kMbIconInformation);
  }
}

void MainFrame::AskReset() {
  DialogScope scope(this);
  if (ShowMessageBox(this, Res().Message("reset"), Res().Text("caption.reset"), kMbYesNo | kMbIconQuestion) !=
      kIdYes) {
    return;
  }
  // Options are saved before the reset, as changes held in memory would not survive it.
  SaveOptions(GlobalOptions());
  SoftReset();
}

// Redoes the alarms after a change to projects or options. With the scheduler switched off, the
// existing alarms are removed and ScheduleAll is not called.
void MainFrame::RescheduleFromMainWindow() {
  Refresh();
  if (GlobalOptions().AllowSchedule == 0) {
    ClearAlarms();
    return;
  }
  const ErrorCode error = ScheduleAll(LocalNow());
  if (error != err::kOk) {
    DialogScope scope(this);
    ShowError(&prompter_, U(Res().Message("reschedule_failed")), u"", error);
  }
}

void MainFrame::OnStartRequest(const StartRequest& request) {
  if (dialog_open()) {
    TraceLog::log(0, u"DlgOpened; auto-backup suspended\n");
    // One slot holds the scheduled time alone; a later request replaces an earlier one.
    parked_request_ = request.scheduledTime;
    return;
  }
  // DecideCountdown gets a copy it may change. If it declines, request_ keeps its old value and
  // nothing runs.
  StartRequest copy = request;
  if (!DecideCountdown(&copy, this)) return;
  raise();
  activateWindow();
  request_ = copy;
  RunScheduled(copy);
}

void MainFrame::RunScheduled(const StartRequest& request) {
  const bool normal = normal_view();
  {
    // Also keeps a second request from starting a run inside this one: it finds the depth above
    // zero and is parked. The scope ends before close(), so its alarm is set even when the program
    // is about to end.
    DialogScope scope(this);
    RunScheduledBackups(request, this, normal);
  }
  if (!normal) {
    TraceLog::log(1, u"ClosingApp\n");
    close();
    return;
  }
  TraceLog::log(0, u"Refreshing running app\n");
  Projects().Refresh(static_cast<int>(GlobalOptions().Project), &prompter_);
  Refresh();
}

void MainFrame::OnCardNotification() {
  card_changed_ = true;
  // Queued, so several notifications in a row may queue several calls; the first one that
  // completes clears card_changed_ and the rest return at once.
  QTimer::singleShot(0, this, &MainFrame::HandleCardChange);
}

void MainFrame::HandleCardChange() {
  if (!card_changed_) return;
  if (dialog_open()) {
    // The flag stays set, so the retry a second later still finds the change to handle.
    card_retry_.start();
    return;
  }
  if (!normal_view()) return;
  TraceLog::log(1, u"Storage changed\n");
  // The card list is renewed first, then the projects, then the alarms, which are worked out from
  // the refreshed projects.
  RefreshCardList();
  Projects().Refresh(static_cast<int>(GlobalOptions().Project), &prompter_);
  RescheduleFromMainWindow();
  card_changed_ = false;
}

}  // namespace talvo::ui
