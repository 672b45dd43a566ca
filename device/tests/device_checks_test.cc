// The busy and power checks against the device's state as talvo-device and the
// registry set it.

#include <gtest/gtest.h>

#include "core/trace_log.h"
#include "device/device_checks.h"
#include "device/user_bubble.h"
#include "platform/power/power_service.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/test_device.h"

namespace talvo {
namespace {

using platform::PowerStatus;

// Keeps a copy of each text, as the view is only sure to be valid during the call; an empty list
// proves that no bubble was posted.
class RecordingBubble final : public UserBubble {
 public:
  void Post(std::u16string_view text) override { texts.emplace_back(text); }
  std::vector<std::u16string> texts;
};

// The tests read the trace log as well as the results, so the threshold is raised for each test.
// It is a static setting and would otherwise carry over into later tests, hence the reset in
// TearDown.
class DeviceChecksTest : public testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    TraceLog::set_threshold(3);
  }
  void TearDown() override {
    TraceLog::set_threshold(0);
    DeviceTest::TearDown();
  }
  platform::Device& device() { return dev_->device(); }
  void PutDword(const char16_t* key, const char16_t* name, uint32_t value) {
    const auto data = platform::RegDwordData(value);
    ASSERT_EQ(device().registry().PutValue(platform::RegRoot::kLocalMachine, key, name, platform::kRegDword,
                                           data.data(), data.size()),
              0u);
  }
  // An absent log reads as empty text, so an expectation on it fails with a plain mismatch.
  std::string Log() { return dev_->Exists(TraceLog::kPath) ? dev_->ReadFile(TraceLog::kPath) : ""; }
  void SetPower(uint8_t ac, uint8_t percent, bool available = true) {
    ASSERT_EQ(device().power().SetPowerStatus(PowerStatus{ac, percent}, available), 0u);
  }
};

// Each row sets a single registry value. Status 0x40001 shares no bit with the three busy ones
// (0x20000000, 0x4000, 0x10000), which shows that a non-zero status alone does not mean busy.
TEST_F(DeviceChecksTest, BusyWhileSynchronisingInACallOrWithABusyPhoneStatus) {
  struct Case {
    const char16_t* key;
    const char16_t* name;
    uint32_t value;
    bool busy;
    const char* line;
  } cases[] = {
      {kActiveSyncStateKey, u"Synchronizing", 1, true, "ActiveSyncStatus: 0x00000001\n"},
      {kPhoneStateKey, u"Active Call Count", 2, true, "Active Call Count: 0x00000002\n"},
      {kPhoneStateKey, u"Status", 0x20000000, true, "Phone Status: 0x20000000\n"},
      {kPhoneStateKey, u"Status", 0x00004000, true, "Phone Status: 0x00004000\n"},
      {kPhoneStateKey, u"Status", kPhoneIncomingCall, true, "Phone Status: 0x00010000\n"},
      {kPhoneStateKey, u"Status", 0x40001, false, "DeviceNotBusy\n"},
      {kPhoneStateKey, u"Status", 0, false, "DeviceNotBusy\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    (void)device().files().DeleteFile(TraceLog::kPath);
    PutDword(c.key, c.name, c.value);
    EXPECT_EQ(IsDeviceBusy(device()), c.busy);
    // The log was deleted at the start of the row, so the line must come from this call. Otherwise
    // the second "DeviceNotBusy" row could pass on the first one's text.
    EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
    // Back to idle, or this value would keep the following rows busy.
    PutDword(c.key, c.name, 0);
  }
}

// Differs from the zero rows above in that the lookup itself finds nothing.
TEST_F(DeviceChecksTest, MissingStateKeysCountAsIdle) {
  EXPECT_FALSE(IsDeviceBusy(device()));  // a fresh device has no System\State at all
}

// On battery, a scheduled run needs the larger of 10 and its own setting: with 5, 9 percent fails
// and 10 passes; with 50, 49 fails and 50 passes.
TEST_F(DeviceChecksTest, PowerThresholdsForTheUserAndForScheduledRuns) {
  testing::ScriptedPrompter user;
  struct Case {
    uint8_t ac, percent;
    bool available;
    bool with_user;
    uint8_t min_scheduler;
    bool enough;
  } cases[] = {
      {platform::kAcLineOnline, 3, true, false, 50, true},   // on the charger
      {platform::kAcLineOffline, 10, true, true, 0, true},   // the user's threshold is 10
      {platform::kAcLineOffline, 9, true, true, 0, false},
      {platform::kAcLineOffline, 9, true, false, 5, false},  // a setting below 10 still means 10
      {platform::kAcLineOffline, 10, true, false, 5, true},
      {platform::kAcLineOffline, 49, true, false, 50, false},
      {platform::kAcLineOffline, 50, true, false, 50, true},
      {platform::kAcLineOffline, 0, false, false, 90, true},  // no status: unknown counts as mains
      {platform::kPowerUnknown, 0, true, false, 90, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.ac) << " " << int(c.percent) << " user " << c.with_user << " min "
                                      << int(c.min_scheduler));
    SetPower(c.ac, c.percent, c.available);
    RecordingBubble bubble;
    // The prompter is shared by all rows, unlike the bubble, so its messages must be emptied here.
    user.messages.clear();
    // A null prompter marks a scheduled run; the refusal then goes to the bubble instead of a
    // message box.
    EXPECT_EQ(HasEnoughPower(device(), c.with_user ? &user : nullptr, c.min_scheduler, &bubble), c.enough);
    // Enough power must stay silent on both channels.
    if (c.enough) {
      EXPECT_TRUE(user.messages.empty());
      EXPECT_TRUE(bubble.texts.empty());
    } else if (c.with_user) {
      ASSERT_EQ(user.messages.size(), 1u);
      EXPECT_EQ(user.messages[0].text, kLowBatteryText);
      EXPECT_EQ(user.messages[0].style, kMbIconExclamation);
      EXPECT_TRUE(bubble.texts.empty());
    } else {
      EXPECT_EQ(bubble.texts, std::vector<std::u16string>{u"Talvo Backup: No power"});
    }
  }
  // The log is not deleted between rows, so one check after the loop covers the refusals together.
  EXPECT_NE(Log().find("--- NO POWER ---\n"), std::string::npos);
}

}  // namespace
}  // namespace talvo
