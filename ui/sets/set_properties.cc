/*
 * Edits the icon and note kept with one backup set. The constructor reads the set's comment into
 * comment_ and fills the controls from it. comment_ then stays as it was read, so "Done" can
 * compare the controls with it and write only when something differs. Icon clicks travel as
 * command ids to OnCommand, the same place that handles the menu, and ChooseIcon keeps icon_ and
 * the pressed button in step. The pin state is shown here but not stored by this code.
 */
#include "ui/sets/set_properties.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/error_text.h"
#include "core/prompter.h"
#include "ui/controls/edit_context_menu.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"

namespace talvo::ui {
namespace {

// The icon buttons take consecutive ids from here, so id minus this value is the icon index: 1074
// is icon 2.
constexpr uint32_t kFirstIcon = 1072;
constexpr uint32_t kHelpItem = 32801;
constexpr uint32_t kCancelItem = 32782;
constexpr size_t kNoteLength = 255;

}  // namespace

// The remainder keeps an icon number beyond the tables inside them: with five icons, 7 gives entry
// 2, image 151 or, in high resolution, 152.
QPixmap SetIconImage(uint32_t icon) {
  const bool high = IsHighResolution();
  static const int kLow[kSetIconCount] = {147, 149, 151, 153, 145};
  static const int kHigh[kSetIconCount] = {148, 150, 152, 146, 144};
  return Res().Image(high ? kHigh[icon % kSetIconCount] : kLow[icon % kSetIconCount]);
}

// Only when both parts are missing is the one-part text used; otherwise a missing part alone
// becomes "unknown". Both values go into a single arg call, so a "%1" inside the OEM text is not
// taken for a placeholder.
QString CreatedOnText(const SetComment& comment) {
  const std::u16string version = SystemVersionText(comment.os_major, comment.os_minor, comment.os_build);
  const QString unknown = Res().Dialog(265, "unknown");
  if (comment.oem_info.empty() && version.empty()) return Res().Dialog(265, "created1").arg(unknown);
  return Res()
      .Dialog(265, "created2")
      .arg(comment.oem_info.empty() ? unknown : QString::fromStdU16String(comment.oem_info),
           version.empty() ? unknown : QString::fromStdU16String(version));
}

SetPropertiesPage::SetPropertiesPage(std::u16string set_path, Qt::CheckState pinned, Prompter* prompter,
                                     QWidget* owner)
    : DialogPage(265, owner), set_path_(std::move(set_path)), prompter_(prompter) {
  (void)ReadSetComment(set_path_, &comment_);  // none: the defaults
  // An icon number out of range shows as icon 0 while comment_ keeps the stored number, so "Done"
  // then sees a difference and writes 0.
  icon_ = comment_.icon < kSetIconCount ? comment_.icon : 0;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(Px(6), Px(6), Px(6), Px(4));
  layout->setSpacing(Px(4));
  created_ = new QLabel(CreatedOnText(comment_), this);
  created_->setWordWrap(true);
  layout->addWidget(created_);
  layout->addWidget(new QLabel(Res().Dialog(265, "icon"), this));
  auto* row = new QHBoxLayout;
  row->setSpacing(Px(3));
  for (uint32_t i = 0; i < kSetIconCount; ++i) {
    auto* b = new TIconBtnCtrl(static_cast<int>(kFirstIcon + i), QString(), this);
    b->SetImage(SetIconImage(i));
    b->setFixedSize(Px(30), Px(30));
    connect(b, &QAbstractButton::clicked, this, [this, i] { SendCommand(kFirstIcon + i); });
    icons_.push_back(b);
    row->addWidget(b);
  }
  row->addStretch();
  layout->addLayout(row);
  layout->addWidget(new QLabel(Res().Dialog(265, "note"), this));
  note_ = new QLineEdit(QString::fromStdU16String(comment_.note), this);
  // Qt also cuts text that is already in the field, so a longer stored note appears shortened and
  // counts as changed on "Done".
  note_->setMaxLength(static_cast<int>(kNoteLength));
  InstallEditContextMenu(note_);
  layout->addWidget(note_);
  pin_ = new QCheckBox(Res().Dialog(265, "pin"), this);
  pin_->setTristate(pinned == Qt::PartiallyChecked);
  pin_->setCheckState(pinned);
  layout->addWidget(pin_);
  layout->addStretch();
  // Must follow the loop above, because it presses a button out of icons_.
  ChooseIcon(icon_);
}

QString SetPropertiesPage::Title() const { return Res().Dialog(265, "title"); }

MenuBarSpec SetPropertiesPage::MenuBar() const {
  MenuBarSpec bar;
  bar.id = 222;
  bar.left = MenuEntry::Command(kCommandDone, Res().Text("softkey.done"));
  bar.right = MenuEntry::Popup(Res().Text("softkey.menu"), {MenuCommand(222, kHelpItem), MenuCommand(222, kCancelItem)});
  return bar;
}

void SetPropertiesPage::ChooseIcon(uint32_t icon) {
  icon_ = icon;
  // Every button is set on each call, so choosing one releases the one pressed before.
  for (size_t i = 0; i < icons_.size(); ++i) icons_[i]->SetPressed(i == icon);
}

bool SetPropertiesPage::OnCommand(uint32_t id) {
  if (id >= kFirstIcon && id < kFirstIcon + kSetIconCount) {
    ChooseIcon(id - kFirstIcon);
    return true;
  }
  switch (id) {
    case kHelpItem:
      return DialogPage::OnCommand(kCommandHelp);
    case kCancelItem:
      EndDialog(kResultCancel);
      return true;
    case kCommandDone:
    case kCommandOk: {
      const std::u16string note = note_->text().toStdU16String();
      if (icon_ != comment_.icon || note != comment_.note) {
        // Starts from the comment as read, so the fields this page does not edit are written back
        // unchanged.
        SetComment edited = comment_;
        edited.icon = icon_;
        edited.note = note;
        if (const ErrorCode e = SaveSetComment(set_path_, edited); e != err::kOk) {
          ShowError(prompter_, u"", u"", e);
          // The dialog stays open after a failed write, with the user's input intact for another
          // try.
          return true;
        }
      }
      EndDialog(kResultOk);
      return true;
    }
    default:
      return DialogPage::OnCommand(id);
  }
}

}  // namespace talvo::ui
