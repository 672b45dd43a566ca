/*
 * Keeps six label-and-bar pairs in step with the device's memory figures. The constructor builds
 * the pairs, starts the timer and runs the first Reload. Each Reload queries the device, passes
 * captions and sizes to Show, hides the places of cards that do not answer and ends with Relayout,
 * which stacks what is left. All of them share the order of entries_: 0 for program memory, 1 for
 * storage, 2 to 5 for the cards.
 */
#include "ui/main/memory_info_page.h"

#include "core/card_list.h"
#include "platform/device.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"

namespace talvo::ui {
namespace {

constexpr size_t kCardEntries = 4;
constexpr uint64_t kMegabyte = 1048576;

}  // namespace

MemoryInfoPage::MemoryInfoPage(QWidget* owner) : DialogPage(273, owner) {
  // The pairs must exist before the first Reload, because Show indexes entries_ directly. Labels
  // get the identifiers 1000 to 1005.
  for (size_t i = 0; i < 2 + kCardEntries; ++i) {
    Entry e;
    e.label = new TPushCtrl(static_cast<int>(1000 + i), QString(), this);
    e.label->SetBackgroundColor(QColor(0xF0, 0xF0, 0xF0));
    e.label->setCursor(Qt::ArrowCursor);
    e.bar = new GradientProgressCtrl(this);
    entries_.push_back(e);
  }
  timer_.setInterval(5000);
  connect(&timer_, &QTimer::timeout, this, &MemoryInfoPage::Reload);
  timer_.start();
  Reload();
}

MenuBarSpec MemoryInfoPage::MenuBar() const { return OneKeyBar(kCommandOk, Res().Text("softkey.ok")); }

void MemoryInfoPage::Show(size_t index, const QString& caption, uint64_t used_mb, uint64_t total_mb) {
  Entry& e = entries_[index];
  const QString value = Res().Dialog(273, "value").arg(used_mb).arg(total_mb);
  // Only what changed is drawn again.
  if (e.label->caption() != caption) {
    // A new caption means a new control with the old identifier, look and place; e is a reference,
    // so entries_ gets the new pointer before the value is compared below.
    auto* fresh = new TPushCtrl(e.label->id(), caption, this);
    fresh->SetBackgroundColor(QColor(0xF0, 0xF0, 0xF0));
    fresh->setCursor(Qt::ArrowCursor);
    fresh->setGeometry(e.label->geometry());
    delete e.label;
    e.label = fresh;
  }
  if (e.label->value() != value) e.label->SetValue(value);
  // A total of zero gives an empty bar instead of a division by zero; 48 of 64 MB gives 4800 / 64
  // = 75.
  const int percent = total_mb == 0 ? 0 : static_cast<int>(used_mb * 100 / total_mb);
  e.bar->SetPos(percent);
  e.label->show();
  e.bar->show();
}

void MemoryInfoPage::Reload() {
  platform::Device* device = platform::CurrentDevice();
  const platform::MemoryStatus memory = device->memory_status();
  // The sizes are unsigned: std::min makes the used part 0, not a huge number, should more be
  // reported free than there is in total.
  Show(0, Res().Dialog(273, "program"), (memory.total_physical - std::min(memory.total_physical, memory.available_physical)) / kMegabyte,
       memory.total_physical / kMegabyte);
  platform::DiskSpace store;
  if (device->files().GetDiskFreeSpace(u"\\", &store) == 0) {
    Show(1, Res().Dialog(273, "storage"), (store.total_bytes - std::min(store.total_bytes, store.total_free_bytes)) / kMegabyte,
         store.total_bytes / kMegabyte);
  }
  RefreshCardList();
  for (size_t i = 0; i < kCardEntries; ++i) {
    Entry& e = entries_[2 + i];
    const std::u16string root = CardRoot(static_cast<int>(i));
    platform::DiskSpace space;
    if (root.empty() || device->files().GetDiskFreeSpace(root, &space) != 0) {
      e.label->hide();
      e.bar->hide();
      continue;
    }
    // The card's free-space query counts in kilobytes.
    const uint64_t total_kb = space.total_bytes / 1024, free_kb = space.total_free_bytes / 1024;
    // "\Storage Card\" is shown as "Storage Card".
    QString name = QString::fromStdU16String(root);
    while (name.endsWith('\\')) name.chop(1);
    if (name.startsWith('\\')) name.remove(0, 1);
    Show(2 + i, name, (total_kb - std::min(total_kb, free_kb)) / 1024, total_kb / 1024);
  }
  Relayout();
}

void MemoryInfoPage::Relayout() {
  const int margin = Px(8);
  const int w = width() - 2 * margin;
  int y = Px(8);
  for (const Entry& e : entries_) {
    // isHidden is the label's own state, so the test also works before the page is on screen; a
    // hidden entry leaves no gap.
    if (e.label->isHidden()) continue;
    const int h = std::max(e.label->sizeHint().height(), Px(30));
    e.label->setGeometry(margin, y, w, h);
    y += h;
    e.bar->setGeometry(margin, y, w, Px(8));
    y += Px(8) + Px(8);
  }
}

}  // namespace talvo::ui
