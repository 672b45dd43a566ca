/*
 * Provides the Qt application for the whole test program, a fresh device and known global state
 * for each test, and a script that answers modal windows. The script works by polling: a timer
 * notices the active modal window, records it once and posts the answer to the event loop. The
 * fixtures reset globals such as the options, the project list and the trace threshold, so order
 * matters: the device is made before they are loaded and dropped after they are cleared.
 */
#include "ui/tests/ui_test_support.h"

#include <QApplication>
#include <QTimer>

#include "base/filetime.h"
#include "core/card_list.h"
#include "core/options.h"
#include "core/prompter.h"
#include "core/registry_key.h"
#include "core/trace_log.h"
#include "device/device_reset.h"
#include "project/folder_tree.h"
#include "project/project.h"
#include "project/project_file.h"
#include "project/project_list.h"
#include "ui/framework/custom_controls.h"
#include "ui/framework/dialog_page.h"
#include "ui/framework/input_panel.h"
#include "ui/framework/message_box.h"
#include "ui/framework/page_window.h"
#include "ui/framework/screen_metrics.h"

namespace talvo::ui::testing {
namespace {

void QuietPlatformNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (message.startsWith(QStringLiteral("This plugin does not support"))) return;
  std::fprintf(stderr, "%s\n", qPrintable(message));
  if (type == QtFatalMsg) std::abort();
}

// One application for the whole test program, on the offscreen platform.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    qInstallMessageHandler(&QuietPlatformNotes);
    // The platform is chosen while QApplication is constructed, so the variable must be set first.
    // A value that is already set wins, which lets a caller run the tests on another platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they must live as long as it does; hence
    // the statics.
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    // Tests close their windows all the time; without this, closing the last one would ask the
    // application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership, so
// the object is never deleted here.
[[maybe_unused]] ::testing::Environment* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

void ProcessEvents() {
  // Handling an event can queue further ones; the repeated passes give those a turn too.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

ModalScript::ModalScript() {
  auto* timer = new QTimer;
  timer->setInterval(5);
  // The timer also fires in the nested event loop of a modal window, which is how a script acts
  // while the test is blocked in DoModal. The script owns the timer, so the captured pointer
  // cannot outlive it.
  QObject::connect(timer, &QTimer::timeout, [this] { Poll(); });
  timer->start();
  timer_.reset(timer);
}

ModalScript::~ModalScript() = default;

void ModalScript::ThenAnswer(int answer) {
  Then([answer](QWidget* modal) {
    // Does nothing for a window that is not a message box, so the answer must be queued at the
    // place where a box is due.
    if (auto* box = qobject_cast<MessageBox*>(modal)) box->Answer(answer);
  });
}

void ModalScript::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || !modal->isVisible()) return;
  // Each window is served once, however many ticks it stays open. A guarded pointer turns null
  // when its window is destroyed, so a new window at the same address is still taken as new.
  for (const QPointer<QWidget>& known : known_) {
    if (known == modal) return;
  }
  known_.emplace_back(modal);
  SeenModal seen;
  if (auto* box = qobject_cast<MessageBox*>(modal)) {
    seen.kind = QStringLiteral("message");
    seen.text = box->text();
    seen.caption = box->caption();
  } else if (auto* window = qobject_cast<PageWindow*>(modal)) {
    seen.kind = QString::fromLatin1(window->page()->metaObject()->className());
    seen.caption = window->page()->Title();
  }
  seen_.push_back(seen);
  if (next_ < handlers_.size()) {
    // The index moves on before the handler runs, so a window that the handler itself opens gets
    // the next one. The copy stays valid if the vector grows, and the posted call is dropped if
    // the window is destroyed first.
    Handler handler = handlers_[next_++];
    // The handler runs from the event loop of the modal window, not inside this poll.
    QTimer::singleShot(0, modal, [handler, modal] { handler(modal); });
    return;
  }
  if (auto* box = qobject_cast<MessageBox*>(modal)) {
    QTimer::singleShot(0, box, [box] { box->Answer(box->answers().back()); });
  } else if (auto* window = qobject_cast<PageWindow*>(modal)) {
    QTimer::singleShot(0, window, [window] { window->reject(); });
  }
}

void WindowTest::SetUp() {
  dev_ = std::make_unique<talvo::testing::TestDevice>();
  dev_->AddCard(u"Storage Card");
  RegistryKey owner(u"ControlPanel\\Owner", platform::RegRoot::kCurrentUser);
  ASSERT_TRUE(owner.open(u"", true) && owner.setString(u"Owner", u"Alex Morgan"));
  SetScreenSize(QSize(240, 320));
  RegisterCustomControls();
  // Comes before the assignments below, which replace single loaded values for the tests.
  LoadOptions(&GlobalOptions());
  // No summary after a manual backup unless a test asks for it: the windows that follow a
  // backup are the tests' own business.
  GlobalOptions().ReportAfterBackup = 0;
  GlobalOptions().BeepAfterBackup = 0;
  GlobalOptions().TraceLevel = 3;
  TraceLog::set_threshold(3);
  RefreshCardList();
  // Drops the entries of the previous test before the list is read from the new device.
  Projects() = ProjectList();
  Projects().GetProjectList();
  InputPanel::Instance().Lower();
}

void WindowTest::TearDown() {
  // Queued events run first, while the device they may use still exists.
  ProcessEvents();
  Projects() = ProjectList();
  TraceLog::set_threshold(0);
  UnregisterCustomControls();
  CancelPendingTurnOff();  // a completion's turn-off must not outlive the device
  dev_.reset();
}

void MainFrameTest::OpenMainFrame() {
  StartRequest r;
  r.scheduledTime = kNoScheduledTime;
  frame_ = std::make_unique<MainFrame>(r);
  ASSERT_EQ(frame_->Create(), 0u);
  ProcessEvents();
}

void MainFrameTest::TearDown() {
  frame_.reset();
  WindowTest::TearDown();
}

std::string WindowTest::TraceLogText() {
  if (!dev_->Exists(TraceLog::kPath)) return {};
  return dev_->ReadFile(TraceLog::kPath);
}

void WindowTest::AddProject(const std::u16string& name) {
  Project p;
  p.folder = u"\\Storage Card\\TalvoBackup\\" + name + u"\\";
  // The folder has to exist before the project file is saved into it; the list is read again
  // afterwards so that the new project can be found by name.
  ASSERT_EQ(CreateFolderPath(p.folder), 0u);
  ASSERT_EQ(SaveProject(p), 0u);
  Projects().GetProjectList();
}

FileTime WindowTest::ScheduleFullBackupNow(Project& project) {
  const FileTime now = clock()->LocalNow();
  const SystemTime t = FileTimeToSystemTime(now);
  project.record.flags |= kProjectFlagScheduledFull;
  project.record.schedule_days = 0x7F;
  // Seconds since midnight, cut to the minute: 14:35:20 gives (14 * 60 + 35) * 60 = 52500.
  project.record.schedule_seconds = static_cast<uint32_t>((t.hour * 60 + t.minute) * 60);
  EXPECT_EQ(SaveProject(project), 0u);
  GlobalOptions().AllowSchedule = 1;
  // Takes off the part of the minute that has passed, so 14:35:20 becomes 14:35:00 and matches the
  // seconds stored above.
  return now - (now % (60 * kFileTimeTicksPerSecond));
}

}  // namespace talvo::ui::testing
