/*
 * Answers the program's questions with message boxes and small modal pages, whichever thread asks.
 * A question wraps its page in a lambda and gives it to OnWindowThread, which runs it at once or
 * carries it to the window thread and blocks, calling the hook before and after. The lambdas write
 * straight into the caller's variables, which works because the call returns only after the page
 * has closed. For the three pages, `answer` or `index` holds the starting value and is overwritten
 * only when the user accepts.
 */
#include "ui/framework/window_prompter.h"

#include <QCoreApplication>
#include <QThread>

#include "ui/framework/message_box.h"
#include "ui/framework/save_file_page.h"
#include "ui/framework/text_pages.h"

namespace talvo::ui {
namespace {

QString Q(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

void WindowPrompter::OnWindowThread(const std::function<void()>& body) {
  auto run = [this, &body] {
    if (hook_) hook_(true);
    body();
    if (hook_) hook_(false);
  };
  // A blocking queued call to the thread that makes it would deadlock, so on the window thread the
  // body runs directly.
  if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
    run();
  } else {
    QMetaObject::invokeMethod(QCoreApplication::instance(), run, Qt::BlockingQueuedConnection);
  }
}

int WindowPrompter::ShowMessage(std::u16string_view text, std::u16string_view caption, uint32_t style) {
  int answer = kIdCancel;
  OnWindowThread([&] { answer = ShowMessageBox(owner_.data(), Q(text), Q(caption), style); });
  return answer;
}

bool WindowPrompter::AskText(std::u16string_view title, std::u16string_view prompt, size_t max_length, bool masked,
                             std::u16string* answer) {
  bool accepted = false;
  OnWindowThread([&] {
    TextPromptPage page(Q(title), Q(prompt), static_cast<int>(max_length), masked, owner_.data());
    page.edit()->setText(Q(*answer));
    if (page.DoModal() == kResultOk) {
      *answer = page.edit()->text().toStdU16String();
      accepted = true;
    }
  });
  return accepted;
}

bool WindowPrompter::AskSaveFile(std::u16string_view title, std::u16string_view filter_name,
                                 std::u16string_view extension, std::u16string_view folder, std::u16string* answer) {
  bool accepted = false;
  OnWindowThread([&] {
    SaveFilePage page(Q(title), Q(filter_name), Q(extension), std::u16string(folder), Q(*answer), owner_.data());
    if (page.DoModal() == kResultOk) {
      *answer = page.path();
      accepted = true;
    }
  });
  return accepted;
}

bool WindowPrompter::Choose(std::u16string_view title, std::u16string_view prompt,
                            const std::vector<std::u16string>& choices, size_t* index) {
  bool accepted = false;
  OnWindowThread([&] {
    QStringList items;
    for (const auto& c : choices) items << Q(c);
    ChoicePage page(Q(title), Q(prompt), items, static_cast<int>(*index), owner_.data());
    // currentRow() is -1 when nothing is selected; cast to size_t that would become a huge index,
    // so it counts as no choice.
    if (page.DoModal() == kResultOk && page.list()->currentRow() >= 0) {
      *index = static_cast<size_t>(page.list()->currentRow());
      accepted = true;
    }
  });
  return accepted;
}

}  // namespace talvo::ui
