/*
 * Builds the edit menu for single-line and multi-line boxes from shared templates, with small
 * overloads covering what differs between the two Qt classes. BuildFor reads the box's state to
 * enable the items and supplies a callback that acts on the live box. Install opens the menu from
 * two triggers, Qt's context-menu request and a hold timed by an event filter. A new menu is built
 * at each opening, so its items match the box and the clipboard at that moment.
 */
#include "ui/controls/edit_context_menu.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

#include "ui/framework/menu_spec.h"
#include "ui/framework/resources.h"
#include "ui/framework/screen_metrics.h"

namespace talvo::ui {
namespace {

// An empty string counts as no text, so Paste is not offered when it would insert nothing.
bool ClipboardHasText() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data != nullptr && data->hasText() && !data->text().isEmpty();
}

// What the menu needs of a box, for both kinds of edit.
struct EditBox {
  bool enabled;
  bool writable;  // enabled and not read-only
  bool empty;
  bool can_undo;
  std::function<void(int)> act;
};

std::unique_ptr<QMenu> BuildMenu(const EditBox& box, QWidget* parent) {
  auto menu = std::make_unique<QMenu>(parent);
  StyleMenu(menu.get());
  auto add = [&](int id, bool enabled) {
    QAction* action = menu->addAction(Res().Text("menu.edit." + std::to_string(id)));
    action->setData(id);
    action->setEnabled(enabled);
    // The callback is copied because the EditBox is a local of BuildFor and is gone before an item
    // can be triggered. With the menu as context object, the connection ends with the menu.
    QObject::connect(action, &QAction::triggered, menu.get(), [act = box.act, id] { act(id); });
  };
  add(kEditUndo, box.writable && box.can_undo);
  menu->addSeparator();
  add(kEditCut, box.writable && !box.empty);
  add(kEditCopy, !box.empty);
  add(kEditPaste, box.writable && ClipboardHasText());
  add(kEditClear, box.writable && !box.empty);
  menu->addSeparator();
  add(kEditSelectAll, box.enabled && !box.empty);
  return menu;
}

// Opens the menu on the context-menu request and after a tap held for half a second.
class TapAndHold : public QObject {
 public:
  // Being a child of the target, the filter is deleted with it. The single-shot timer starts at a
  // left press and opens the menu at the press point unless a release or a larger movement stops
  // it first.
  TapAndHold(QWidget* target, std::function<void(QPoint)> open) : QObject(target), target_(target), open_(open) {
    timer_.setSingleShot(true);
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, [this] { open_(press_); });
    target->installEventFilter(this);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
          press_ = mouse->position().toPoint();
          timer_.start();
        }
        break;
      }
      case QEvent::MouseMove:
        // Small jitter of the finger is tolerated. The distance is |dx| + |dy|: where Px(6) is 6,
        // a drift of (3, 3) keeps the timer running and (4, 3) stops it.
        if ((static_cast<QMouseEvent*>(event)->position().toPoint() - press_).manhattanLength() > Px(6)) timer_.stop();
        break;
      case QEvent::MouseButtonRelease:
        timer_.stop();
        break;
      default:
        break;
    }
    // Nothing is consumed, so the box still places its cursor and selects text as usual.
    return false;
  }

 private:
  QWidget* target_;
  std::function<void(QPoint)> open_;
  QTimer timer_;
  QPoint press_;
};

template <typename Edit>
void Install(Edit* edit, QWidget* surface) {
  edit->setContextMenuPolicy(Qt::CustomContextMenu);
  // Becomes null when the box is deleted, so a late trigger does nothing instead of using a
  // dangling pointer.
  QPointer<Edit> guarded(edit);
  auto open = [guarded, surface](QPoint at) {
    if (!guarded) return;
    std::unique_ptr<QMenu> menu = BuildEditContextMenu(guarded.data());
    // Blocks in a nested event loop until an item is chosen or the menu is dismissed; the menu is
    // destroyed afterwards.
    menu->exec(surface->mapToGlobal(at));
  };
  QObject::connect(edit, &QWidget::customContextMenuRequested, edit, [open, edit, surface](QPoint at) {
    open(surface == edit ? at : surface->mapFrom(edit, at));
  });
  new TapAndHold(surface, open);
}

// What differs between the two kinds of edit box.
bool IsEmpty(const QLineEdit* e) { return e->text().isEmpty(); }
bool IsEmpty(const QPlainTextEdit* e) { return e->document()->isEmpty(); }
bool CanUndo(const QLineEdit* e) { return e->isUndoAvailable(); }
bool CanUndo(const QPlainTextEdit* e) { return e->document()->isUndoAvailable(); }
void ForgetUndo(QLineEdit* e) {
  // Setting the text empties the undo buffer.
  const QString text = e->text();
  // setText also moves the cursor to the end, so its position is saved and put back.
  const int cursor = e->cursorPosition();
  e->setText(text);
  e->setCursorPosition(cursor);
}
void ForgetUndo(QPlainTextEdit* e) { e->document()->clearUndoRedoStacks(); }
// Deletes the selection, or all of the text when nothing is selected.
void ClearText(QLineEdit* e) {
  // Without a selection, del would remove just the character to the right of the cursor.
  if (!e->hasSelectedText()) e->selectAll();
  e->del();
}
void ClearText(QPlainTextEdit* e) {
  // textCursor returns a copy, so selecting everything in it does not change the selection shown
  // in the box; the removal still edits the shared document.
  QTextCursor cursor = e->textCursor();
  if (!cursor.hasSelection()) cursor.select(QTextCursor::Document);
  cursor.removeSelectedText();
}

template <typename Edit>
std::unique_ptr<QMenu> BuildFor(Edit* edit) {
  EditBox box;
  box.enabled = edit->isEnabled();
  box.writable = box.enabled && !edit->isReadOnly();
  box.empty = IsEmpty(edit);
  box.can_undo = CanUndo(edit);
  QPointer<Edit> guarded(edit);
  box.act = [guarded](int id) {
    if (!guarded) return;
    Edit* e = guarded.data();
    switch (id) {
      case kEditUndo:
        e->undo();
        // Undo goes back one time only: with the history gone there is nothing to redo, and the
        // next menu shows Undo disabled until the text is edited again.
        ForgetUndo(e);
        break;
      case kEditCut: e->cut(); break;
      case kEditCopy: e->copy(); break;
      case kEditPaste:
        e->paste();
        // Leaves the whole text selected, not just the pasted part, so that typing next replaces
        // all of it.
        e->selectAll();
        break;
      case kEditClear: ClearText(e); break;
      case kEditSelectAll: e->selectAll(); break;
      default: break;
    }
  };
  return BuildMenu(box, edit);
}

}  // namespace

std::unique_ptr<QMenu> BuildEditContextMenu(QLineEdit* edit) { return BuildFor(edit); }
std::unique_ptr<QMenu> BuildEditContextMenu(QPlainTextEdit* edit) { return BuildFor(edit); }

void InstallEditContextMenu(QLineEdit* edit) { Install(edit, edit); }
void InstallEditContextMenu(QPlainTextEdit* edit) { Install(edit, edit->viewport()); }

}  // namespace talvo::ui
