#pragma once
// The context menu of edit boxes, opened by a tap-and-hold (or the right button) at the
// tap point: "Undo", "Cut", "Copy", "Paste", "Clear", "SelectAll". Items that cannot act
// are disabled: "Undo" for a disabled box or with nothing to undo, "Copy" for an empty
// box, "Paste" for a disabled box or without text on the clipboard, "Cut", "Clear" and
// "SelectAll" for an empty or disabled box. A read-only box counts as disabled for the
// items that would change it.
//
// Threading: the window thread.

#include <QMenu>
#include <QPoint>

#include <memory>

class QLineEdit;
class QPlainTextEdit;

namespace talvo::ui {

inline constexpr int kEditUndo = 100;
inline constexpr int kEditCut = 101;
inline constexpr int kEditCopy = 102;
inline constexpr int kEditPaste = 103;
inline constexpr int kEditClear = 104;
inline constexpr int kEditSelectAll = 105;

// Replaces the box's own context menu with this one, also on a tap-and-hold.
void InstallEditContextMenu(QLineEdit* edit);
void InstallEditContextMenu(QPlainTextEdit* edit);

// The menu for the box in its current state; its actions carry the item numbers as data
// and act on the box when triggered.
std::unique_ptr<QMenu> BuildEditContextMenu(QLineEdit* edit);
std::unique_ptr<QMenu> BuildEditContextMenu(QPlainTextEdit* edit);

}  // namespace talvo::ui
