#include "ui/framework/save_file_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QStyle>

#include <algorithm>
#include <memory>
#include <vector>

#include "base/text.h"
#include "core/device_paths.h"
#include "core/prompter.h"
#include "platform/device.h"
#include "ui/controls/edit_context_menu.h"
#include "ui/framework/message_box.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"

namespace talvo::ui {
namespace {

constexpr int kIsFolder = Qt::UserRole;
const QString kUp = QStringLiteral("..");

// What the file system does not take in a file name.
bool ValidFileName(const QString& name) {
  if (name.trimmed().isEmpty() || name == QStringLiteral(".") || name == kUp) return false;
  for (const QChar c : name) {
    if (c.unicode() < 32 || QStringLiteral("\\/:*?\"<>|").contains(c)) return false;
  }
  return true;
}

}  // namespace

SaveFilePage::SaveFilePage(const QString& title, const QString& filter_name, const QString& extension,
                           std::u16string folder, const QString& name, QWidget* owner)
    : DialogPage(0, owner), title_(title), extension_(extension), folder_(std::move(folder)) {
  if (folder_.empty() || folder_.back() != u'\\') folder_.push_back(u'\\');
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(Px(6), Px(6), Px(6), Px(6));
  grid->setHorizontalSpacing(Px(4));
  grid->setVerticalSpacing(Px(4));
  auto label = [this](const char* key) {
    auto* l = new QLabel(Res().Text(std::string("savefile.") + key), this);
    l->setFont(SystemFont(10, true));
    return l;
  };
  name_ = new QLineEdit(name, this);
  name_->setFont(SystemFont(10));
  name_->setMaxLength(255);
  InstallEditContextMenu(name_);
  connect(name_, &QLineEdit::returnPressed, this, [this] { SendCommand(kCommandOk, name_); });
  auto* type = new QComboBox(this);
  type->setFont(SystemFont(10));
  type->addItem(QStringLiteral("%1 (*.%2)").arg(filter_name, extension_));
  folder_line_ = new QLabel(this);
  folder_line_->setFont(SystemFont(10));
  folder_line_->setTextFormat(Qt::PlainText);
  folder_line_->setWordWrap(true);
  list_ = new QListWidget(this);
  list_->setFont(SystemFont(10));
  list_->setIconSize(QSize(Px(16), Px(16)));
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* row) {
    if (row->data(kIsFolder).toBool()) {
      OpenEntry(row->text());
    } else {
      name_->setText(row->text());
    }
  });
  grid->addWidget(label("name"), 0, 0);
  grid->addWidget(name_, 0, 1);
  grid->addWidget(label("type"), 1, 0);
  grid->addWidget(type, 1, 1);
  grid->addWidget(label("folder"), 2, 0, Qt::AlignTop);
  grid->addWidget(folder_line_, 2, 1);
  grid->addWidget(list_, 3, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(3, 1);
  ListFolder();
}

void SaveFilePage::ListFolder() {
  folder_line_->setText(QString::fromStdU16String(folder_));
  list_->clear();
  std::vector<QString> folders, files;
  if (platform::Device* device = platform::CurrentDevice()) {
    std::unique_ptr<platform::FindHandle> find;
    platform::FindData found;
    const QString suffix = QStringLiteral(".") + extension_;
    for (ErrorCode e = device->files().FindFirst(folder_ + u"*", &find, &found); e == err::kOk;
         e = find->Next(&found)) {
      const QString entry = QString::fromStdU16String(found.name);
      if (found.attributes & platform::kAttrDirectory) {
        folders.push_back(entry);
      } else if (entry.endsWith(suffix, Qt::CaseInsensitive)) {
        files.push_back(entry);
      }
    }
  }
  auto by_name = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
  std::sort(folders.begin(), folders.end(), by_name);
  std::sort(files.begin(), files.end(), by_name);
  const QIcon folder_icon = style()->standardIcon(QStyle::SP_DirIcon);
  const QIcon file_icon = style()->standardIcon(QStyle::SP_FileIcon);
  auto add = [this](const QIcon& icon, const QString& text, bool is_folder) {
    auto* row = new QListWidgetItem(icon, text, list_);
    row->setData(kIsFolder, is_folder);
  };
  if (folder_ != u"\\") add(style()->standardIcon(QStyle::SP_FileDialogToParent), kUp, true);
  for (const QString& f : folders) add(folder_icon, f, true);
  for (const QString& f : files) add(file_icon, f, false);
}

bool SaveFilePage::OpenEntry(const QString& entry) {
  if (entry == kUp) {
    if (folder_ == u"\\") return false;
    const std::u16string without = WithoutTrailingBackslash(folder_);
    folder_ = without.substr(0, without.rfind(u'\\') + 1);
    if (folder_.empty()) folder_ = u"\\";
    ListFolder();
    return true;
  }
  for (int i = 0; i < list_->count(); ++i) {
    QListWidgetItem* row = list_->item(i);
    if (row->text() != entry || !row->data(kIsFolder).toBool()) continue;
    folder_ += entry.toStdU16String() + u"\\";
    ListFolder();
    return true;
  }
  return false;
}

MenuBarSpec SaveFilePage::MenuBar() const {
  return TwoKeyBar(kCommandOk, Res().Text("savefile.save"), kCommandCancel, Res().Text("softkey.cancel"));
}

void SaveFilePage::OnInitDialog() {
  // The name without its extension is what one usually retypes.
  const int dot = name_->text().lastIndexOf(QLatin1Char('.'));
  name_->setSelection(0, dot > 0 ? dot : static_cast<int>(name_->text().size()));
  name_->setFocus();
}

bool SaveFilePage::Save() {
  QString name = name_->text().trimmed();
  if (!ValidFileName(name)) {
    ShowMessageBox(this, Res().Text("savefile.invalid"), Title(), kMbOk | kMbIconExclamation);
    return false;
  }
  if (!name.contains(QLatin1Char('.')) && !extension_.isEmpty()) name += QStringLiteral(".") + extension_;
  path_ = folder_ + name.toStdU16String();
  return true;
}

bool SaveFilePage::OnCommand(uint32_t id) {
  if (id == kCommandOk) {
    if (Save()) EndDialog(kResultOk);
    return true;
  }
  return DialogPage::OnCommand(id);
}

}  // namespace talvo::ui
