// The Today item, loaded from the real library by the small Today screen: what it shows
// for each state of the last backup (screenshots of each in the test's output folder,
// with the status image checked by its colour), the second line only with a next backup,
// the height it asks for, the re-read when "Notif" changes, and the program started when
// it is tapped; no window when the item is switched off.

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QtTest/qtestmouse.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/text.h"
#include "platform/process/process_table.h"
#include "platform/registry/registry.h"
#include "tests/support/device_programs.h"
#include "tests/support/test_device.h"
#include "today/host/today_screen.h"

namespace talvo::today {
namespace {

using talvo::testing::CalendarTime;

constexpr const char* kLibrary = TALVO_BIN_DIR "/TBToday.so";
constexpr std::u16string_view kTodayKey = u"Software\\Talvo\\Backup\\Today";
// The item's state, read through its properties (its class lives in the library).
QString LastText(QWidget* item) { return item->property("lastText").toString(); }
QString NextText(QWidget* item) { return item->property("nextText").toString(); }
bool HasNext(QWidget* item) { return item->property("hasNext").toBool(); }
int State(QWidget* item) { return item->property("errorState").toInt(); }
// Heights in pixels of one and two lines at the screen's DPI.
int Lines(int units, int dpi) { return (units * dpi + 48) / 96; }

// One application for the test program, on the offscreen platform.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "today_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

class TodayItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dev_ = std::make_unique<talvo::testing::TestDevice>();
    clock_ = dev_->UseSharedClock();
    ASSERT_NE(clock_, nullptr);
    // 2026-03-07 21:00 on the device, which the library sees too.
    clock_->SetUtc(CalendarTime(2026, 3, 7, 21, 0));
    setenv("TALVO_DEVICE", dev_->root().c_str(), 1);
  }
  void TearDown() override {
    screen_.reset();
    (void)dev_->device().processes().EndAll();
    dev_.reset();
  }
  void PutTime(std::u16string_view name, uint64_t t) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(t >> (8 * i));
    ASSERT_EQ(dev_->device().registry().PutValue(platform::RegRoot::kLocalMachine, kTodayKey, name,
                                                 platform::kRegBinary, bytes, 8),
              0u);
  }
  void PutString(std::u16string_view key, std::u16string_view name, std::u16string_view text) {
    std::u16string z(text);
    z.push_back(u'\0');
    ASSERT_EQ(dev_->device().registry().PutValue(platform::RegRoot::kLocalMachine, key, name, platform::kRegSz,
                                                 z.data(), z.size() * 2),
              0u);
  }
  void PutNotif(uint32_t n) {
    ASSERT_EQ(dev_->device().registry().PutValue(platform::RegRoot::kLocalMachine, kTodayKey, u"Notif",
                                                 platform::kRegDword, &n, 4),
              0u);
  }
  // A set folder with its project.error (empty for a successful backup, none when `status`
  // is negative).
  void PutSet(int64_t status) {
    const std::u16string folder = u"\\Storage Card\\TalvoBackup\\Default\\Owner 26-03-06 20-30\\";
    dev_->WriteFile(folder + u"project.comment", "");
    if (status == 0) dev_->WriteFile(folder + u"project.error", "");
    if (status > 0) {
      std::string bytes(8, '\0');
      for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(static_cast<uint32_t>(status) >> (8 * i));
      dev_->WriteFile(folder + u"project.error", bytes);
    }
    PutString(kTodayKey, u"LPath", folder);
  }
  QWidget* Open(bool enabled = true) {
    EXPECT_EQ(TodayScreen::Open(kLibrary, enabled, &screen_), enabled ? 0u : kNoItemWindow);
    if (!screen_) return nullptr;
    screen_->show();
    return screen_->item();
  }
  // The share of the status image's pixels near `colour`.
  static double ColourShare(const QImage& image, QColor colour) {
    const QRect area(28, 2, 16, 16);
    int hits = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
            std::abs(c.blue() - colour.blue()) < 40) {
          ++hits;
        }
      }
    }
    return hits / 256.0;
  }
  void Screenshot(const QImage& image, const QString& name) {
    const char* dir = std::getenv("TALVO_SCREENSHOT_DIR");
    const QString folder = dir ? QString::fromUtf8(dir) : QString::fromStdString(dev_->root() + "/shots");
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + "/today-" + name + ".png"));
  }

  std::unique_ptr<talvo::testing::TestDevice> dev_;
  platform::SharedClock* clock_ = nullptr;
  std::unique_ptr<TodayScreen> screen_;
};

TEST_F(TodayItemTest, EachStateOfTheLastBackupDrawsItsImage) {
  dev_->AddCard(u"Storage Card");
  const QColor green(46, 160, 67), red(200, 30, 30);
  const struct {
    const char* name;
    int64_t status;  // -2: no set folder; -1: no project.error
    int state;  // -1 unknown, 0 ok, 1 error, 3 cancelled
    bool green, red;
  } cases[] = {
      {"ok", 0, 0, true, false},
      {"error", 5, 1, false, true},
      {"running-or-crashed", 0xFFFFFFFF, 1, false, true},
      {"cancelled", 12000, 3, false, false},
      {"call", 0x20000070, 3, false, false},
      {"no-error-file", -1, 0, true, false},
      {"set-gone", -2, -1, false, false},
  };
  for (const auto& c : cases) {
    screen_.reset();
    (void)dev_->device().files().DeleteFile(u"\\Storage Card\\TalvoBackup\\Default\\Owner 26-03-06 20-30\\project.error");
    PutTime(u"LDate", CalendarTime(2026, 3, 6, 20, 30));
    if (c.status == -2) {
      PutString(kTodayKey, u"LPath", u"\\Storage Card\\TalvoBackup\\Default\\Gone\\");
    } else {
      PutSet(c.status);
    }
    QWidget* item = Open();
    ASSERT_NE(item, nullptr) << c.name;
    EXPECT_EQ(State(item), c.state) << c.name;
    EXPECT_TRUE(LastText(item).startsWith("Yesterday ")) << c.name << ": " << LastText(item).toStdString();
    const QImage image = screen_->Grab();
    Screenshot(image, c.name);
    EXPECT_EQ(ColourShare(image, green) > 0.2, c.green) << c.name;
    EXPECT_EQ(ColourShare(image, red) > 0.2, c.red) << c.name;
  }
}

TEST_F(TodayItemTest, TheNextLineAndTheHeightFollowTheNextBackup) {
  QWidget* item = Open();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(LastText(item), "Never");
  EXPECT_FALSE(HasNext(item));
  const int dpi = item->logicalDpiY();
  EXPECT_EQ(static_cast<int>(screen_->description().height), Lines(18, dpi));
  Screenshot(screen_->Grab(), "never");

  // A new next time reaches the item through "Notif": a full re-read.
  PutTime(u"LDate", CalendarTime(2026, 3, 4, 20, 0));
  PutTime(u"SDate", CalendarTime(2026, 3, 8, 8, 0));
  PutNotif(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return HasNext(item); }, 5000));
  EXPECT_TRUE(NextText(item).startsWith("Tomorrow ")) << NextText(item).toStdString();
  EXPECT_FALSE(LastText(item).startsWith("Yesterday")) << "three days ago: the weekday's name";
  EXPECT_TRUE(LastText(item).startsWith("Wednesday ")) << LastText(item).toStdString();
  EXPECT_EQ(screen_->Refresh(), 1) << "the height changed";
  EXPECT_EQ(static_cast<int>(screen_->description().height), Lines(36, dpi));
  EXPECT_EQ(screen_->Refresh(), 0);
  Screenshot(screen_->Grab(), "next");

  // No next alarm: one line again.
  PutTime(u"SDate", ~uint64_t{0});
  PutNotif(2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !HasNext(item); }, 5000));
  EXPECT_EQ(screen_->Refresh(), 1);
  EXPECT_EQ(static_cast<int>(screen_->description().height), Lines(18, dpi));
}

TEST_F(TodayItemTest, ATapStartsTheInstalledProgramAndASwitchedOffItemHasNoWindow) {
  talvo::testing::InstallProgram(dev_->device(), TALVO_BIN_DIR "/device_test_program",
                                 u"\\Program Files\\Talvo Backup\\TalvoBackup.exe");
  PutString(u"Software\\Apps\\Talvo Backup", u"InstallDir", u"\\Program Files\\Talvo Backup");
  QWidget* item = Open();
  ASSERT_NE(item, nullptr);
  QTest::mouseClick(item, Qt::LeftButton);
  EXPECT_TRUE(item->property("selected").toBool()) << "the tap takes the selection first";
  Screenshot(screen_->Grab(), "selected");
  std::vector<platform::ProcessEntry> processes;
  ASSERT_TRUE(talvo::testing::WaitUntil([&] {
    return dev_->device().processes().Snapshot(&processes) == 0u && !processes.empty();
  }));
  EXPECT_EQ(processes[0].image, u"\\Program Files\\Talvo Backup\\TalvoBackup.exe");

  screen_.reset();
  EXPECT_EQ(Open(false), nullptr);
}

}  // namespace
}  // namespace talvo::today
