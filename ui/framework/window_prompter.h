#pragma once
// The engine's questions and messages answered by the windows: message boxes and small
// pages owned by a window. A call from another thread (the free-space question of a
// backup comes from its worker) is carried to the window thread and waits there for the
// answer.
//
// Threading: any thread; the boxes always run on the window thread, which must be
// running its event loop (a modal window) while another thread asks.

#include <QPointer>
#include <QWidget>

#include <functional>

#include "core/prompter.h"

namespace talvo::ui {

class WindowPrompter final : public Prompter {
 public:
  explicit WindowPrompter(QWidget* owner) : owner_(owner) {}

  // Called with true before a box or page opens and false after it closed (the main
  // window's dialog-open rule).
  void set_dialog_hook(std::function<void(bool)> hook) { hook_ = std::move(hook); }

  int ShowMessage(std::u16string_view text, std::u16string_view caption, uint32_t style) override;
  bool AskText(std::u16string_view title, std::u16string_view prompt, size_t max_length, bool masked,
               std::u16string* answer) override;
  bool AskSaveFile(std::u16string_view title, std::u16string_view filter_name, std::u16string_view extension,
                   std::u16string_view folder, std::u16string* answer) override;
  bool Choose(std::u16string_view title, std::u16string_view prompt, const std::vector<std::u16string>& choices,
              size_t* index) override;

 private:
  // Runs `body` on the window thread and waits for it.
  void OnWindowThread(const std::function<void()>& body);

  QPointer<QWidget> owner_;
  std::function<void(bool)> hook_;
};

}  // namespace talvo::ui
