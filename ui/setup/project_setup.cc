/*
 * Runs the modal sheets that set up a project or its schedule, and the page that asks what kind of
 * project to create. The project, a working copy and the prompter travel in a SetupContext on the
 * caller's stack, which the sheet and its pages share by pointer, so it has to outlive them. Pages
 * store into the copy; on "Done" SetupSheet saves the result to disk and only then changes the
 * caller's project. The chooser works apart from this and yields an index into
 * kPredefinedProjects.
 */
#include "ui/setup/project_setup.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cstring>

#include "core/error_text.h"
#include "platform/device.h"
#include "project/folder_tree.h"
#include "project/project_file.h"
#include "ui/controls/icon_button.h"
#include "ui/framework/property_sheet.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"
#include "ui/framework/shell_start.h"
#include "ui/setup/setup_pages.h"

namespace talvo::ui {
namespace {

// A sheet over a copy of the project: "Done" starts the copy from the project again, lets
// every page store into it, and writes it back when all accepted and something is new.
class SetupSheet : public PropertySheet {
 public:
  SetupSheet(int title_string, SetupContext* context, QWidget* owner) : PropertySheet(title_string, owner), context_(context) {
    // Lets a page close the whole sheet, as GeneralPage does when a card is removed.
    context_->sheet = this;
  }

  // Returns true even when a page refuses or saving fails: the command has been handled, and the
  // sheet stays open because EndDialog was not reached.
  bool OnCommand(uint32_t id) override {
    if (id != kCommandDone && id != kCommandOk) return PropertySheet::OnCommand(id);
    Project& copy = context_->copy;
    // Drops what an earlier, refused "Done" left in the copy, so the pages store onto the
    // project's own values. A new project keeps the folder it was given then.
    copy.record = context_->project->record;
    if (!context_->new_project) copy.folder = context_->project->folder;
    if (!StoreAll()) return true;
    // Compares the record's raw bytes, so a new field in it is covered without a change here.
    const bool differs = std::memcmp(&copy.record, &context_->project->record, sizeof copy.record) != 0 ||
                         copy.folder != context_->project->folder;
    // A new or predefined project is written even if its record equals the one it started from.
    if (context_->new_project || context_->preset.predefined() || differs) {
      // Saving goes through a separate object, so a failed save leaves the caller's project
      // untouched and the user can try again.
      Project saved = *context_->project;
      saved.record = copy.record;
      saved.folder = copy.folder;
      if (const ErrorCode e = SaveProject(saved); e != err::kOk) {
        ShowError(context_->prompter, u"", u"", e);
        return true;
      }
      context_->project->record = copy.record;
      context_->project->folder = copy.folder;
      context_->project->defaults_applied = false;
    }
    EndDialog(kResultOk);
    return true;
  }

 private:
  SetupContext* context_;
};

// The chooser's buttons send their index in kPredefinedProjects from this identifier on.
constexpr uint32_t kChoiceBase = 1040;
// Has to lie outside the choices' range, which OnCommand tests first. Five choices take 1040 to
// 1044.
constexpr uint32_t kChooserHelp = 1050;

class ChooserPage : public DialogPage {
 public:
  explicit ChooserPage(QWidget* owner) : DialogPage(266, owner) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Px(8), Px(6), Px(8), Px(6));
    layout->setSpacing(Px(4));
    auto* top = new QHBoxLayout;
    auto* title = new QLabel(Res().Dialog(266, "select"), this);
    auto* help = new TIconBtnCtrl(static_cast<int>(kChooserHelp), QString(), this);
    help->SetImage(Res().Image(SmallIconsNarrowerThan32() ? 155 : 154));
    help->setFixedSize(Px(24), Px(24));
    connect(help, &QAbstractButton::clicked, this, [this] { SendCommand(kChooserHelp); });
    top->addWidget(title, 1);
    top->addWidget(help);
    layout->addLayout(top);
    AttachTitle(title, nullptr);
    auto* grid = new QGridLayout;
    grid->setSpacing(Px(4));
    const size_t count = std::size(kPredefinedProjects);
    // Lays out all choices but the last in two columns: index 2 goes to row 1, column 0. The last
    // one gets its own place under the "myself" label.
    for (size_t i = 0; i + 1 < count; ++i) {
      auto* b = Button(i);
      grid->addWidget(b, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    layout->addLayout(grid);
    layout->addSpacing(Px(6));
    layout->addWidget(new QLabel(Res().Dialog(266, "myself"), this));
    layout->addWidget(Button(count - 1));
    layout->addStretch();
  }

  MenuBarSpec MenuBar() const override { return OneKeyBar(kCommandCancel, Res().Text("softkey.cancel")); }
  QString Title() const override { return Res().Dialog(266, "title"); }
  QString HelpAnchor() const override { return QStringLiteral("NewProject"); }

  // A choice ends the dialog with its command identifier as the result, which
  // PredefinedProjectChooser turns back into an index.
  bool OnCommand(uint32_t id) override {
    if (id >= kChoiceBase && id < kChoiceBase + std::size(kPredefinedProjects)) {
      EndDialog(static_cast<int>(id));
      return true;
    }
    if (id == kChooserHelp) return DialogPage::OnCommand(kCommandHelp);
    return DialogPage::OnCommand(id);
  }

 private:
  TIconBtnCtrl* Button(size_t index) {
    // In the order of kPredefinedProjects.
    static const char* const kButtonTexts[] = {"messages", "pim", "databases", "registry", "general"};
    // Checks the number of texts only; their order must be kept in line with kPredefinedProjects
    // by hand.
    static_assert(std::size(kButtonTexts) == std::size(kPredefinedProjects));
    const uint32_t id = kChoiceBase + static_cast<uint32_t>(index);
    auto* b = new TIconBtnCtrl(static_cast<int>(id), Res().Dialog(266, kButtonTexts[index]), this);
    b->setMinimumHeight(Px(36));
    b->setFont(SystemFont(11));
    connect(b, &QAbstractButton::clicked, this, [this, id] { SendCommand(id); });
    return b;
  }
};

}  // namespace

// GeneralPage has to store before FilesPage, which saves the selection into the folder that
// GeneralPage puts into the copy.
std::unique_ptr<PropertySheet> MakeProjectSetupSheet(SetupContext* context, QWidget* owner) {
  auto sheet = std::make_unique<SetupSheet>(11, context, owner);
  sheet->AddPage(std::make_unique<GeneralPage>(context, sheet.get()));
  sheet->AddPage(std::make_unique<EncryptionPage>(context, sheet.get()));
  sheet->AddPage(std::make_unique<CompressionPage>(context, sheet.get()));
  sheet->AddPage(std::make_unique<FilesPage>(context, sheet.get()));
  return sheet;
}

std::unique_ptr<PropertySheet> MakeScheduleSheet(SetupContext* context, QWidget* owner) {
  auto sheet = std::make_unique<SetupSheet>(12, context, owner);
  sheet->AddPage(std::make_unique<SchedulePage>(context, sheet.get()));
  return sheet;
}

std::unique_ptr<DialogPage> MakeChooserPage(QWidget* owner) { return std::make_unique<ChooserPage>(owner); }

// A non-null `preset` makes this the creation of a new project, otherwise an existing one is
// edited. `project` is changed only when the result is true.
bool ProjectSetup(QWidget* owner, Project* project, const NewProjectPreset* preset, Prompter* prompter) {
  SetupContext context;
  context.project = project;
  context.copy = *project;
  context.new_project = preset != nullptr;
  if (preset != nullptr) context.preset = *preset;
  context.prompter = prompter;
  // The sheet is a temporary and is destroyed at the end of this statement, before the cleanup
  // below and before the context it points to.
  const bool accepted = MakeProjectSetupSheet(&context, owner)->DoModal() == kResultOk;
  // Covers every way out other than acceptance, including the sheet being closed because a card
  // was removed.
  if (!accepted && !context.created_folder.empty()) {
    // The folder was made for the project that was not created after all.
    (void)DeleteFolderTree(context.created_folder);
  }
  return accepted;
}

// Uses the same sheet class as ProjectSetup, so the copy, the save and the update of `project`
// work alike, with the schedule as the only page.
bool ScheduleDialog(QWidget* owner, Project* project, Prompter* prompter) {
  SetupContext context;
  context.project = project;
  context.copy = *project;
  context.prompter = prompter;
  return MakeScheduleSheet(&context, owner)->DoModal() == kResultOk;
}

// A result of 1042 becomes index 2. Anything outside the choices' range, such as a cancel, becomes
// -1.
int PredefinedProjectChooser(QWidget* owner) {
  ChooserPage page(owner);
  const int result = page.DoModal();
  if (result < static_cast<int>(kChoiceBase) || result >= static_cast<int>(kChoiceBase + std::size(kPredefinedProjects))) {
    return -1;
  }
  return result - static_cast<int>(kChoiceBase);
}

}  // namespace talvo::ui
