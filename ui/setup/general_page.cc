/*
 * Shows and stores a project's name, location, maximum number of sets and two flags. The
 * constructor fills the controls from the project copy in the shared SetupContext, and
 * StoreAndValidate writes them back to that copy. The location box and locations_ are filled
 * together by FillLocations, so a row of the box is an index into the vector; a card change
 * refills both or closes the sheet. For a new or default project, storing also turns name and
 * location into a folder, and the context remembers a new project's folder so that a second "Done"
 * can use it again.
 */
#include <QFormLayout>
#include <QIntValidator>
#include <QVBoxLayout>

#include "base/text.h"
#include "core/card_list.h"
#include "core/options.h"
#include "project/project.h"
#include "ui/controls/edit_context_menu.h"
#include "ui/controls/wrap_check_box.h"
#include "ui/framework/property_sheet.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"
#include "ui/main/card_watch.h"
#include "ui/setup/setup_pages.h"

namespace talvo::ui {
namespace {

constexpr uint32_t kExceptionsLink = 1096;

// The location that holds `folder`: the card whose root begins it, else internal storage.
size_t LocationOfFolder(const std::vector<LabelledLocation>& locations, std::u16string_view folder) {
  for (size_t i = 0; i < locations.size(); ++i) {
    const ProjectLocation& l = locations[i].location;
    if (l.kind == ProjectLocation::Kind::kCard && StartsWithNoCase(folder, l.card_root)) return i;
  }
  // Index 0 stands for internal storage here and in FillLocations, so StorageLocations has to list
  // it first.
  return 0;
}

QLabel* Note(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(SystemFont(10));
  return label;
}

}  // namespace

// Reads from the context's copy, and changes nothing in it until StoreAndValidate. An existing
// project shows its name read-only.
GeneralPage::GeneralPage(SetupContext* context, QWidget* owner)
    : DialogPage(254, owner), context_(context), card_watch_(std::make_unique<CardWatch>()) {
  const Project& p = context_->copy;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(Px(6), Px(6), Px(6), Px(4));
  layout->setSpacing(Px(3));
  auto* form = new QFormLayout;
  form->setContentsMargins(0, 0, 0, 0);
  form->setHorizontalSpacing(Px(4));
  form->setVerticalSpacing(Px(3));
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

  name_ = new QLineEdit(this);
  name_->setMaxLength(static_cast<int>(kMaxProjectNameLength));
  InstallEditContextMenu(name_);
  if (context_->new_project) {
    name_->setText(context_->preset.suggested_name.isEmpty() ? Res().Dialog(254, "new_name")
                                                             : context_->preset.suggested_name);
  } else {
    name_->setText(QString::fromStdU16String(p.name()));
    name_->setReadOnly(true);
    name_->setEnabled(false);
  }
  auto* name_label = new QLabel(Res().Dialog(254, 1014), this);
  form->addRow(name_label, name_);
  // Outside advanced mode the name is hidden but still filled, and StoreAndValidate reads it all
  // the same: a new project then gets the suggested name.
  const bool advanced = GlobalOptions().AdvancedMode != 0;
  name_label->setVisible(advanced);
  name_->setVisible(advanced);

  location_ = new QComboBox(this);
  form->addRow(new QLabel(Res().Dialog(254, 1015), this), location_);
  // An empty label means there is no earlier choice to keep, so a new project starts on the first
  // card if there is one. For an existing project the choice is replaced just below by the
  // location of its folder.
  FillLocations(u"");
  if (!context_->new_project) {
    location_->setCurrentIndex(static_cast<int>(LocationOfFolder(locations_, p.folder)));
    // Only the default project may be moved; StoreAndValidate returns before the location for
    // other existing projects.
    location_->setEnabled(p.is_default);
  }

  max_sets_ = new QLineEdit(QString::number(p.record.max_sets), this);
  max_sets_->setMaxLength(4);
  // The range matches the cap in StoreAndValidate. A field left empty is stored as 0.
  max_sets_->setValidator(new QIntValidator(0, 9999, max_sets_));
  max_sets_->setMaximumWidth(Px(44));
  InstallEditContextMenu(max_sets_);
  auto* max_row = new QHBoxLayout;
  max_row->addWidget(max_sets_);
  max_row->addWidget(Note(Res().Dialog(254, "unlimited"), this));
  max_row->addStretch();
  auto* max_label = new QLabel(Res().Dialog(254, 1017), this);
  max_label->setWordWrap(true);
  form->addRow(max_label, max_row);
  layout->addLayout(form);

  stop_apps_ = new WrapCheckBox(Res().Dialog(254, 1095), this);
  stop_apps_->setChecked(p.has_flag(kProjectFlagStopApps));
  layout->addWidget(stop_apps_);
  auto* stop_row = new QHBoxLayout;
  stop_row->setContentsMargins(Px(18), 0, 0, 0);
  // Where the note and the link do not fit side by side, the note wraps and the link keeps
  // its whole text.
  QLabel* soft_reset = Note(Res().Dialog(254, "soft_reset"), this);
  soft_reset->setWordWrap(true);
  stop_row->addWidget(soft_reset);
  exceptions_ = new TWebLink(static_cast<int>(kExceptionsLink), Res().Dialog(254, "exceptions"), this);
  exceptions_->SetLinkFont(SystemFont(10));
  exceptions_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  // The link's identifier goes through the page's command path and arrives in OnCommand as
  // kExceptionsLink.
  connect(exceptions_, &TWebLink::command, this, [this](int id) { SendCommand(static_cast<uint32_t>(id)); });
  stop_row->addWidget(exceptions_);
  stop_row->addStretch();
  layout->addLayout(stop_row);

  content_update_ = new QCheckBox(Res().Dialog(254, 1092), this);
  content_update_->setChecked(p.has_flag(kProjectFlagContentUpdate));
  // When hidden, the box still holds the project's flag, so storing writes the same value back.
  content_update_->setVisible(advanced);
  layout->addWidget(content_update_);
  layout->addStretch();

  connect(card_watch_.get(), &CardWatch::changed, this, &GeneralPage::OnCardsChanged);
}

// Defined here because deleting the CardWatch needs its complete type, which this file includes.
GeneralPage::~GeneralPage() = default;

// Refills the box and locations_ in step and selects the location labelled `keep_label`, ignoring
// case. With internal storage and two cards listed and no match, index 1 is chosen; with internal
// storage alone, index 0.
void GeneralPage::FillLocations(const std::u16string& keep_label) {
  locations_ = StorageLocations();
  location_->clear();
  int choice = -1;
  for (size_t i = 0; i < locations_.size(); ++i) {
    const LabelledLocation& l = locations_[i];
    location_->addItem(l.location.kind == ProjectLocation::Kind::kInternal ? Res().Dialog(254, "internal")
                                                                            : QString::fromStdU16String(l.label));
    if (!keep_label.empty() && EqualsNoCase(l.label, keep_label)) choice = static_cast<int>(i);
  }
  // Else the first card, else internal storage.
  if (choice < 0) choice = locations_.size() > 1 ? 1 : 0;
  location_->setCurrentIndex(choice);
}

// Compares the card roots listed so far with the refreshed card list. If one of them is gone, a
// project other than the default one has its sheet closed as cancelled; otherwise the list is
// refilled with the user's choice kept.
void GeneralPage::OnCardsChanged() {
  std::vector<std::u16string> before;
  for (const LabelledLocation& l : locations_) before.push_back(l.location.card_root);
  RefreshCardList();
  bool removed = false;
  for (const std::u16string& root : before) {
    // A location without a card root cannot be removed, so it is not looked up among the cards.
    if (root.empty()) continue;
    bool still = false;
    for (int i = 0; i < CardCount(); ++i) still = still || EqualsNoCase(CardRoot(i), root);
    removed = removed || !still;
  }
  if (removed && !context_->copy.is_default) {
    if (context_->sheet != nullptr) context_->sheet->EndDialog(kResultCancel);
    return;
  }
  const int current = location_->currentIndex();
  // The label is kept rather than the index, since rows shift when cards come and go. It must be a
  // copy: FillLocations replaces locations_ while still using it.
  const std::u16string keep =
      current >= 0 && static_cast<size_t>(current) < locations_.size() ? locations_[current].label : u"";
  FillLocations(keep);
}

bool GeneralPage::OnCommand(uint32_t id) {
  if (id == kExceptionsLink) {
    EditStopExceptions(this);
    return true;
  }
  return DialogPage::OnCommand(id);
}

// Stores the flags and the maximum for every project, then name and folder only for a new or the
// default one. False keeps the sheet open.
bool GeneralPage::StoreAndValidate() {
  Project& p = context_->copy;
  auto set_flag = [&p](uint16_t flag, bool on) { p.record.flags = on ? (p.record.flags | flag) : (p.record.flags & ~flag); };
  set_flag(kProjectFlagContentUpdate, content_update_->isChecked());
  set_flag(kProjectFlagStopApps, stop_apps_->isChecked());
  // Text that is empty or only blanks counts as 0.
  const uint32_t maximum = max_sets_->text().trimmed().isEmpty() ? 0 : max_sets_->text().toUInt();
  if (!context_->new_project) WarnIfMoreSetsThanMaximum(*context_->project, maximum, context_->prompter);
  // Capped before the cast, so the value always fits the 16-bit field.
  p.record.max_sets = static_cast<uint16_t>(std::min<uint32_t>(maximum, 9999));
  // The name and place of an existing project cannot change here.
  if (!context_->new_project && !p.is_default) return true;

  // The default project has a fixed name, whatever the name field holds.
  const std::u16string name = p.is_default ? std::u16string(kDefaultProjectName) : name_->text().toStdU16String();
  const int index = location_->currentIndex();
  ProjectLocation where;
  if (index >= 0 && static_cast<size_t>(index) < locations_.size()) where = locations_[index].location;
  if (!context_->created_folder.empty() && where.kind != ProjectLocation::Kind::kNone) {
    // "Done" again after a later page refused: the folder made then is this project's.
    const std::u16string again = LocationRoot(where) + std::u16string(kProjectsFolderName) + u"\\" + name + u"\\";
    // Only the same name in the same location leads to the same folder. If either was changed
    // since the last "Done", the new choice goes through CheckNewProject like a first one.
    if (EqualsNoCase(again, context_->created_folder)) {
      p.folder = context_->created_folder;
      return true;
    }
  }
  const NewProjectResult result = CheckNewProject(name, where, p.is_default, context_->prompter);
  if (result.problem != NewProjectProblem::kNone) return false;
  // Remembered for the next "Done", and for ProjectSetup, which deletes this folder if the sheet
  // is cancelled.
  if (context_->new_project && context_->created_folder.empty()) context_->created_folder = result.folder;
  p.folder = result.folder;
  return true;
}

}  // namespace talvo::ui
