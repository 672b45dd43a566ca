// talvo-screenshots: renders every window and state of the program to PNG files, on
// both screen sizes, into one folder:
//
//   talvo-screenshots [--check] [--german] OUTPUT_FOLDER
//
// With --check it also looks at every window as it shows for what does not read well
// (ui/tools/layout_check.h), lists what it finds and fails when it finds anything.
// With --german every window shows in the German texts of Lang/Backup.0407.mui beside the
// program; the pictures' names end in "-de".
//
// Each picture is a whole device screen: the window, and over it the menu, message box
// or page that is open. The windows run on a fresh sample device with a fixed clock, so
// that the pictures are the same on every run.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "base/filetime.h"
#include "core/card_list.h"
#include "core/device_paths.h"
#include "core/options.h"
#include "core/error_text.h"
#include "core/prompter.h"
#include "engine/operation_log.h"
#include "platform/clock/clock.h"
#include "platform/device.h"
#include "project/backup_set.h"
#include "project/folder_tree.h"
#include "project/project_file.h"
#include "project/project_list.h"
#include "project/set_status.h"
#include "sample/sample_device.h"
#include "schedule/language_module.h"
#include "ui/controls/edit_context_menu.h"
#include "ui/framework/custom_controls.h"
#include "ui/framework/help_viewer.h"
#include "ui/framework/input_panel.h"
#include "ui/framework/message_box.h"
#include "ui/framework/page_window.h"
#include "ui/framework/resources.h"
#include "ui/framework/save_file_page.h"
#include "ui/framework/screen_metrics.h"
#include "ui/framework/shell_start.h"
#include "ui/framework/text_pages.h"
#include "ui/main/main_frame.h"
#include "ui/main/memory_info_page.h"
#include "ui/main/progress_window.h"
#include "ui/main/countdown_window.h"
#include "ui/main/welcome_page.h"
#include "ui/setup/setup_pages.h"
#include "ui/sets/backup_sets_view.h"
#include "ui/sets/deleting_window.h"
#include "ui/sets/differences_view.h"
#include "ui/sets/report_window.h"
#include "ui/sets/restore_choice.h"
#include "ui/sets/set_properties.h"
#include "ui/tools/layout_check.h"
#include "ui/options/options_pages.h"
#include "ui/ftp/ftp_setup_dialog.h"
#include "ui/ftp/ftp_sets_view.h"
#include "ftp/ftp_session_log.h"
#include "project/new_project_checks.h"
#include "restore/report_verdict.h"
#include "engine/backup_summary.h"
#include "sysdata/registry_diff.h"
#include "sysdata/registry_diff_report.h"
#include "project/item_kinds.h"
#include "project/set_comment.h"
#include "project/project_record.h"

namespace {

using namespace talvo;
using namespace talvo::ui;

// 2026-03-07 09:05 in the device's time zone (UTC).
constexpr FileTime kNow = 134173479000000000ULL;
// FileTime counts steps of 100 nanoseconds: 60 s times 10,000,000 is 600,000,000. The sample times
// are written as kNow minus a number of these, so kNow - 35 * kMinute is 08:30.
constexpr FileTime kMinute = 600000000ULL;

// Several rounds, because handling one event (a show, a layout request, a focus change) can post
// further ones that a single round may leave waiting. It returns after five rounds whether or not
// the queue is empty.
void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// Takes the pictures of one RenderAll run, which has one screen size and one language. Save writes
// a picture and runs Check on the same windows while they still show, so the problems gathered in
// problems_ belong to exactly what the picture shows. RenderAll reads count() and problems() once
// at the end.
class Renderer {
 public:
  Renderer(QString folder, QSize size, QString suffix)
      : folder_(std::move(folder)), suffix_(std::move(suffix)), size_(size) {}

  // The screen of `top` with the given windows drawn over it at their places.
  void Save(const QString& name, QWidget* top, std::initializer_list<QWidget*> over = {}) {
    // Pending layout and paint work has to run first, or the window would be grabbed in a
    // half-finished state.
    Settle();
    QImage image(size_, QImage::Format_RGB32);
    // What the window does not cover of the device screen stays black.
    image.fill(Qt::black);
    QPainter p(&image);
    // The picture's top left corner is that of `top`, wherever the window stands on the desktop.
    // The other windows are moved by the same offset: with `top` at (10, 20), a menu at (70, 120)
    // is drawn at (60, 100).
    const QPoint origin = top->mapToGlobal(QPoint(0, 0));
    // grab() renders a widget and its children but no other top-level windows, so menus and
    // message boxes have to be drawn separately, in the order given, the last on top.
    p.drawPixmap(0, 0, top->grab());
    for (QWidget* w : over) {
      // Callers pass the results of OpenMenu and menu() untested; a null or hidden window is left
      // out here and in Check.
      if (w == nullptr || !w->isVisible()) continue;
      p.drawPixmap(w->mapToGlobal(QPoint(0, 0)) - origin, w->grab());
    }
    // Painting has to be finished before the image is written to a file.
    p.end();
    // Runs on every picture, with or without --check; main decides whether the findings are listed
    // and count as a failure.
    Check(name, top, over);
    // The size is part of the name because both sizes go into one folder: "main-basic-menu" in a
    // German run on the small screen becomes main-basic-menu-de-240x320.png.
    const QString file =
        QStringLiteral("%1/%2%3-%4x%5.png").arg(folder_, name, suffix_).arg(size_.width()).arg(size_.height());
    if (!image.save(file)) std::fprintf(stderr, "talvo-screenshots: cannot write %s\n", qPrintable(file));
    ++count_;
  }

  int count() const { return count_; }
  const QStringList& problems() const { return problems_; }

 private:
  // Looks at `top` and at the visible windows over it one by one. The problem lines start with the
  // picture they were seen in, such as "main-basic-menu (240x320): ", since one window can appear
  // in several pictures.
  void Check(const QString& name, QWidget* top, std::initializer_list<QWidget*> over) {
    const QString where = QStringLiteral("%1%2 (%3x%4): ").arg(name, suffix_).arg(size_.width()).arg(size_.height());
    const QRect screen(top->mapToGlobal(QPoint(0, 0)), size_);
    for (const QString& problem : FindLayoutProblems(top)) problems_.append(where + problem);
    for (QWidget* w : over) {
      if (w == nullptr || !w->isVisible()) continue;
      for (const QString& problem : FindLayoutProblems(w)) problems_.append(where + problem);
      // Both rectangles are in global coordinates. A menu or box has to lie wholly within the
      // device screen; touching its edge is allowed, one pixel beyond is reported.
      const QRect placed(w->mapToGlobal(QPoint(0, 0)), w->size());
      if (!screen.contains(placed)) {
        problems_.append(where + QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" reaches off the screen"));
      }
    }
  }

  QStringList problems_;
  QString folder_;
  QString suffix_;
  QSize size_;
  // Grows with every Save, also those made from within a SavePage preparation, and ends up as the
  // result of RenderAll.
  int count_ = 0;
};

// Opens a key's menu (and a submenu by its label) as a tap would.
QMenu* OpenKeyMenu(SoftKeyBar* keys, SoftKeyBar::Side side, const QString& submenu = {}) {
  // Returns the menu opened last: the submenu, or the key's own menu when no submenu is asked for
  // or none has that label. The result is null when the key has no menu. The menus stay open, so
  // the caller has to close them with CloseKeyMenus.
  QAbstractButton* key = keys->key(side);
  key->click();
  Settle();
  // Read only after the click and the event rounds, when the key has had its chance to put up the
  // menu.
  QMenu* menu = keys->menu(side);
  if (submenu.isEmpty() || menu == nullptr) return menu;
  QMenu* sub = FindSubmenu(menu, submenu);
  if (sub == nullptr) return menu;
  // Highlights the entry that the submenu belongs to, as it would be after a tap on it.
  menu->setActiveAction(sub->menuAction());
  const QRect item = menu->actionGeometry(sub->menuAction());
  // popup() returns at once, where exec() would wait for a choice. The submenu starts at the top
  // right corner of its entry; Qt moves it when it would not fit on the screen.
  sub->popup(menu->mapToGlobal(QPoint(item.right(), item.top())));
  Settle();
  return sub;
}

void CloseKeyMenus(SoftKeyBar* keys) {
  // Closes whichever side is open, so callers need not remember which key they pressed. A key
  // without a menu gives null.
  for (auto side : {SoftKeyBar::kLeft, SoftKeyBar::kRight}) {
    if (QMenu* m = keys->menu(side)) m->close();
  }
  Settle();
}

QMenu* OpenMenu(MainFrame& frame, SoftKeyBar::Side side, const QString& submenu = {}) {
  return OpenKeyMenu(frame.soft_keys(), side, submenu);
}

void CloseMenus(MainFrame& frame) { CloseKeyMenus(frame.soft_keys()); }

// Shows a page's window as running it would.
void Open(PageWindow& window) {
  // Start the page before showing it, the same order as in SavePage. Unlike SavePage this leaves
  // the window open for several pictures, and the caller hides it when done.
  window.page()->OnInitDialog();
  window.show();
  Settle();
}

// The page's window with the "Menu" key's menu open (and one of its submenus).
void SaveKeyMenu(Renderer& r, const QString& name, PageWindow& window, const QString& submenu = {}) {
  SoftKeyBar* keys = window.screen()->soft_keys();
  // Comes back equal to the key's own menu when `submenu` is empty or not found.
  QMenu* sub = OpenKeyMenu(keys, SoftKeyBar::kRight, submenu);
  QMenu* menu = keys->menu(SoftKeyBar::kRight);
  // The same menu must not be passed twice, or Check would list its problems twice.
  r.Save(name, &window, {menu, sub == menu ? nullptr : sub});
  CloseKeyMenus(keys);
}

// A popup that `open` shows and runs modally (a tap-and-hold menu), saved over `window`
// while it is open and then closed.
void SavePopup(Renderer& r, const QString& name, QWidget* window, const std::function<void()>& open) {
  // The timer has to be set before open() is called, because open() does not return while the
  // popup is up. It fires inside the popup's own event loop, takes the picture and closes the
  // popup, and that lets open() return. With `window` as its context it does not fire once the
  // window is gone.
  QTimer::singleShot(0, window, [&r, name, window] {
    Settle();
    // Null when nothing popped up; the picture then shows the window alone.
    QWidget* popup = QApplication::activePopupWidget();
    r.Save(name, window, {popup});
    if (popup != nullptr) popup->close();
  });
  open();
  Settle();
}

// A set of the current project at `time` whose backup ended with `status`.
void AddSet(FileTime time, uint32_t status) {
  Project* project = Projects().current();
  std::u16string path;
  // The status goes into the new set's folder, so it is written only when the set could be made
  // and `path` is filled in.
  if (CreateBackupSet(project, time, u"", kSetKindUser, &path) == 0) WriteSetStatus(path, status, kSetKindUser);
  // The project has another set now, so what was remembered as its newest one no longer holds.
  ClearNewestSetCache(project);
}

// Puts the project on the storage card only. The list in memory does not know it until
// Projects().GetProjectList() reads the folders again, as RenderAll does after its two calls.
void AddProject(const std::u16string& name) {
  Project p;
  p.folder = u"\\Storage Card\\TalvoBackup\\" + name + u"\\";
  CreateFolderPath(p.folder);
  SaveProject(p);
}

// The message box as it shows over the frame.
void SaveMessage(Renderer& r, const QString& name, MainFrame& frame, const QString& text, const QString& caption,
                 uint32_t style) {
  // The box is shown without being run, so nobody has to answer it and the style only decides its
  // look.
  MessageBox box(&frame, text, caption, style);
  box.show();
  r.Save(name, &frame, {&box});
  box.close();
}

void SavePage(Renderer& r, const QString& name, MainFrame& frame, DialogPage* page,
              const std::function<void(PageWindow&)>& prepare = {}) {
  // The page belongs to the caller and may be saved again and again, each time in a new window; it
  // has to outlive this call. OnInitDialog runs on every call, so whatever a picture needs on top
  // of the page's start (current page, focus, texts, bar positions) belongs in `prepare`, which
  // runs after it.
  PageWindow window(page, &frame);
  page->OnInitDialog();
  window.show();
  if (prepare) prepare(window);
  r.Save(name, &window);
  window.hide();
}

// The project setup (new and existing project, every page), the chooser and the schedule.
void SaveSetupWindows(Renderer& r, MainFrame& frame) {
  {
    std::unique_ptr<DialogPage> chooser = MakeChooserPage(&frame);
    SavePage(r, "new-project-chooser", frame, chooser.get());
  }
  // The names are taken by page index, so there must be at least as many as the sheet has pages,
  // in the sheet's order. Index 3, "files", is also used as a number further down.
  static const char* const kPages[] = {"general", "encryption", "compression", "files"};
  for (const bool new_project : {true, false}) {
    // Declared ahead of the context and the sheet, as context.project points to it in the first
    // round.
    Project fresh;
    fresh.record = DefaultProjectRecord();
    SetupContext context;
    context.project = new_project ? &fresh : Projects().current();
    context.copy = *context.project;
    context.new_project = new_project;
    std::unique_ptr<PropertySheet> sheet = MakeProjectSetupSheet(&context, &frame);
    for (size_t i = 0; i < sheet->page_count(); ++i) {
      SavePage(r, QStringLiteral("setup-%1-%2").arg(new_project ? "new" : "existing").arg(kPages[i]), frame,
               sheet.get(), [&](PageWindow&) {
                 sheet->SetCurrentPage(i);
                 // The tree is opened two levels deep (depth 0 is the top level), so that the
                 // picture shows files and folders rather than a few closed entries.
                 if (i == 3) {
                   if (auto* files = static_cast<FilesPage*>(sheet->page(3))) files->tree_view()->expandToDepth(1);
                 }
               });
    }
    if (new_project) {
      SavePage(r, "setup-new-general-input-panel", frame, sheet.get(), [&](PageWindow&) {
        sheet->SetCurrentPage(0);
        // Focus on a text field is what brings up the input panel, so this picture shows how the
        // page copes with less room.
        static_cast<GeneralPage*>(sheet->page(0))->name_edit()->setFocus();
        Settle();
      });
      // There is one input panel for all windows. Left up, it would still be there in the pictures
      // that follow, which is why the pages with text fields end with this call.
      InputPanel::Instance().Lower();
    }
  }
  {
    SetupContext context;
    context.project = Projects().current();
    context.copy = *context.project;
    // Bit 0x1000 is all that is changed between the two schedule pictures: set for
    // "schedule-every", cleared again for "schedule-none". The other schedule fields keep their
    // values.
    context.copy.record.flags |= 0x1000;
    // 0x1F sets the five lowest bits; the main window's schedule in RenderAll uses 0x7F, which
    // sets seven.
    context.copy.record.schedule_days = 0x1F;
    context.copy.record.schedule_seconds = 2 * 3600;
    context.copy.record.schedule_kind = 2;
    context.copy.record.window_from = 8 * 60;
    context.copy.record.window_to = 20 * 60;
    std::unique_ptr<PropertySheet> sheet = MakeScheduleSheet(&context, &frame);
    SavePage(r, "schedule-every", frame, sheet.get());
    context.copy.record.flags &= ~0x1000;
    // A second sheet is made from the changed record instead of reusing the first. Both point to
    // the same context, which therefore has to outlive them.
    std::unique_ptr<PropertySheet> none = MakeScheduleSheet(&context, &frame);
    SavePage(r, "schedule-none", frame, none.get());
  }
  SaveMessage(r, "message-internal-storage", frame, QString::fromStdU16String(std::u16string(kInternalStorageQuestion)),
              QString::fromStdU16String(std::u16string(kWarningCaption)), kMbYesNo | kMbIconExclamation);
  SaveMessage(r, "message-stop-exceptions", frame, Res().Message("stop_exceptions"), QString(), kMbOk | kMbIconInformation);
  SaveMessage(r, "message-selection-empty", frame, Res().Message("selection_empty"), Res().Text("caption.warning"),
              kMbOk | kMbIconExclamation);
}

// Items of every outcome, as the reports show them.
void FillReportItems(ItemList* items) {
  struct Row {
    const char16_t* path;
    ErrorCode status;
    uint32_t kind;
    uint32_t date;
    uint32_t content;
  };
  // Seven rows, and SaveSetsWindows passes 7 to its report windows as well; whoever adds a row has
  // to look at those calls too. The rows cover equal, changed, newer, older and one-sided items, a
  // folder with two kind bits and a registry root.
  const Row rows[] = {
      {u"\\My Documents\\Notes\\today.txt", 0x200003E9, kKindFile, kStateEqual, kStateEqual},
      {u"\\My Documents\\Notes\\plan.txt", 0x20000065, kKindFile, kStateNewerOnDevice, kStateDifferent},
      {u"\\My Documents\\Budget 2026.xls", 0x20000068, kKindFile, kStateOnlyOnDevice, kStateOnlyOnDevice},
      {u"\\My Documents\\Old letter.doc", 0x2000006E, kKindFile, kStateOnlyInSet, kStateOnlyInSet},
      {u"\\Windows\\Startup\\", 5, kKindFolder | kKindInaccessibleFolder, kStateOlderOnDevice, kStateDifferent},
      {u"HKEY_CURRENT_USER", 0x20000064, kKindRegCurrentUser, kStateDifferent, kStateDifferent},
      {u"\\My Documents\\Photos\\beach.jpg", 0x200003E8, kKindFile, kStateEqual, kStateEqual},
  };
  for (const Row& row : rows) {
    BackupItem* item = items->Add(row.path, row.kind);
    item->status = row.status;
    item->date_state = row.date;
    item->content_state = row.content;
    // Ticks what the device has newer or has alone: plan.txt and Budget 2026.xls, two of the seven
    // rows.
    item->selected = row.date == kStateNewerOnDevice || row.date == kStateOnlyOnDevice;
    // 1234 / 1024 is 1.205, which fits the "1.21 KB" that the location message further down gives
    // for plan.txt.
    item->info.size = 1234;
  }
}

// The backup sets, a set's properties, the restore, the differences and the reports.
void SaveSetsWindows(Renderer& r, MainFrame& frame) {
  Project* project = Projects().current();
  std::vector<BackupSet> sets;
  // Finds at least the three sets that RenderAll added for the main window's pictures. The checks
  // for an empty list guard the uses of front() below.
  ListBackupSets(*project, &sets);
  if (!sets.empty()) {
    // The first set gets an icon, a note and device details because the properties pictures below
    // are taken of this very set and would otherwise have little to show.
    SetComment comment;
    comment.icon = 2;
    comment.note = u"Before the trip";
    comment.os_major = 5;
    comment.os_minor = 2;
    comment.oem_info = u"Talvo T1";
    SaveSetComment(sets.front().path, comment);
    // Pins the second of three or more sets, so that the lists show a pinned set among others.
    if (sets.size() > 2) PinSet(sets[1].path, true, nullptr);
  }
  const std::pair<SetsMode, const char*> kModes[] = {
      {SetsMode::kBrowse, "sets-browse"}, {SetsMode::kSimpleRestore, "sets-simple-restore"},
      {SetsMode::kAdvancedRestore, "sets-restore"}};
  for (const auto& [mode, name] : kModes) {
    BackupSetsPage page(project, mode, nullptr, &frame);
    page.Load();
    SavePage(r, name, frame, &page);
    // No menu picture is taken for the simple restore; the two other modes go on.
    if (mode == SetsMode::kSimpleRestore) continue;
    // SavePage has already hidden and destroyed its own window, so the same page gets a second one
    // that stays open for the menu pictures.
    PageWindow window(&page, &frame);
    Open(window);
    SaveKeyMenu(r, QStringLiteral("%1-menu").arg(name), window);
    if (mode == SetsMode::kBrowse) {
      SavePopup(r, "sets-popup", &window, [&] {
        QTreeWidget* list = page.list();
        const QRect row = list->visualItemRect(list->topLevelItem(0));
        // Sent by hand in place of a tap and hold on the first row. The slot behind the signal
        // runs the menu modally, which is why this goes through SavePopup.
        emit list->customContextMenuRequested(row.center());
      });
    }
    window.hide();
  }
  {
    // With no project given, the page lists the sets of all projects.
    BackupSetsPage all(nullptr, SetsMode::kBrowse, nullptr, &frame);
    all.Load();
    SavePage(r, "sets-all-projects", frame, &all);
  }
  if (!sets.empty()) {
    DeletingWindow deleting(sets.front().path, QStringLiteral("Alex Morgan 26-03-07 08-30"), &frame);
    PageWindow window(&deleting, &frame);
    // Without its start, which would delete the set.
    window.show();
    // The bar is moved by hand, since nothing is being deleted that would move it.
    deleting.bar()->SetPos(40);
    r.Save("deleting", &window);
    window.hide();
  }
  SaveMessage(r, "message-no-sets", frame, Res().Message("no_sets_found"), Res().Text("caption.warning"),
              kMbOk | kMbIconExclamation);
  SaveMessage(r, "message-no-set-selected", frame, Res().Message("no_set_selected"), Res().Text("caption.warning"),
              kMbOk | kMbIconExclamation);
  SaveMessage(r, "message-delete-pinned", frame, Res().Message("delete_pinned"), Res().Text("caption.delete"),
              kMbYesNo | kMbIconExclamation);
  if (!sets.empty()) {
    SetPropertiesPage properties(sets.front().path, Qt::Unchecked, nullptr, &frame);
    SavePage(r, "set-properties", frame, &properties);
    {
      PageWindow window(&properties, &frame);
      Open(window);
      SaveKeyMenu(r, "set-properties-menu", window);
      window.hide();
    }
    SetPropertiesPage several(sets.front().path, Qt::PartiallyChecked, nullptr, &frame);
    SavePage(r, "set-properties-several", frame, &several);
    RestoreChoicePage choice(sets.front().path, 1520, &frame);
    SavePage(r, "restore-choice", frame, &choice);
  }
  // One list serves the reports, the differences and the summaries below. The windows are given a
  // pointer to it, so it has to outlive them, and a tick changed through one window would show in
  // the next.
  ItemList items;
  FillReportItems(&items);
  {
    ReportWindow verify(&items, ReportKind::kVerify, kReportMenuVerify, 7, 754000000ULL, u"", nullptr, &frame);
    SavePage(r, "report-verify", frame, &verify);
    PageWindow window(&verify, &frame);
    Open(window);
    SaveKeyMenu(r, "report-verify-menu", window);
    window.hide();
  }
  {
    ReportWindow restore(&items, ReportKind::kRestore, kReportMenuReset, 7, 1234000000ULL, u"", nullptr, &frame);
    SavePage(r, "report-restore-reset", frame, &restore);
    ReportWindow integrity(&items, ReportKind::kIntegrity, kReportMenuDoneOnly, 7, 34000000ULL, u"", nullptr, &frame);
    SavePage(r, "report-integrity", frame, &integrity);
    ReportWindow compare(&items, ReportKind::kCompareSets, kReportMenuDoneOnly, 7, 34000000ULL, u"", nullptr, &frame);
    SavePage(r, "report-compare-sets", frame, &compare);
    ReportWindow backup(&items, ReportKind::kBackup, kReportMenuVerify, 7, 754000000ULL, u"", nullptr, &frame);
    SavePage(r, "report-backup", frame, &backup);
  }
  {
    TextPromptPage export_prompt(Res().Dialog(270, "export"), Res().Dialog(270, "export_prompt"), 260, false, &frame);
    export_prompt.edit()->setText(QStringLiteral("\\Storage Card\\Report.txt"));
    SavePage(r, "export-prompt", frame, &export_prompt);
    InputPanel::Instance().Lower();
  }
  for (const auto& [verdict, name] : {std::pair{VerifyVerdict::kNoDifference, "message-verify-no-difference"},
                                      std::pair{VerifyVerdict::kNearlyIdentical, "message-verify-nearly-identical"},
                                      std::pair{VerifyVerdict::kDifferences, "message-verify-differences"}}) {
    const ReportMessage message = VerdictMessage(verdict);
    // Translates the verdict's icon into the message box's style bits; anything but stop and
    // exclamation becomes the information icon.
    const uint32_t icon = message.icon == ReportIcon::kStop          ? kMbIconStop
                          : message.icon == ReportIcon::kExclamation ? kMbIconExclamation
                                                                     : kMbIconInformation;
    // The length is passed along because the text comes with its own size, and without a length
    // fromUtf16 would read on to the next null character.
    SaveMessage(r, name, frame, QString::fromUtf16(message.text.data(), static_cast<qsizetype>(message.text.size())),
                QString::fromUtf16(message.caption.data(), static_cast<qsizetype>(message.caption.size())), kMbOk | icon);
  }
  SaveMessage(r, "message-nothing-selected", frame, Res().Message("nothing_selected"), Res().Text("caption.warning"),
              kMbOk | kMbIconExclamation);
  SaveMessage(r, "message-reset-now", frame, Res().Message("reset_now"), Res().Text("caption.reset"),
              kMbOk | kMbIconInformation);
  SaveMessage(r, "message-exported", frame, Res().Message("exported").arg(QStringLiteral("\\Storage Card\\Report.txt")),
              QString(), kMbOk);
  for (const bool restore_side : {false, true}) {
    const QString side = restore_side ? QStringLiteral("restore-side") : QStringLiteral("backup-side");
    DifferencesView view(&items, u"", restore_side, &frame);
    SavePage(r, "differences-" + side, frame, &view);
    PageWindow window(&view, &frame);
    Open(window);
    SaveKeyMenu(r, "differences-" + side + "-menu", window);
    // The submenus and the other ways of comparing are pictured for the backup side only.
    if (restore_side) continue;
    // Submenus are looked up by the label that the loaded resources give, so the same call works
    // with the German texts. If the label did not match, the picture would show only the key's
    // menu.
    SaveKeyMenu(r, "differences-compare-menu", window, Res().Menu(212, "compare"));
    SaveKeyMenu(r, "differences-select-menu", window, Res().Menu(212, "select"));
    // Changed on the open window and saved with Save itself: SavePage would run the page's start
    // again.
    view.SetCompareBy(DifferencesView::CompareBy::kContent);
    r.Save("differences-by-content", &window);
    view.SetCompareBy(DifferencesView::CompareBy::kBoth);
    r.Save("differences-by-both", &window);
    window.hide();
  }
  if (!sets.empty()) {
    // A folder that is not there: the window's own deletion must not take the sample set.
    DeletingWindow deleting(u"\\My Documents\\Screenshot of a deletion\\", QString::fromStdU16String(sets.front().name),
                            &frame);
    deleting.bar()->SetPos(40);
    InputPanel::Instance().Lower();
    // SavePage runs the window's start, unlike the first deleting picture, so the path above must
    // never be that of a real set.
    SavePage(r, "deleting-set", frame, &deleting);
  }
  {
    SaveFilePage save(Res().Dialog(270, "export"), QStringLiteral("Text Files"), QStringLiteral("txt"),
                      CardCount() > 0 ? CardRoot(0) : u"\\My Documents\\", QStringLiteral("Report.txt"), &frame);
    SavePage(r, "export-save-file", frame, &save);
    InputPanel::Instance().Lower();
  }
  {
    TextPromptPage filter(Res().Dialog(262, "title"), Res().Dialog(262, "hint"), 260, false, &frame);
    filter.edit()->setText(QStringLiteral("*.txt"));
    SavePage(r, "select-by-filter", frame, &filter);
    InputPanel::Instance().Lower();
  }
  SaveMessage(r, "message-location-details", frame,
              Res().Message("location_details")
                  .arg(QStringLiteral("\\My Documents\\Notes\\plan.txt"), QStringLiteral("1.21 KB"),
                       QStringLiteral("\\Storage Card\\TalvoBackup\\Default\\Alex Morgan 26-03-07 09-05\\Files1.zip")),
              Res().Text("caption.location"), kMbOk | kMbIconInformation);
  {
    RegistryDiff diff;
    RegistryDiffSection& user = diff.Section(platform::RegRoot::kCurrentUser);
    user.status = 0;
    // Value entries carry only the value's name, so the key they belong to is told by the heading
    // pushed before them. The order of these calls matters.
    user.entries.push_back({DiffKind::kKeyHeading, u"\\ControlPanel\\Owner", u"", false});
    user.entries.push_back({DiffKind::kValueModified, u"Owner", u"Alex Morgan", true});
    user.entries.push_back({DiffKind::kKeyAdded, u"\\Software\\Notes Plus", u"", false});
    RegistryDiffSection& machine = diff.Section(platform::RegRoot::kLocalMachine);
    machine.status = 0;
    machine.entries.push_back({DiffKind::kKeyHeading, u"\\Software\\Talvo\\Backup", u"", false});
    machine.entries.push_back({DiffKind::kValueAdded, u"FirstRun", u"", false});
    machine.entries.push_back({DiffKind::kValueDeleted, u"LangID", u"", false});
    HtmlWindow registry(Res().Dialog(264, "registry"), QString::fromStdU16String(RegistryDiffHtml(diff)), kCommandDone,
                        Res().Text("softkey.done"), 3, Res().Dialog(270, "export"), &frame);
    SavePage(r, "registry-differences", frame, &registry);
  }
  {
    HtmlWindow summary(Res().Dialog(264, "summary"), QString::fromStdU16String(BackupSummary(items, 754000000ULL, true)),
                       kCommandDone, Res().Text("softkey.done"), 3, Res().Dialog(264, "details"), &frame);
    SavePage(r, "backup-summary", frame, &summary);
    // The same summary text with another left command: 32823 and its menu label take the place of
    // Done.
    HtmlWindow reset(Res().Dialog(264, "summary"), QString::fromStdU16String(BackupSummary(items, 754000000ULL, true)),
                     32823, Res().Menu(205, 32823), 3, Res().Dialog(264, "details"), &frame);
    SavePage(r, "backup-summary-reset", frame, &reset);
  }
}

// The options, the FTP settings and the FTP sets.
void SaveOptionsWindows(Renderer& r, MainFrame& frame) {
  // One name per page of the options sheet, in its order, as with the setup pages.
  static const char* const kPages[] = {"behavior", "scheduler", "pin", "log"};
  std::unique_ptr<PropertySheet> options = MakeOptionsSheet(nullptr, &frame);
  for (size_t i = 0; i < options->page_count(); ++i) {
    // One sheet is used for all pages. Its start runs again for every picture, so the page is
    // chosen afterwards, in the preparation.
    SavePage(r, QStringLiteral("options-%1").arg(kPages[i]), frame, options.get(), [&](PageWindow&) {
      options->SetCurrentPage(i);
    });
  }
  {
    // A fixed piece of log in place of the real one, which would differ from run to run.
    const std::string trace = "26-03-07 09:00:01 Starting TalvoBackup\r\n26-03-07 09:00:02 AutoBackup...\r\n"
                              "26-03-07 09:00:02 2 projects found\r\n26-03-07 09:00:03 Default ScheduledNow\r\n"
                              "26-03-07 09:01:15 Refreshing running app\r\n";
    HtmlWindow viewer(Res().Dialog(19, "title"), LogSetupPage::LogHtml(trace), kCommandOk, Res().Text("softkey.ok"), 3,
                      Res().Text("softkey.clear"), &frame);
    SavePage(r, "options-log-view", frame, &viewer);
  }
  SaveMessage(r, "message-log-delete", frame, Res().Message("delete_really"), QString(), kMbYesNo | kMbIconQuestion);
  SaveMessage(r, "message-log-empty", frame, Res().Message("log_empty"), QString(), kMbOk | kMbIconStop);
  FtpSetupSheet ftp(nullptr, &frame);
  ftp.host()->setText(QStringLiteral("ftp.example.org"));
  ftp.login()->setText(QStringLiteral("alex"));
  ftp.password()->setText(QStringLiteral("secret"));
  SavePage(r, "ftp-setup-general", frame, &ftp);
  SavePage(r, "ftp-setup-advanced", frame, &ftp, [&](PageWindow&) { ftp.SetCurrentPage(1); });
  SavePage(r, "ftp-setup-input-panel", frame, &ftp, [&](PageWindow&) {
    ftp.SetCurrentPage(0);
    ftp.host()->setFocus();
    Settle();
  });
  InputPanel::Instance().Lower();
  SavePage(r, "ftp-setup-tested", frame, &ftp, [&](PageWindow&) {
    ftp.SetCurrentPage(0);
    // Filled in as text, so that the picture does not depend on a server being reached. It is done
    // after the sheet's start.
    ftp.test_status()->setText(QStringLiteral("PlaintextLoginOk"));
  });
  SaveMessage(r, "message-ftp-error", frame, QString::fromUtf16(kFtpSetupMissingText),
              QString::fromUtf16(kFtpSetupErrorCaption), kMbOk | kMbIconStop);
  std::vector<MirrorSetRow> rows;
  // Two days, one day and 35 minutes before kNow: 5 March 09:05, 6 March 09:05 and 7 March 08:30.
  // The set names are made from the same times, so name and time column agree.
  const FileTime times[] = {kNow - 2 * 1440 * kMinute, kNow - 1440 * kMinute, kNow - 35 * kMinute};
  for (int i = 0; i < 3; ++i) {
    MirrorSetRow row;
    row.name = SetFolderName(u"Alex Morgan", times[i]);
    row.time = times[i];
    // One row for each case: 0 on the server only, 1 on both sides, 2 on the device only. The menu
    // pictures and the Collector part below choose their rows by these numbers.
    row.presence = i == 0 ? kMirrorRemote : i == 1 ? (kMirrorLocal | kMirrorRemote) : kMirrorLocal;
    row.remote_result = i == 0 ? 5 : 0;
    // Gives 1,800,000, 2,050,000 and 2,300,000 bytes, so the rows can be told apart by size.
    row.bytes = 1800000 + i * 250000;
    row.project_folder = Projects().current()->folder;
    row.local_set = row.project_folder + row.name + u"\\";
    rows.push_back(row);
  }
  // Row 2, the newest and listed first, is on the device only; row 0, listed last, on the
  // server only (its upload failed).
  FtpSetsPage sets(rows, {Projects().current()}, u"", nullptr, &frame);
  SavePage(r, "ftp-sets", frame, &sets, [&](PageWindow&) { sets.Select(2); });
  {
    PageWindow window(&sets, &frame);
    Open(window);
    // Open has run the page's start again, so the row is selected anew after it.
    sets.Select(2);
    SaveKeyMenu(r, "ftp-sets-menu", window);
    SaveKeyMenu(r, "ftp-sets-update-menu", window, Res().Menu(276, "update"));
    SavePopup(r, "ftp-sets-popup", &window, [&] {
      QTreeWidget* list = sets.list();
      // The first row shown is rows[2], because the list puts the newest set on top.
      emit list->customContextMenuRequested(list->visualItemRect(list->topLevelItem(0)).center());
    });
    // The same menu again, now for a set that only the server has.
    sets.Select(0);
    SaveKeyMenu(r, "ftp-sets-menu-remote", window);
    window.hide();
  }
  {
    // The view's questions and warnings as its commands ask them, each answered "No".
    class Collector : public Prompter {
     public:
      struct Asked {
        QString text, caption;
        uint32_t style;
      };
      // Kept in the order of asking; the picture names below are matched to it by position.
      std::vector<Asked> asked;
      int ShowMessage(std::u16string_view text, std::u16string_view caption, uint32_t style) override {
        // The text is copied, because a view need not be valid after the call returns.
        asked.push_back({QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())),
                         QString::fromUtf16(caption.data(), static_cast<qsizetype>(caption.size())), style});
        // "No" keeps the delete commands from going ahead and lets the run continue without anyone
        // at the screen.
        return kIdNo;
      }
      bool AskText(std::u16string_view, std::u16string_view, size_t, bool, std::u16string*) override { return false; }
      bool Choose(std::u16string_view, std::u16string_view, const std::vector<std::u16string>&, size_t*) override {
        return false;
      }
    } collector;
    // Changed on a copy, so that `rows` keeps the state used for the pictures above.
    std::vector<MirrorSetRow> asking = rows;
    asking[2].local_result = 5;  // the newest, on the device only, failed
    FtpSetsPage ask(asking, {Projects().current()}, u"", &collector, &frame);
    // The seven commands down to 32875 match the seven names below one to one, which holds as long
    // as each command asks exactly once. The first must come before any Select, since it is there
    // for the message about no set being selected. A command added, removed or moved here needs
    // the same change in `names`.
    ask.SendCommand(32873);  // nothing selected
    ask.Select(2);
    ask.SendCommand(32874);  // on the device only
    ask.SendCommand(32845);
    ask.SendCommand(32873);
    ask.SendCommand(30000);  // into the server's unfinished set
    // From here on the set that is on the server only, whose upload has a failure result.
    ask.Select(0);
    ask.SendCommand(32874);
    ask.SendCommand(32875);
    const char* const names[] = {"message-ftp-no-set",          "message-ftp-set-missing",
                                 "message-ftp-delete-card",     "message-ftp-local-invalid",
                                 "message-ftp-cannot-sync",     "message-ftp-remote-invalid",
                                 "message-ftp-delete-ftp"};
    // Stops at the shorter of the two lists, so neither is read past its end.
    for (size_t i = 0; i < collector.asked.size() && i < std::size(names); ++i) {
      SaveMessage(r, names[i], frame, collector.asked[i].text, collector.asked[i].caption, collector.asked[i].style);
    }
    SaveMessage(r, "message-ftp-transfer-failed", frame,
                QString::fromStdU16String(std::u16string(kMirrorTransferFailed) + u"\n" + ErrorText(0x200001FA)),
                QStringLiteral("Error"), kMbOk | kMbIconStop);
  }
  SaveMessage(r, "message-no-ftp-server", frame, Res().Message("no_ftp_server"), QString(), kMbYesNo | kMbIconQuestion);
  SaveMessage(r, "message-ftp-log-empty", frame, Res().Message("ftp_log_empty"), QString(), kMbOk | kMbIconInformation);
  {
    // The angle brackets in the welcome line let the picture show how FtpLogHtml treats characters
    // that mean something in HTML.
    const std::string_view log =
        "09:05:01 Connecting to ftp.example.org:21\r\n220 Welcome <FTP>\r\nUSER alex\r\n331 Password required\r\n"
        "PASS ****\r\n230 Logged in\r\nTYPE I\r\n200 Type set to I\r\nSTOR Alex Morgan 26-03-07 09-05.zip\r\n"
        "226 Transfer complete\r\nQUIT\r\n221 Goodbye\r\n";
    const QString html = QString::fromStdU16String(FtpLogHtml(log));
    HtmlWindow done(Res().Text("ftp_log.title"), html, kCommandOk, Res().Text("softkey.done"), 0, QString(), &frame);
    SavePage(r, "ftp-log", frame, &done);
    // The same log with a second key for clearing it, where the window above has only Done.
    HtmlWindow clear(Res().Text("ftp_log.title"), html, kCommandOk, Res().Text("softkey.ok"), 3,
                     Res().Text("softkey.clear"), &frame);
    SavePage(r, "ftp-log-clear", frame, &clear);
  }
}

// Loads the module from the folder of this program and makes it the source of all texts. It
// returns false, with the texts left as they were, when the file is not there or does not pass the
// check. After a success the caller has to call Res().FreeModule().
bool UseGermanModule() {
  QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/Lang/Backup.0407.mui"));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  LanguageModule module;
  module.built_in = false;
  // 0x0407 is the Windows language identifier for German, the same number as in the file's name.
  module.language = 0x0407;
  module.bytes.assign(bytes.begin(), bytes.end());
  // Checked before use, so that a damaged file never becomes the source of the texts; 0 means it
  // passed.
  if (CheckResourceFile(module.bytes) != 0) return false;
  Res().UseModule(module);
  return true;
}

// Puts the help file where the help viewer can find it on the sample device. A missing file is
// passed over in silence, as the other pictures do not need it. WriteWholeFile is given only a
// device path, so the device has to be the current one before this is called.
void WriteHelpFile(platform::Device& device) {
  QFile help(QCoreApplication::applicationDirPath() + QStringLiteral("/TBackup.htm"));
  if (!help.open(QIODevice::ReadOnly)) return;
  const QByteArray html = help.readAll();
  (void)device;
  WriteWholeFile(u"\\Windows\\TBackup.htm", html.constData(), static_cast<size_t>(html.size()));
}

// Does a whole run for one screen size, from setting up the device to removing it, and returns the
// number of pictures. 0 (no German texts) and 1 (no device) report a failure; a full run takes far
// more than one picture, so main can tell them apart.
int RenderAll(const QString& folder, QSize size, bool german, QStringList* problems) {
  // Comes before any window is made, because windows take their texts from the resources as they
  // are built.
  if (german && !UseGermanModule()) {
    std::fprintf(stderr, "talvo-screenshots: cannot load the German texts (Lang/Backup.0407.mui)\n");
    return 0;
  }
  SetScreenSize(size);
  // This function runs once per size in the same process, so the controls registered by the run
  // before are removed first.
  UnregisterCustomControls();
  RegisterCustomControls();
  // The process number keeps two programs running at once apart, the width the two sizes of one
  // run, as in talvo-screenshots-4711-240. What an ended process of the same number left behind is
  // removed next.
  const std::string root = QDir::tempPath().toStdString() + "/talvo-screenshots-" + std::to_string(getpid()) + "-" +
                           std::to_string(size.width());
  QDir(QString::fromStdString(root)).removeRecursively();
  std::unique_ptr<platform::Device> device;
  if (sample::CreateSampleDevice(root, &device) != 0) {
    std::fprintf(stderr, "talvo-screenshots: cannot create a device in %s\n", root.c_str());
    return 1;
  }
  device->SetClock(std::make_unique<platform::ManualClock>(kNow, 3600000));
  // Everything below that reads or writes device paths goes to the current device, so the options,
  // the cards and the projects are loaded only after this. The pointer is not owned there;
  // `device` must live until it is taken back at the end.
  platform::SetCurrentDevice(device.get());
  WriteHelpFile(*device);
  LoadOptions(&GlobalOptions());
  RefreshCardList();
  // The list is global and still belongs to the previous run's device until it is emptied and read
  // anew.
  Projects() = ProjectList();
  Projects().GetProjectList();
  Renderer r(folder, size, german ? QStringLiteral("-de") : QString());
  {
    StartRequest request;
    request.scheduledTime = ~FileTime{0};
    MainFrame frame(request);
    frame.Create();
    Settle();
    // Has to be taken before the first AddSet. The states below build on each other, so pictures
    // cannot be reordered freely.
    r.Save("main-basic-never", &frame);
    r.Save("main-basic-menu", &frame, {OpenMenu(frame, SoftKeyBar::kRight)});
    {
      // The key's menu is drawn below its submenu in the picture, so both are needed; OpenMenu
      // returns only the submenu.
      QMenu* menu = frame.soft_keys()->menu(SoftKeyBar::kRight);
      QMenu* help = OpenMenu(frame, SoftKeyBar::kRight, Res().Menu(200, "help"));
      r.Save("main-basic-help-menu", &frame, {menu, help});
    }
    CloseMenus(frame);

    // The three sets are made at 08:30, 08:45 and 09:00. Each is newer than the one before and so
    // decides what the main window says after its Refresh: valid, then cancelled, then failed.
    AddSet(kNow - 35 * kMinute, 0);
    frame.Refresh();
    r.Save("main-basic-valid", &frame);
    SaveMessage(r, "message-valid-set", frame, QString::fromStdU16String(SetStatusText(0)),
                QString::fromStdU16String(std::u16string(kSetStatusCaption)), kMbOk | kMbIconInformation);
    AddSet(kNow - 20 * kMinute, err::kAborted);
    frame.Refresh();
    r.Save("main-basic-cancelled", &frame);
    AddSet(kNow - 5 * kMinute, err::kDiskFull);
    frame.Refresh();
    r.Save("main-basic-failed", &frame);
    {
      // The next run of a schedule, and the scheduler switched off.
      ProjectRecord& record = Projects().current()->record;
      // The schedule is put into the project in memory and taken out again with this copy, so
      // later pictures show the project as it was. The reference `record` points into the project
      // list and must not be used once the list is read again.
      const ProjectRecord saved = record;
      record.flags |= 0x1000;
      record.schedule_days = 0x7F;
      record.schedule_seconds = 2 * 3600;
      record.schedule_kind = 2;
      record.window_from = 8 * 60;
      record.window_to = 20 * 60;
      frame.Refresh();
      r.Save("main-basic-scheduled", &frame);
      // A global option, put back right after the picture for the same reason.
      const uint32_t allow = GlobalOptions().AllowSchedule;
      GlobalOptions().AllowSchedule = 0;
      frame.Refresh();
      r.Save("main-basic-scheduler-off", &frame);
      GlobalOptions().AllowSchedule = allow;
      record = saved;
      frame.Refresh();
    }
    SaveMessage(r, "message-set-error", frame, QString::fromStdU16String(SetStatusText(err::kDiskFull)),
                QString::fromStdU16String(std::u16string(kSetStatusCaption)), kMbOk | kMbIconStop);

    AddProject(u"Photos");
    AddProject(u"Messages");
    // AddProject only wrote to the card; this makes the two projects known, so that they appear in
    // the project menu.
    Projects().GetProjectList();
    frame.OnCommand(32808);  // Advanced Mode
    r.Save("main-advanced", &frame);
    {
      QMenu* projects = OpenMenu(frame, SoftKeyBar::kLeft);
      r.Save("main-advanced-project-menu", &frame, {projects});
      CloseMenus(frame);
      // Fetched once and drawn in both pictures below, which relies on the key keeping the same
      // menu object when it is closed and opened again.
      QMenu* menu = frame.soft_keys()->menu(SoftKeyBar::kRight);
      QMenu* backup = OpenMenu(frame, SoftKeyBar::kRight, Res().Menu(207, "backup"));
      r.Save("main-advanced-backup-menu", &frame, {menu, backup});
      CloseMenus(frame);
      QMenu* ftp = OpenMenu(frame, SoftKeyBar::kRight, Res().Menu(207, "ftp"));
      r.Save("main-advanced-ftp-menu", &frame, {menu, ftp});
      CloseMenus(frame);
    }
    SaveMessage(r, "message-delete-project", frame, Res().Message("delete_project"), Res().Text("caption.delete"),
                kMbYesNo | kMbIconQuestion);
    SaveMessage(r, "message-no-backup", frame, Res().Message("no_backup"), QString(), kMbOk | kMbIconInformation);
    SaveMessage(r, "message-crash", frame, QStringLiteral("Access violation"), Res().Message("crash"),
                kMbOk | kMbIconStop);

    {
      // Declared before the window, which holds a pointer to it.
      OperationDriver driver(Projects().current());
      ProgressWindow progress(&driver, kProgressNoPhaseBar, true, &frame);
      // The texts and the bar are set by hand after the window's start, so the picture shows an
      // operation in the middle of its work.
      SavePage(r, "progress-backup", frame, &progress, [&](PageWindow&) {
        progress.ShowText(kProgressProjectName, u"Default");
        progress.ShowText(kProgressSetName, u"Alex Morgan 26-03-07 09-05");
        progress.ShowText(kProgressPhaseText, u"Small files");
        progress.overall_bar()->SetPos(42);
      });
      // Changes the window over to showing a phase bar; the next picture moves that bar.
      progress.OnProgressModeMessage(1);
      SavePage(r, "progress-with-phase", frame, &progress, [&](PageWindow&) {
        progress.ShowText(kProgressPhaseText, u"Analyzing...Files");
        progress.phase_bar()->SetPos(150);
      });
    }
    {
      CountdownWindow countdown(&frame);
      PageWindow window(&countdown, &frame);
      // Without its start, which would count the seconds down on a clock of its own.
      window.show();
      // One step made by hand takes the place of the clock.
      countdown.Tick();
      r.Save("countdown", &window);
      window.hide();
    }
    SaveMessage(r, "message-reset", frame, Res().Message("reset"), Res().Text("caption.reset"), kMbYesNo | kMbIconQuestion);
    {
      ChoicePage choice(QStringLiteral("Encryption"), QStringLiteral("Encryption"),
                        {QStringLiteral("Default zip (fast)"), QStringLiteral("Safe AES (slow)")}, 1, &frame);
      SavePage(r, "choice", frame, &choice);
    }
    {
      MemoryInfoPage memory(&frame);
      SavePage(r, "memory-info", frame, &memory);
    }
    {
      WelcomePage welcome(&frame);
      SavePage(r, "welcome", frame, &welcome);
    }
    {
      TextPromptPage rename(Res().Dialog(263, "title"), Res().Dialog(263, "title"), 22, false, &frame);
      rename.edit()->setText(QStringLiteral("Photos"));
      SavePage(r, "rename-project", frame, &rename);
      SavePage(r, "rename-input-panel", frame, &rename, [&](PageWindow&) {
        rename.edit()->setFocus();
        Settle();
      });
      InputPanel::Instance().Lower();
      // Gives two pictures: the one with the menu open is saved in here, and SavePage then saves
      // the page with the text still selected and the menu closed.
      SavePage(r, "edit-context-menu", frame, &rename, [&](PageWindow& window) {
        rename.edit()->selectAll();
        std::unique_ptr<QMenu> menu = BuildEditContextMenu(rename.edit());
        // A third of the way along the field and just below it, so that the menu does not hide the
        // selected text.
        menu->popup(rename.edit()->mapToGlobal(QPoint(rename.edit()->width() / 3, rename.edit()->height())));
        Settle();
        r.Save("edit-context-menu-open", &window, {menu.get()});
        menu->close();
      });
      InputPanel::Instance().Lower();
    }
    {
      AppendLog(*Projects().current(),
                u"<b>7.3.26 02:00:00</b><br>Backup completed<br>Files: 1520, Errors: 0<hr>"
                u"<b>6.3.26 02:00:00</b><br><font color=\"red\">Disk full</font><hr>");
      // Read back from the project rather than passed on directly, so the picture shows the log as
      // it is stored.
      std::u16string log;
      (void)ReadOperationLog(*Projects().current(), &log);
      HtmlWindow window(Res().Text("project_log.title"), QString::fromStdU16String(log), kCommandOk,
                        Res().Text("softkey.ok"), 3, Res().Text("softkey.clear"), &frame);
      SavePage(r, "project-log", frame, &window);
    }
    {
      OpenHelp(QStringLiteral("QuickTour"), &frame);
      Settle();
      // Null when no viewer was opened; the picture is then left out.
      if (HelpViewer* viewer = HelpViewer::Current()) {
        r.Save("help-quick-tour", viewer->window());
        viewer->Close();
      }
      Settle();
    }
    SaveSetupWindows(r, frame);
    // Relies on the sets added above.
    SaveSetsWindows(r, frame);
    SaveOptionsWindows(r, frame);
    // The English run ends with two pictures in German, if the module is there; in a German run
    // everything is German already. It comes last because UseModule changes the texts for the
    // whole program, and it needs a new frame, since the existing one was built with English
    // texts.
    if (!german && UseGermanModule()) {
      StartRequest german_request;
      german_request.scheduledTime = ~FileTime{0};
      MainFrame german_frame(german_request);
      german_frame.Create();
      Settle();
      r.Save("main-advanced-german", &german_frame);
      // The way back to basic mode, the opposite of 32808 above.
      german_frame.OnCommand(32824);
      r.Save("main-basic-german", &german_frame);
      german_frame.close();
      // Returns to the built-in texts, with which the next screen size has to start.
      Res().FreeModule();
    }
    frame.close();
  }
  // Lets the events left over from the closed windows run while the device is still there. The
  // rest is undone in reverse: the projects go first, then the current device is cleared before it
  // is destroyed, and its folder is removed last.
  Settle();
  Projects() = ProjectList();
  platform::SetCurrentDevice(nullptr);
  device.reset();
  QDir(QString::fromStdString(root)).removeRecursively();
  if (german) Res().FreeModule();
  *problems += r.problems();
  return r.count();
}

}  // namespace

// The offscreen platform's notes about what it cannot do (raise, keyboard grabs).
void QuietPlatformNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // Only messages starting with these words are dropped; the others go to stderr.
  if (message.startsWith(QStringLiteral("This plugin does not support"))) return;
  std::fprintf(stderr, "%s\n", qPrintable(message));
  // The message is written first, so the reason is known when the program ends.
  if (type == QtFatalMsg) std::abort();
}

int main(int argc, char** argv) {
  // Installed before the QApplication, so that notes made while the platform starts pass through
  // it too.
  qInstallMessageHandler(&QuietPlatformNotes);
  bool check = false;
  bool german = false;
  // Leaves out the last argument, which is the folder. With "--check --german out", argc is 4: the
  // loop reads arguments 1 and 2, and "out" is argument 3.
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--check") {
      check = true;
    } else if (flag == "--german") {
      german = true;
    } else {
      // An unknown flag ends the loop and leads into the usage message below, with exit code 2.
      argc = 0;
    }
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: talvo-screenshots [--check] [--german] OUTPUT_FOLDER\n");
    return 2;
  }
  // Has to come before the QApplication, which chooses its platform when it is built. With
  // "offscreen" no display is needed; a value already set by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Read after the QApplication is built, since that takes Qt's own options out of argv and lowers
  // argc to match.
  const QString folder = QString::fromLocal8Bit(argv[argc - 1]);
  // Makes missing parent folders too; a folder that already exists is fine.
  QDir().mkpath(folder);
  int total = 0;
  QStringList problems;
  for (const QSize size : {QSize(240, 320), QSize(480, 640)}) {
    const int n = RenderAll(folder, size, german, &problems);
    // 0 and 1 are the failures described at RenderAll, which has already written the reason to
    // stderr.
    if (n <= 1) return 1;
    total += n;
  }
  std::printf("talvo-screenshots: %d pictures in %s\n", total, qPrintable(folder));
  // Without --check the findings are dropped and do not affect the exit code.
  if (!check) return 0;
  for (const QString& problem : problems) std::printf("%s\n", qPrintable(problem));
  if (!problems.isEmpty()) {
    std::printf("talvo-screenshots: %lld things do not read well\n", static_cast<long long>(problems.size()));
  }
  // The exit code lets a script fail on layout problems: 0 for none, 1 for at least one.
  return problems.isEmpty() ? 0 : 1;
}
