// The "Encryption" and "Compression" pages of the project setup.
#include <QVBoxLayout>

#include "core/prompter.h"
#include "project/encryption_page_rules.h"
#include "ui/controls/edit_context_menu.h"
#include "ui/controls/wrap_check_box.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"
#include "ui/setup/setup_pages.h"

namespace talvo::ui {

// The page holds no rules of its own. OpenEncryptionPage gives the first view, TogglePasswordCheck
// turns the current view into the next one, and RunEncryptionPageAccept decides on "Done"; Show
// and Current only translate between a view and the controls.
EncryptionPage::EncryptionPage(SetupContext* context, QWidget* owner) : DialogPage(255, owner), context_(context) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(Px(6), Px(6), Px(6), Px(4));
  layout->setSpacing(Px(4));
  password_check_ = new QCheckBox(Res().Dialog(255, "password"), this);
  password_ = new QLineEdit(this);
  password_->setEchoMode(QLineEdit::Password);
  password_->setMaxLength(static_cast<int>(kPagePasswordLength));
  InstallEditContextMenu(password_);
  store_ = new WrapCheckBox(Res().Dialog(255, "store"), this);
  auto* method_label = new QLabel(Res().Dialog(255, "method"), this);
  method_ = new QComboBox(this);
  // The order matters: Current and Show take index 1 as AES and index 0 as the zip method.
  method_->addItem(Res().Dialog(255, "zip"));
  method_->addItem(Res().Dialog(255, "aes"));
  known_files_ = new QCheckBox(Res().Dialog(255, "known"), this);
  layout->addWidget(password_check_);
  layout->addWidget(password_);
  layout->addWidget(store_);
  layout->addWidget(method_label);
  layout->addWidget(method_);
  layout->addWidget(known_files_);
  layout->addStretch();
  const Project& p = context_->copy;
  Show(OpenEncryptionPage(p.record.flags, p.password()));
  // clicked is emitted for the user's clicks but not for setChecked, so Show can set the box
  // without coming back here. The box has already changed by then, so Current reports the new
  // state.
  connect(password_check_, &QCheckBox::clicked, this, [this] { Show(TogglePasswordCheck(Current())); });
}

EncryptionPageView EncryptionPage::Current() const {
  EncryptionPageView view;
  view.controls.password_checked = password_check_->isChecked();
  view.controls.password = password_->text().toStdU16String();
  view.controls.store_checked = store_->isChecked();
  view.controls.aes_selected = method_->currentIndex() == 1;
  view.controls.known_files_checked = known_files_->isChecked();
  view.password_read_only = password_->isReadOnly();
  // One control can answer for the group, because Show enables or disables the password, store,
  // method and known-files controls together.
  view.others_enabled = store_->isEnabled();
  return view;
}

void EncryptionPage::Show(const EncryptionPageView& view) {
  password_check_->setChecked(view.controls.password_checked);
  password_->setText(QString::fromStdU16String(view.controls.password));
  password_->setReadOnly(view.password_read_only);
  store_->setChecked(view.controls.store_checked);
  method_->setCurrentIndex(view.controls.aes_selected ? 1 : 0);
  known_files_->setChecked(view.controls.known_files_checked);
  for (QWidget* w : {static_cast<QWidget*>(password_), static_cast<QWidget*>(store_),
                     static_cast<QWidget*>(method_), static_cast<QWidget*>(known_files_)}) {
    w->setEnabled(view.others_enabled);
  }
}

// Runs the acceptance on a separate EncryptionProject, so a refusal leaves the flags and password
// in the copy as they were. A false from set_password also refuses the page.
bool EncryptionPage::StoreAndValidate() {
  Project& p = context_->copy;
  EncryptionProject project;
  project.flags = p.record.flags;
  project.password = p.password();
  project.exists = !context_->new_project;
  if (!RunEncryptionPageAccept(Current().controls, &project, context_->prompter)) return false;
  p.record.flags = static_cast<uint16_t>(project.flags);
  return p.set_password(project.password);
}

CompressionPage::CompressionPage(SetupContext* context, QWidget* owner) : DialogPage(256, owner), context_(context) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(Px(6), Px(6), Px(6), Px(4));
  layout->setSpacing(Px(4));
  check_ = new QCheckBox(Res().Dialog(256, 1022), this);
  level_ = new QComboBox(this);
  // The order of the entries is the stored value: 0 normal, 1 maximum, 2 fastest. The value 3
  // means no compression and has no entry.
  for (const char* name : {"normal", "maximum", "fastest"}) level_->addItem(Res().Dialog(256, name));
  layout->addWidget(check_);
  layout->addWidget(level_);
  layout->addStretch();
  const uint16_t stored = context_->copy.record.compression;
  // A stored 1 gives a checked box with "maximum" selected; a stored 3 gives an unchecked box and
  // a disabled list standing at "fastest".
  check_->setChecked(stored < 3);
  level_->setCurrentIndex(stored < 3 ? stored : 2);
  level_->setEnabled(check_->isChecked());
  // Runs on checking and on unchecking, so switching compression off and on again does not bring
  // back an earlier "maximum". It is connected after the stored level is shown, so filling the
  // page does not trigger it.
  connect(check_, &QCheckBox::toggled, this, [this](bool on) {
    level_->setCurrentIndex(2);  // "Fastest" again
    level_->setEnabled(on);
  });
}

bool CompressionPage::StoreAndValidate() {
  if (!check_->isChecked()) {
    context_->copy.record.compression = 3;
    return true;
  }
  // A combo box without a selection reports -1, which must not reach the cast to an unsigned value
  // below.
  if (level_->currentIndex() < 0) {
    if (context_->prompter != nullptr) {
      context_->prompter->ShowMessage(Res().Message("select_compression").toStdU16String(),
                                      Res().Text("caption.warning").toStdU16String(),
                                      kMbOk | kMbIconExclamation);
    }
    return false;
  }
  context_->copy.record.compression = static_cast<uint16_t>(level_->currentIndex());
  return true;
}

}  // namespace talvo::ui
