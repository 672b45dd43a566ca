#pragma once
// The program's only top-level window (class "TALVO_BACKUP_CLASS", title "Talvo Backup"):
// the menu bar of the mode (menu 200 basic, 207 advanced) and the main page. It turns the
// commands of the menus and buttons into the work of the other parts and shows the
// outcome, swallows double taps, keeps scheduled requests waiting while one of its
// dialogs is open, and follows storage cards being inserted and removed.
//
// A scheduled start has no normal view: the frame only runs the scheduled backups and
// closes.
//
// Threading: the window thread.

#include <QTimer>
#include <QWidget>

#include <memory>

#include "base/error_code.h"
#include "base/filetime.h"
#include "schedule/start_request.h"
#include "ui/framework/device_screen.h"
#include "ui/framework/window_prompter.h"
#include "ui/main/main_view.h"
#include "ui/sets/backup_sets_view.h"

namespace talvo::ui {

class CardWatch;

class MainFrame : public QWidget {
  Q_OBJECT

 public:
  explicit MainFrame(const StartRequest& request);
  ~MainFrame() override;

  // Builds the window and its view and shows it. 0, or the error that kept it from
  // being created.
  ErrorCode Create();

  const StartRequest& request() const { return request_; }
  bool normal_view() const { return view_ != nullptr; }
  MainView* view() const { return view_; }
  DeviceScreen* screen() const { return screen_; }
  SoftKeyBar* soft_keys() const { return screen_->soft_keys(); }
  Prompter* prompter() { return &prompter_; }

  // A command of a menu, a soft key or the page.
  void OnCommand(uint32_t id);
  // The start request of another instance (WM_COPYDATA with the 24-byte record).
  void OnStartRequest(const StartRequest& request);
  // The shell's storage-card notification (media or drive inserted or removed).
  void OnCardNotification();
  // Handles a noted card change (also the retry a second after a dialog was open).
  void HandleCardChange();
  // Reloads the values of the main page.
  void Refresh();

  // The dialog-open rule: while one of the frame's dialogs or message boxes is open,
  // scheduled requests are parked; when it closes, a parked request is re-armed a minute
  // later.
  bool dialog_open() const { return dialog_depth_ > 0; }
  FileTime parked_request() const { return parked_request_; }
  void OpenDialog();
  void CloseDialog();

  // The time the last command ended (local FILETIME), for the double-tap rule.
  FileTime last_command_end() const { return last_command_end_; }
  bool card_changed() const { return card_changed_; }

 signals:
  // The window closed; the program ends.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void InitialOpen();
  void SetMode(bool advanced);
  void PrepareMenu(QMenu* menu);
  void RearmParkedRequest();
  void RunScheduled(const StartRequest& request);

  // The commands.
  void RunBackup(bool update);
  void VerifyLastBackup(bool integrity_check);
  void ShowLastBackupStatus();
  void DeleteProject();
  void RenameProject();
  void OpenProjectAt(int index);
  void ShowFtpLog();
  void AskReset();
  void RescheduleFromMainWindow();
  void SetupProject();
  void ChangeOptions();
  void OpenSets(bool current_project, SetsMode mode);
  void ScheduleProject();
  void NewProject();

  StartRequest request_;
  DeviceScreen* screen_ = nullptr;
  MainView* view_ = nullptr;
  WindowPrompter prompter_;
  int dialog_depth_ = 0;
  FileTime parked_request_ = 0;
  FileTime last_command_end_ = 0;
  bool quick_tour_ = false;
  bool card_changed_ = false;
  bool closing_ = false;
  QTimer card_retry_;  // timer 54321: a card change waits for the dialog to close
  std::unique_ptr<CardWatch> card_watch_;
};

// The double-tap rule: a command that arrives less than half a second (in 100-ns units)
// after the previous one ended has no effect.
inline constexpr FileTime kCommandDebounce = 5000000;
// A parked scheduled request runs again this long after the dialog closed (60 s).
inline constexpr uint64_t kParkedRequestDelay = 600000000;

}  // namespace talvo::ui
