// "What to backup": the item tree of the project shown as a tree of check boxes. A check
// changed by the user goes to the model, which decides the states of the nodes above and
// below; the view then shows the model's states again.
#include <QHeaderView>
#include <QProxyStyle>
#include <QVBoxLayout>

#include "core/error_text.h"
#include "core/prompter.h"
#include "project/selection.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"
#include "ui/setup/setup_pages.h"

namespace talvo::ui {
namespace {

// Load and AddChildren store a bare node pointer in each item, so an item may be passed here only
// while the tree_ it was built from is alive.
ItemTree::Node* NodeOf(QTreeWidgetItem* item) {
  return static_cast<ItemTree::Node*>(item->data(0, Qt::UserRole).value<void*>());
}

Qt::CheckState StateOf(const ItemTree::Node& node) {
  switch (node.state()) {
    case ItemTree::Check::kChecked: return Qt::Checked;
    case ItemTree::Check::kPartial: return Qt::PartiallyChecked;
    case ItemTree::Check::kUnchecked: break;
  }
  return Qt::Unchecked;
}

// Searches depth first and compares node addresses, not texts, so two entries with the same name
// in different folders stay distinct. Null when the node is not in this subtree.
QTreeWidgetItem* FindItem(QTreeWidgetItem* item, const ItemTree::Node* node) {
  if (NodeOf(item) == node) return item;
  for (int i = 0; i < item->childCount(); ++i) {
    if (QTreeWidgetItem* found = FindItem(item->child(i), node)) return found;
  }
  return nullptr;
}

}  // namespace

// Uses tree_ without a null check: Load calls it after a successful build, and OnItemChanged after
// its own test.
void FilesPage::ShowCounts() {
  counts_->setText(QString::fromStdU16String(
      tree_->CountsText(Res().Dialog(268, "device").toStdU16String(), Res().Dialog(268, "card").toStdU16String())));
}

namespace {

// The size of the items' check boxes as the style's metric rather than a style sheet's:
// the view then lays the text out beside the larger box instead of under it.
class TreeCheckStyle final : public QProxyStyle {
 public:
  explicit TreeCheckStyle(int size) : size_(size) {}
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // One size serves both directions, which keeps the box square. Every other metric comes from
    // the base style.
    if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight) return size_;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

 private:
  int size_;
};

}  // namespace

FilesPage::FilesPage(SetupContext* context, QWidget* owner) : DialogPage(268, owner), context_(context) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(Px(2), Px(2), Px(2), Px(2));
  layout->setSpacing(Px(2));
  counts_ = new QLabel(this);
  counts_->setFont(SystemFont(10, true));
  layout->addWidget(counts_);
  view_ = new QTreeWidget(this);
  view_->setHeaderHidden(true);
  view_->setColumnCount(1);
  view_->setIndentation(Px(12));
  view_->setUniformRowHeights(true);
  view_->setFont(SystemFont(10));
  // Check boxes as large as the other pages' ones, also on the high-resolution screen.
  auto* style = new TreeCheckStyle(Px(12));
  // QWidget::setStyle does not take ownership, so the view is made the style's parent and deletes
  // it.
  style->setParent(view_);
  view_->setStyle(style);
  layout->addWidget(view_);
  // itemChanged is emitted for changes made by code as well as by the user. The updating_ flag is
  // what tells them apart.
  connect(view_, &QTreeWidget::itemChanged, this, &FilesPage::OnItemChanged);
}

// Builds the model and the view's items once. Later calls return at once and so keep the checks
// the user has made; OnSetActive and StoreAndValidate can both call it in either order.
ErrorCode FilesPage::Load() {
  if (tree_ != nullptr) return err::kOk;
  Selection selection;
  if (!context_->new_project) (void)LoadSelection(*context_->project, &selection);  // none: nothing checked
  const ErrorCode built = ItemTree::Build(selection, context_->preset.category_mask, nullptr, &tree_);
  if (built != err::kOk) return built;
  // The items already belong to the view while they are filled, so setText, setData and setFlags
  // emit itemChanged. Without the flag OnItemChanged would run after setText, before setData has
  // stored the node, and work on a null pointer.
  updating_ = true;
  view_->clear();
  for (const auto& top : tree_->root().children) {
    auto* item = new QTreeWidgetItem(view_);
    item->setText(0, QString::fromStdU16String(top->text));
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(top.get())));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    AddChildren(item, top.get());
  }
  updating_ = false;
  for (int i = 0; i < view_->topLevelItemCount(); ++i) ShowChecks(view_->topLevelItem(i));
  ShowCounts();
  return err::kOk;
}

// Recurses through the model and adds one item for each node, in the model's order. It relies on
// Load having set updating_ and does not set it itself.
void FilesPage::AddChildren(QTreeWidgetItem* parent, ItemTree::Node* node) {
  for (const auto& child : node->children) {
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, QString::fromStdU16String(child->text));
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(child.get())));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    AddChildren(item, child.get());
  }
}

void FilesPage::ShowChecks(QTreeWidgetItem* item) {
  // The earlier value is put back instead of false because the function recurses. With two
  // children, the return from the first would otherwise clear the flag, and setting the second
  // one's check would reach OnItemChanged as if the user had tapped it.
  const bool was = updating_;
  updating_ = true;
  item->setCheckState(0, StateOf(*NodeOf(item)));
  for (int i = 0; i < item->childCount(); ++i) ShowChecks(item->child(i));
  updating_ = was;
}

void FilesPage::OnItemChanged(QTreeWidgetItem* item) {
  if (updating_ || tree_ == nullptr) return;
  ItemTree::Node* node = NodeOf(item);
  // A tap on a partly checked node checks all of it.
  const bool checked = item->checkState(0) != Qt::Unchecked;
  tree_->SetChecked(node, checked);
  for (int i = 0; i < view_->topLevelItemCount(); ++i) ShowChecks(view_->topLevelItem(i));
  ShowCounts();
}

// Goes from path to model node to view item. Null before the tree is loaded, or when the model has
// no node for the path.
QTreeWidgetItem* FilesPage::ItemOf(std::u16string_view path) const {
  if (tree_ == nullptr) return nullptr;
  const ItemTree::Node* node = tree_->Find(path);
  if (node == nullptr) return nullptr;
  for (int i = 0; i < view_->topLevelItemCount(); ++i) {
    if (QTreeWidgetItem* found = FindItem(view_->topLevelItem(i), node)) return found;
  }
  return nullptr;
}

// Compares the category's node with the top-level items only; a node further down gives null.
QTreeWidgetItem* FilesPage::ItemOfCategory(uint32_t bits) const {
  if (tree_ == nullptr) return nullptr;
  const ItemTree::Node* node = tree_->category(bits);
  for (int i = 0; node != nullptr && i < view_->topLevelItemCount(); ++i) {
    if (NodeOf(view_->topLevelItem(i)) == node) return view_->topLevelItem(i);
  }
  return nullptr;
}

void FilesPage::OnSetActive() {
  const ErrorCode e = Load();
  if (e != err::kOk) ShowError(context_->prompter, u"", u"", e);
}

// Leaves the stored selection alone when the user changed nothing, except for a predefined
// project: its selection comes from the preset and has to be written even if this page was never
// opened, which is why Load may first run here. An empty selection is refused with a warning, and
// false keeps the sheet open.
bool FilesPage::StoreAndValidate() {
  const bool predefined = context_->preset.predefined();
  if (tree_ != nullptr && !tree_->changed() && !predefined) return true;
  if (tree_ == nullptr && !predefined) return true;  // never shown: nothing changed
  if (const ErrorCode e = Load(); e != err::kOk) {
    ShowError(context_->prompter, Res().Message("save_selection_failed").toStdU16String(), u"", e);
    return true;
  }
  bool empty = false;
  // Saves to the copy's folder, not the project's, because GeneralPage puts the folder of a new
  // project into the copy.
  const ErrorCode saved = tree_->Save(SelectionFolder(context_->copy), &empty);
  // Tested before the error code, so that an empty selection gets its own warning.
  if (empty) {
    if (context_->prompter != nullptr) {
      context_->prompter->ShowMessage(Res().Message("selection_empty").toStdU16String(),
                                      Res().Text("caption.warning").toStdU16String(),
                                      kMbOk | kMbIconExclamation);
    }
    return false;
  }
  if (saved != err::kOk) ShowError(context_->prompter, Res().Message("save_selection_failed").toStdU16String(), u"", saved);
  return true;
}

}  // namespace talvo::ui
