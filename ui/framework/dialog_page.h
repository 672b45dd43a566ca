#pragma once
// The base of every dialog and property-sheet page: a full-screen page built for a dialog
// template, with its title, its soft keys, the page protocol of the sheets and the rules
// every page of the program follows:
//   - a text input that gets the focus is remembered and raises the input panel (an edit
//     box only when the device has no keyboard, an editable combo box always); a command
//     of another control forgets it and lowers the panel;
//   - the page's title label is dark blue, its rules are one-pixel lines;
//   - the help key sends the command 57670;
//   - a change of the page's size (the input panel going up or down) calls Relayout;
//   - the arrow keys move between the page's buttons;
//   - closing the window ends the page with the cancel result (2).
//
// Threading: the window thread.

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <cstdint>

#include "ui/framework/menu_spec.h"

namespace talvo::ui {

class PageWindow;

inline constexpr int kResultOk = 1;
inline constexpr int kResultCancel = 2;
inline constexpr uint32_t kCommandOk = 1;
inline constexpr uint32_t kCommandCancel = 2;
inline constexpr uint32_t kCommandHelp = 57670;
inline constexpr uint32_t kCommandDone = 32783;
inline constexpr uint32_t kCommandSheetCancel = 32782;

class DialogPage : public QWidget {
  Q_OBJECT

 public:
  // `template_id` is the dialog resource the page stands for; `owner` the window it
  // belongs to (may be null).
  DialogPage(int template_id, QWidget* owner);
  ~DialogPage() override;

  int template_id() const { return template_id_; }
  QWidget* owner() const { return owner_; }

  // Runs the page as a modal full-screen dialog; the result it ended with.
  int DoModal();
  // Ends the page's window with `result`.
  void EndDialog(int result);

  // The title in the navigation bar and the soft keys while the page is a dialog.
  virtual QString Title() const;
  virtual MenuBarSpec MenuBar() const { return {}; }
  // The shell's "ok" button in the navigation bar (it sends command 1).
  virtual bool HasDoneButton() const { return false; }
  // The anchor of the page's help in the help file, or empty.
  virtual QString HelpAnchor() const { return {}; }

  // Called once the page is in its window, before it shows.
  virtual void OnInitDialog() {}
  // A command of a control, a menu or a soft key. The default ends a modal page on 1 and 2
  // and opens the help on 57670; true when handled.
  virtual bool OnCommand(uint32_t id);
  // Property-sheet pages: store and check the values; false keeps the sheet open.
  virtual bool StoreAndValidate() { return true; }
  // Property-sheet pages: the page was made the current tab.
  virtual void OnSetActive() {}
  // The page's area changed its size.
  virtual void Relayout() {}

  // Sends command `id` to the page as a control does: the input-panel rule, then OnCommand.
  void SendCommand(uint32_t id, QWidget* source = nullptr);
  // Replaces the soft keys while the page is a dialog.
  void SetMenuBar(const MenuBarSpec& spec);
  // The label drawn as the page's title and the line under it.
  void AttachTitle(QLabel* title, QWidget* rule);
  // A new one-pixel rule.
  QWidget* MakeRule();

  // The page protocol of the sheets.
  bool visited = false;
  bool changed = false;
  // The text input that last had the focus, or null.
  QWidget* remembered_input() const { return remembered_input_; }
  // The window that shows the page, or null.
  PageWindow* window() const { return window_; }

 protected:
  // The window is being closed (Escape, the window manager): ends the page with the
  // cancel result unless the page decides otherwise.
  virtual void OnCloseRequest() { EndDialog(kResultCancel); }
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class PageWindow;
  void OnFocusChanged(QWidget* old_widget, QWidget* now);

  int template_id_;
  QPointer<QWidget> owner_;
  PageWindow* window_ = nullptr;
  QPointer<QWidget> remembered_input_;
  QSize last_size_;
};

// Whether `widget` is a text input of the input-panel rule: an enabled edit box that is
// not read-only, or an enabled combo box that takes typed text.
bool IsTextInput(const QWidget* widget);

}  // namespace talvo::ui
