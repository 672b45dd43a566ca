/*
 * Builds the main page and turns the identifiers of its controls into commands for the frame. The
 * buttons of both modes are created once in the constructor, and SetAdvanced switches between them
 * by visibility and then lays the page out again. AddButton keeps the button map, the command map
 * and the order lists in step, and the other methods rely on that. OnCommand looks an identifier
 * up in the command map and emits the signal.
 */
#include "ui/main/main_view.h"

#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"
#include "ui/main/command_ids.h"

namespace talvo::ui {

MainView::MainView(QWidget* owner) : DialogPage(kMainViewDialog, owner) {
  setAutoFillBackground(false);
  title_ = new QLabel(this);
  title_->setTextFormat(Qt::PlainText);
  rule_ = MakeRule();
  AttachTitle(title_, rule_);

  last_ = new TPushCtrl(ctl::kLastBackup, Res().Dialog(kMainViewDialog, ctl::kLastBackup), this);
  next_ = new TPushCtrl(ctl::kNextBackup, Res().Dialog(kMainViewDialog, ctl::kNextBackup), this);
  next_->SetImage(Res().Image(SmallIconsNarrowerThan32() ? 112 : 113));
  commands_[ctl::kLastBackup] = cmd::kLastBackupStatus;
  commands_[ctl::kNextBackup] = cmd::kSchedule;
  for (TPushCtrl* push : {last_, next_}) {
    connect(push, &TPushCtrl::command, this, [this, push](int id) { SendCommand(static_cast<uint32_t>(id), push); });
  }

  // This button and the "Update" button below send the same command, which is why buttons are
  // stored by control identifier and not by command.
  TIconBtnCtrl* backup = AddButton(ctl::kBackup, "button.backup", cmd::kUpdateLast, true);
  backup->SetImage(Res().Image(SmallIconsNarrowerThan32() ? 159 : 167));
  TIconBtnCtrl* restore = AddButton(ctl::kRestore, "button.restore", cmd::kRestore, true);
  restore->SetImage(Res().Image(SmallIconsNarrowerThan32() ? 158 : 166));
  for (TIconBtnCtrl* b : {backup, restore}) b->setFont(SystemFont(12, true));
  AddButton(ctl::kUpdate, "button.update", cmd::kUpdateLast, false);
  // Here the command's own value serves as the control identifier, so the map entry leads from
  // 32814 to 32814.
  AddButton(static_cast<int>(cmd::kNewBackup), "button.new_backup", cmd::kNewBackup, false);
  AddButton(static_cast<int>(cmd::kVerifyLast), "button.verify", cmd::kVerifyLast, false);
  AddButton(ctl::kAdvancedRestore, "button.restore", cmd::kRestore, false);
  AddButton(static_cast<int>(cmd::kBackupSets), "button.sets", cmd::kBackupSets, false);
  AddButton(static_cast<int>(cmd::kSchedule), "button.schedule", cmd::kSchedule, false);
  AddButton(static_cast<int>(cmd::kSetup), "button.setup", cmd::kSetup, false);
  // Must stay last: it shows, places and focuses controls, so the labels, value lines and buttons
  // have to exist by now.
  SetAdvanced(false);
}

// The order of the calls is the order on the page, as Relayout and visible_buttons() walk the
// lists filled here.
TIconBtnCtrl* MainView::AddButton(int id, const char* text_key, uint32_t command, bool basic) {
  auto* b = new TIconBtnCtrl(id, Res().Text(text_key), this);
  b->setFont(SystemFont(11));
  buttons_[id] = b;
  commands_[id] = command;
  (basic ? basic_ : advanced_order_).push_back(id);
  connect(b, &QAbstractButton::clicked, this, [this, b] { SendCommand(static_cast<uint32_t>(b->id()), b); });
  return b;
}

TIconBtnCtrl* MainView::button(int id) const {
  const auto found = buttons_.find(id);
  return found == buttons_.end() ? nullptr : found->second;
}

std::vector<TIconBtnCtrl*> MainView::visible_buttons() const {
  std::vector<TIconBtnCtrl*> shown;
  for (int id : advanced_ ? advanced_order_ : basic_) shown.push_back(buttons_.at(id));
  return shown;
}

// The focus is set at the end, after the old mode's buttons are hidden and the new ones shown, so
// that it lands on a visible button.
void MainView::SetAdvanced(bool advanced) {
  advanced_ = advanced;
  for (int id : basic_) buttons_[id]->setVisible(!advanced);
  for (int id : advanced_order_) buttons_[id]->setVisible(advanced);
  Relayout();
  buttons_[advanced ? ctl::kUpdate : ctl::kBackup]->setFocus();
}

void MainView::SetProjectName(const QString& name) {
  title_->setText(name);
  // An empty label is a pixel lower than one with text.
  Relayout();
}

void MainView::SetLastBackup(const QString& value, const QPixmap& status_image) {
  last_->SetValue(value);
  last_->SetImage(status_image);
}

void MainView::SetNextBackup(const QString& value) { next_->SetValue(value); }

// An identifier without an entry passes through unchanged: 1000 becomes 32780, while 32877 stays
// 32877.
bool MainView::OnCommand(uint32_t id) {
  const auto found = commands_.find(static_cast<int>(id));
  emit command(found == commands_.end() ? id : found->second);
  return true;
}

void MainView::Relayout() {
  // Title and its rule, the two value lines, then the buttons filling the rest.
  const int margin = Px(6), gap = Px(4);
  const int w = width() - 2 * margin;
  int y = Px(4);
  const int title_height = title_->sizeHint().height();
  title_->setGeometry(margin, y, w, title_height);
  y += title_height + Px(2);
  rule_->setGeometry(margin, y, w, 1);
  y += Px(5);
  // Both value lines take the height measured on the first one, so they stay equal.
  const int line = std::max(last_->sizeHint().height(), Px(30));
  last_->setGeometry(margin, y, w, line);
  y += line + Px(2);
  next_->setGeometry(margin, y, w, line);
  y += line + Px(8);
  // The lower bound keeps the button heights positive on a very low page; the buttons may then
  // reach past its bottom edge.
  const int rest = std::max(Px(40), height() - y - margin);
  if (!advanced_) {
    // Two large buttons side by side, as high as they are wide at most.
    const int bw = (w - gap) / 2;
    const int bh = std::min(rest, bw);
    buttons_[ctl::kBackup]->setGeometry(margin, y, bw, bh);
    // The second button takes the remaining width, so an odd pixel is not lost: with w 101 and gap
    // 4 the widths are 48 and 49.
    buttons_[ctl::kRestore]->setGeometry(margin + bw + gap, y, w - bw - gap, bh);
    return;
  }
  // Seven buttons, two columns; the last one ("Setup") spans both.
  const int rows = 4;
  // Three gaps lie between four rows: with rest 180 and gap 4, each row gets (180 - 12) / 4 = 42,
  // subject to the upper limit. More than eight buttons would need a larger row count.
  const int bh = std::min((rest - (rows - 1) * gap) / rows, Px(44));
  const int bw = (w - gap) / 2;
  for (size_t i = 0; i < advanced_order_.size(); ++i) {
    TIconBtnCtrl* b = buttons_[advanced_order_[i]];
    const int row = static_cast<int>(i / 2), col = static_cast<int>(i % 2);
    // Only a last button that starts a row is widened: of seven, index 6 falls in row 3, column 0.
    const bool last = i + 1 == advanced_order_.size() && i % 2 == 0;
    b->setGeometry(margin + col * (bw + gap), y + row * (bh + gap), last ? w : (col == 0 ? bw : w - bw - gap), bh);
  }
}

}  // namespace talvo::ui
