// The window framework: the property sheet's accept rule, the input-panel rule, the
// page rules (help key, close, relayout), message boxes, and questions asked from a
// worker thread.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <thread>

#include "core/prompter.h"
#include "core/registry_key.h"
#include "ui/framework/input_panel.h"
#include "ui/framework/message_box.h"
#include "ui/framework/page_window.h"
#include "ui/framework/property_sheet.h"
#include "ui/framework/window_prompter.h"
#include "ui/tests/ui_test_support.h"

namespace talvo::ui {
namespace {

using testing::ModalScript;
using testing::ProcessEvents;

class FrameworkTest : public testing::WindowTest {};

// A sheet page that accepts or refuses, and counts what was stored.
class CountingPage : public DialogPage {
 public:
  // All pages of a sheet write to one log, so it shows the order in which they were asked. The
  // caller owns the log, and it must outlive the pages.
  CountingPage(int id, bool accept, std::vector<int>* log) : DialogPage(id, nullptr), accept_(accept), log_(log) {}
  bool StoreAndValidate() override {
    // The number is logged before the answer is given, so a refusing page appears in the log too.
    log_->push_back(template_id());
    return accept_;
  }
  void set_accept(bool accept) { accept_ = accept; }

 private:
  bool accept_;
  std::vector<int>* log_;
};

TEST_F(FrameworkTest, RefusingSheetPageKeepsTheSheetOpenOnIt) {
  std::vector<int> stored;
  PropertySheet sheet(11, nullptr);
  sheet.AddPage(std::make_unique<CountingPage>(254, true, &stored));
  auto refusing = std::make_unique<CountingPage>(255, false, &stored);
  // The sheet takes ownership in the next line, so the plain pointer is fetched first. It stays
  // usable while the sheet holds the page.
  CountingPage* second = refusing.get();
  sheet.AddPage(std::move(refusing));
  sheet.AddPage(std::make_unique<CountingPage>(256, true, &stored));
  // The test gives the page no title. The tab's text follows from the page number 255.
  EXPECT_EQ(sheet.tabs()->tabText(1), QStringLiteral("Encryption"));

  int result = -1;
  // DoModal blocks, so the steps are queued beforehand and run inside its event loop.
  QTimer::singleShot(0, &sheet, [&] {
    sheet.SendCommand(kCommandDone);
    // Still open, on the refusing page; the third page stored nothing.
    EXPECT_TRUE(sheet.window()->isVisible());
    EXPECT_EQ(sheet.current_page(), second);
    EXPECT_EQ(stored, (std::vector<int>{254, 255}));
    // The second attempt starts again at the first page, not at the one that refused. With the log
    // cleared, a full pass therefore leaves 254, 255, 256.
    second->set_accept(true);
    stored.clear();
    sheet.SendCommand(kCommandDone);
  });
  result = sheet.DoModal();
  EXPECT_EQ(result, kResultOk);
  EXPECT_EQ(stored, (std::vector<int>{254, 255, 256}));
}

TEST_F(FrameworkTest, CancelledSheetStoresNothing) {
  std::vector<int> stored;
  PropertySheet sheet(11, nullptr);
  sheet.AddPage(std::make_unique<CountingPage>(254, true, &stored));
  // Cancelling ends the loop without calling StoreAndValidate on the page, so the log stays empty.
  QTimer::singleShot(0, &sheet, [&] { sheet.SendCommand(kCommandSheetCancel); });
  EXPECT_EQ(sheet.DoModal(), kResultCancel);
  EXPECT_TRUE(stored.empty());
}

class FormPage : public DialogPage {
 public:
  FormPage() : DialogPage(0, nullptr) {
    edit = new QLineEdit(this);
    combo = new QComboBox(this);
    // Being editable makes this combo box a text input for the panel rule, while the list below
    // stays a pure drop-down.
    combo->setEditable(true);
    list = new QComboBox(this);
    button = new QPushButton(QStringLiteral("Go"), this);
    edit->setGeometry(0, 0, 100, 20);
    combo->setGeometry(0, 30, 100, 20);
    list->setGeometry(0, 60, 100, 20);
    button->setGeometry(0, 90, 100, 20);
    connect(button, &QPushButton::clicked, this, [this] { SendCommand(7, button); });
  }
  bool OnCommand(uint32_t id) override {
    // The command is recorded first and then passed on, so the page still handles it as usual.
    commands.push_back(id);
    return DialogPage::OnCommand(id);
  }
  // Layouts are merely counted, and the controls keep the places given in the constructor.
  void Relayout() override { ++relayouts; }

  QLineEdit* edit;
  QComboBox* combo;
  QComboBox* list;
  QPushButton* button;
  std::vector<uint32_t> commands;
  int relayouts = 0;
};

TEST_F(FrameworkTest, TextInputsRaiseTheInputPanelAndOtherControlsLowerIt) {
  FormPage page;
  PageWindow window(&page, nullptr);
  window.show();
  QApplication::setActiveWindow(&window);
  // The panel is one object shared by the whole process. Its state outlasts a test, which is why
  // it is lowered explicitly here and again at the end.
  InputPanel& panel = InputPanel::Instance();

  page.list->setFocus();
  ProcessEvents();
  panel.Lower();  // the window gave the edit box the focus first
  // The list already has the focus, and setting it again would send no focus event. Going over the
  // button makes the list receive a new one.
  page.button->setFocus();
  page.list->setFocus();  // a pure drop-down list is no text input
  ProcessEvents();
  EXPECT_FALSE(panel.up());
  page.edit->setFocus();
  ProcessEvents();
  EXPECT_TRUE(panel.up());
  EXPECT_EQ(page.remembered_input(), page.edit);
  // click() moves no focus, and no events are processed before the checks, so the panel goes down
  // and the remembered box is forgotten within the click itself.
  page.button->click();
  EXPECT_FALSE(panel.up());
  EXPECT_EQ(page.remembered_input(), nullptr);
  EXPECT_EQ(page.commands, (std::vector<uint32_t>{7}));

  // With a hardware keyboard an edit box leaves the panel down; a combo box still raises it.
  RegistryKey shell(u"Software\\Microsoft\\Shell", platform::RegRoot::kCurrentUser);
  ASSERT_TRUE(shell.open(u"", true));
  // The value is written while the window is open and takes effect at the next focus change,
  // without reopening the window.
  ASSERT_TRUE(shell.setDword(u"HasKeyboard", 1));
  // The edit box kept the focus through the click above, so the focus must leave it before it can
  // arrive again.
  page.button->setFocus();
  page.edit->setFocus();
  ProcessEvents();
  EXPECT_FALSE(panel.up());
  page.combo->setFocus();
  ProcessEvents();
  EXPECT_TRUE(panel.up());
  // The panel makes the page less tall, and the page lays itself out again.
  EXPECT_LT(page.height(), 320 - 42);
  // A lower bound is used because further layouts are allowed.
  EXPECT_GE(page.relayouts, 2);
  panel.Lower();
}

TEST_F(FrameworkTest, HelpKeyAndClosingTheWindow) {
  FormPage page;
  QTimer::singleShot(0, &page, [&] {
    page.button->setFocus();
    // The key goes to the button, not the page, so this also checks that the page gets the help
    // key from a focused child.
    QTest::keyClick(page.button, Qt::Key_F1);
    page.window()->reject();  // Escape, or the close button of a desktop
  });
  EXPECT_EQ(page.DoModal(), kResultCancel);
  // Closing the window gives the cancel result but sends no command, so help is the sole entry.
  EXPECT_EQ(page.commands, (std::vector<uint32_t>{kCommandHelp}));
}

TEST_F(FrameworkTest, MessageBoxAnswers) {
  // The answers are listed in button order. Escape gives Cancel where there is such a button, No
  // for a plain yes/no question, and Ok when that is the single choice.
  struct Case {
    uint32_t style;
    std::vector<int> answers;
    int escape;
  } cases[] = {
      {kMbOk, {kIdOk}, kIdOk},
      {kMbYesNo | kMbIconQuestion, {kIdYes, kIdNo}, kIdNo},
      {kMbYesNoCancel, {kIdYes, kIdNo, kIdCancel}, kIdCancel},
      {kMbOkCancel, {kIdOk, kIdCancel}, kIdCancel},
      {kMbRetryCancel, {kIdRetry, kIdCancel}, kIdCancel},
  };
  for (const Case& c : cases) {
    MessageBox box(nullptr, QStringLiteral("Delete current project?"), QStringLiteral("Delete"), c.style);
    EXPECT_EQ(box.answers(), c.answers);
    // exec() blocks, so the key press is queued before it and delivered once the box runs.
    QTimer::singleShot(0, &box, [&box] { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_EQ(box.exec(), c.escape) << c.style;
  }
  // The default button is the second one with kMbDefButton2.
  MessageBox box(nullptr, QStringLiteral("Go on?"), QString(), kMbYesNo | kMbDefButton2);
  QTimer::singleShot(0, &box, [&box] { QTest::keyClick(&box, Qt::Key_Return); });
  EXPECT_EQ(box.exec(), kIdNo);
}

TEST_F(FrameworkTest, QuestionsFromAWorkerThreadAreAskedOnTheWindowThread) {
  QWidget owner;
  WindowPrompter prompter(&owner);
  int hooks = 0;
  prompter.set_dialog_hook([&](bool) { ++hooks; });
  // The script has to be in place before the worker asks, since it stands in for the user and ends
  // the modal box.
  ModalScript script;
  script.ThenAnswer(kIdNo);
  int answer = 0;
  bool done = false;
  // ShowMessage holds the worker until the window thread has the answer, so this thread must keep
  // processing events. The lambda writes to locals by reference, so they have to exist until the
  // join.
  std::thread worker([&] {
    answer = prompter.ShowMessage(u"There might be not enough space on your card for a new backup.\nContinue?",
                                  u"Warning", kMbYesNo | kMbIconQuestion);
    done = true;
  });
  while (!done) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  // Joining before the loop would deadlock: this thread would wait for the worker, and the worker
  // for an answer from this thread.
  worker.join();
  EXPECT_EQ(answer, kIdNo);
  // One question runs the hook twice.
  EXPECT_EQ(hooks, 2);
  ASSERT_EQ(script.seen().size(), 1u);
  EXPECT_EQ(script.seen()[0].caption, QStringLiteral("Warning"));
}

TEST_F(FrameworkTest, TextPromptKeepsWhatWasTypedOnlyWhenAccepted) {
  WindowPrompter prompter(nullptr);
  ModalScript script;
  // The steps are used up in order, one for each AskText below: the first types a name and accepts
  // it with Return, the second closes the window.
  script.Then([](QWidget* modal) {
    auto* window = qobject_cast<PageWindow*>(modal);
    auto* edit = window->findChild<QLineEdit*>();
    edit->setText(QStringLiteral("Photos 2"));
    QTest::keyClick(edit, Qt::Key_Return);
  });
  script.Then([](QWidget* modal) { qobject_cast<PageWindow*>(modal)->reject(); });
  std::u16string name = u"Photos";
  EXPECT_TRUE(prompter.AskText(u"Rename to", u"Rename to", 22, false, &name));
  EXPECT_EQ(name, u"Photos 2");
  // The refused prompt leaves the string as it was, so it still holds the name accepted before.
  EXPECT_FALSE(prompter.AskText(u"Rename to", u"Rename to", 22, false, &name));
  EXPECT_EQ(name, u"Photos 2");
}

}  // namespace
}  // namespace talvo::ui
