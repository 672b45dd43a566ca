/*
 * Edits the FTP server settings on a sheet of two pages and lets the user test them before they
 * are accepted. The stored settings, or the defaults, become an FtpSetupFields value that Show
 * writes into the controls and Fields reads back. Ticking a box sends the whole value through a
 * rule function and shows the result, so dependent controls follow. The test and the closing
 * command both take the values as they stand in the controls at that moment.
 */
#include "ui/ftp/ftp_setup_dialog.h"

#include <QFormLayout>
#include <QIntValidator>
#include <QVBoxLayout>

#include "ftp/ftp_settings.h"
#include "ui/controls/edit_context_menu.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"
#include "ui/main/ftp_log_window.h"

namespace talvo::ui {
namespace {

constexpr uint32_t kTest = 1120;

// A page of the sheet that only holds controls; the sheet stores them all at once.
class FieldsPage : public DialogPage {
 public:
  FieldsPage(int template_id, QString help_anchor, QWidget* owner)
      : DialogPage(template_id, owner), help_anchor_(std::move(help_anchor)) {}
  QString HelpAnchor() const override { return help_anchor_; }

 private:
  QString help_anchor_;
};

QLineEdit* Edit(QWidget* parent, int max_length, bool masked = false) {
  auto* e = new QLineEdit(parent);
  e->setMaxLength(max_length);
  if (masked) e->setEchoMode(QLineEdit::Password);
  InstallEditContextMenu(e);
  return e;
}

}  // namespace

FtpSetupSheet::FtpSetupSheet(Prompter* prompter, QWidget* owner) : PropertySheet(0, owner), prompter_(prompter) {
  // "General": the server and the login, and the test of both.
  auto general = std::make_unique<FieldsPage>(286, QStringLiteral("FTP"), this);
  auto* g = new QFormLayout(general.get());
  g->setContentsMargins(Px(6), Px(6), Px(6), Px(4));
  g->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  host_ = Edit(general.get(), 126);
  port_ = Edit(general.get(), 5);
  // The validator stops 70000 from being typed, but an empty field remains possible; Fields passes
  // the port on as text, not as a number.
  port_->setValidator(new QIntValidator(0, 65535, port_));
  login_ = Edit(general.get(), 62);
  password_ = Edit(general.get(), 62, true);
  login_label_ = new QLabel(Res().Dialog(286, "login"), general.get());
  password_label_ = new QLabel(Res().Dialog(286, "password"), general.get());
  test_ = new QPushButton(Res().Dialog(286, "test"), general.get());
  status_ = new QLabel(general.get());
  status_->setWordWrap(true);
  g->addRow(Res().Dialog(286, "host"), host_);
  g->addRow(Res().Dialog(286, "port"), port_);
  g->addRow(login_label_, login_);
  g->addRow(password_label_, password_);
  auto* test_row = new QHBoxLayout;
  test_row->addWidget(test_);
  test_row->addWidget(status_, 1);
  g->addRow(test_row);

  // "Advanced": where and how the sets are sent.
  auto advanced = std::make_unique<FieldsPage>(287, QStringLiteral("FTPadvanced"), this);
  auto* a = new QVBoxLayout(advanced.get());
  a->setContentsMargins(Px(6), Px(6), Px(6), Px(4));
  a->setSpacing(Px(3));
  folder_ = Edit(advanced.get(), 258);
  code_page_ = new QComboBox(advanced.get());
  // Entries are added in the order of the table, so the combo box index is the table index that
  // Show and Fields exchange. The security list below works the same way.
  for (const FtpCodePageChoice& c : kFtpCodePageChoices) code_page_->addItem(QString::fromUtf16(c.label));
  security_ = new QComboBox(advanced.get());
  for (const char16_t* s : kFtpSecurityChoices) security_->addItem(QString::fromUtf16(s));
  security_label_ = new QLabel(Res().Dialog(287, "security"), advanced.get());
  anonymous_ = new QCheckBox(Res().Dialog(287, "anonymous"), advanced.get());
  passive_ = new QCheckBox(Res().Dialog(287, "passive"), advanced.get());
  a->addWidget(new QLabel(Res().Dialog(287, "folder"), advanced.get()));
  a->addWidget(folder_);
  a->addWidget(new QLabel(Res().Dialog(287, "code_page"), advanced.get()));
  a->addWidget(code_page_);
  a->addWidget(security_label_);
  a->addWidget(security_);
  a->addWidget(anonymous_);
  a->addWidget(passive_);
  a->addStretch();
  // The sheet takes over the pages here. The control pointers kept as members stay valid, because
  // moving the unique_ptr does not move the page that is their parent.
  AddPage(std::move(general));
  AddPage(std::move(advanced));

  FtpConnectionSettings settings;
  (void)LoadFtpSettings(&settings);  // none: the defaults
  Show(FillFtpSetupFields(settings));
  // `clicked` comes from the user's action and not from setChecked, so the call to Show inside the
  // handler does not start it again. Reading the fields first keeps what has been typed but not
  // stored.
  connect(anonymous_, &QCheckBox::clicked, this, [this](bool on) {
    FtpSetupFields f = Fields();
    SetFtpSetupAnonymous(&f, on);
    Show(f);
  });
  connect(passive_, &QCheckBox::clicked, this, [this](bool on) {
    FtpSetupFields f = Fields();
    SetFtpSetupPassive(&f, on);
    Show(f);
  });
  connect(test_, &QPushButton::clicked, this, [this] { SendCommand(kTest, test_); });
}

QString FtpSetupSheet::Title() const { return QString::fromUtf16(kFtpSetupCaption); }

// Counterpart of Fields: a value handled in only one of the two would be lost or reset when the
// user ticks "anonymous" or "passive", since both handlers go through the pair.
void FtpSetupSheet::Show(const FtpSetupFields& f) {
  host_->setText(QString::fromStdU16String(f.host));
  port_->setText(QString::fromStdU16String(f.port));
  login_->setText(QString::fromStdU16String(f.login));
  password_->setText(QString::fromStdU16String(f.password));
  // The casts give the list one element type; the loop could not deduce it from a mix of line edit
  // and label pointers.
  for (QWidget* w : {static_cast<QWidget*>(login_), static_cast<QWidget*>(password_),
                     static_cast<QWidget*>(login_label_), static_cast<QWidget*>(password_label_)}) {
    w->setEnabled(f.login_enabled);
  }
  anonymous_->setChecked(f.anonymous);
  folder_->setText(QString::fromStdU16String(f.remote_folder));
  code_page_->setCurrentIndex(static_cast<int>(f.code_page_index));
  passive_->setChecked(f.passive);
  security_->setCurrentIndex(static_cast<int>(f.security_index));
  security_->setEnabled(f.security_enabled);
  security_label_->setEnabled(f.security_enabled);
}

FtpSetupFields FtpSetupSheet::Fields() const {
  FtpSetupFields f;
  f.host = host_->text().toStdU16String();
  f.port = port_->text().toStdU16String();
  f.login = login_->text().toStdU16String();
  f.password = password_->text().toStdU16String();
  // The enabled states are kept nowhere but in the widgets, so they are read back too, for the
  // rules to see the state the user sees.
  f.login_enabled = login_->isEnabled();
  f.remote_folder = folder_->text().toStdU16String();
  // currentIndex() is -1 when no entry is chosen; the lower limit of 0 selects the first entry
  // instead of turning -1 into a huge size_t.
  f.code_page_index = static_cast<size_t>(std::max(0, code_page_->currentIndex()));
  f.security_index = static_cast<size_t>(std::max(0, security_->currentIndex()));
  f.security_enabled = security_->isEnabled();
  f.anonymous = anonymous_->isChecked();
  f.passive = passive_->isChecked();
  return f;
}

bool FtpSetupSheet::OnCommand(uint32_t id) {
  if (id == kTest) {
    FtpLogWindow log(this);
    const char16_t* status = RunFtpSetupTest(Fields(), prompter_, &log);
    // A null status leaves the text of the previous test in place.
    if (status != nullptr) status_->setText(QString::fromUtf16(status));
    return true;
  }
  if (id == kCommandDone || id == kCommandOk) {
    // When FinishFtpSetup returns false, the sheet stays open with the entries intact; the command
    // still counts as handled.
    if (FinishFtpSetup(Fields(), prompter_)) EndDialog(kResultOk);
    return true;
  }
  return PropertySheet::OnCommand(id);
}

// True only when the sheet ended with kResultOk. FtpSetsView relies on this to stop when the user
// leaves without finishing the setup.
bool FtpSetupDialog(Prompter* prompter, QWidget* owner) {
  FtpSetupSheet sheet(prompter, owner);
  return sheet.DoModal() == kResultOk;
}

}  // namespace talvo::ui
