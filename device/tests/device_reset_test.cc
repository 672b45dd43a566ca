// Soft reset, turning off, the SIM PIN across a reset and the incoming-call watch, on a
// fresh device with real device programs.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "base/text.h"
#include "core/options.h"
#include "core/trace_log.h"
#include "device/device_reset.h"
#include "device/incoming_call_watch.h"
#include "device/keep_alive.h"
#include "device/sim_pin.h"
#include "platform/power/device_restart.h"
#include "platform/power/power_service.h"
#include "platform/power/sim_card.h"
#include "platform/process/process_table.h"
#include "platform/sync/named_mutex.h"
#include "tests/support/device_programs.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/test_device.h"

namespace talvo {
namespace {

using testing::InstallProgram;
using testing::ReadHostFile;
using testing::WaitUntil;

// The host program that the tests install on the device under whatever path they need; its
// arguments choose, among other things, the window class a test looks for.
constexpr const char* kProgram = TALVO_BIN_DIR "/device_test_program";

// Gives each test a device with the StartUp folder, where the code under test puts the shortcuts
// that run after a reset. The log threshold is raised because many expectations read the trace
// log.
class DeviceResetTest : public testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    TraceLog::set_threshold(3);
    ASSERT_EQ(device().files().CreateDirectory(u"\\Windows"), 0u);
    ASSERT_EQ(device().files().CreateDirectory(u"\\Windows\\StartUp"), 0u);
  }
  void TearDown() override {
    // The pending turn-off is cancelled without naming a device, so it is kept outside the fixture
    // and has to go before the device does. The programs are real processes and are ended for the
    // same reason.
    CancelPendingTurnOff();
    (void)device().processes().EndAll();
    TraceLog::set_threshold(0);
    DeviceTest::TearDown();
  }
  platform::Device& device() { return dev_->device(); }
  std::string Log() { return dev_->Exists(TraceLog::kPath) ? dev_->ReadFile(TraceLog::kPath) : ""; }
  void PutDword(std::u16string_view key, const char16_t* name, uint32_t value) {
    const auto data = platform::RegDwordData(value);
    ASSERT_EQ(device().registry().PutValue(platform::RegRoot::kLocalMachine, key, name, platform::kRegDword,
                                           data.data(), data.size()),
              0u);
  }
  // The DWORD, or -1 when the value is missing.
  int64_t Dword(std::u16string_view key, const char16_t* name) {
    platform::RegValue v;
    if (device().registry().GetValue(platform::RegRoot::kLocalMachine, key, name, &v) != err::kOk) return -1;
    // -2 marks data that is not four bytes long, to tell it from a missing value.
    return v.data.size() == 4 ? v.data[0] | v.data[1] << 8 : -2;
  }
  // Reads the settings first so that the other fields keep their values. Turning the lock on does
  // not make the SIM ask for its PIN at once; that takes a restart, which the tests rely on to
  // choose between the two states.
  void LockSim(const char16_t* pin) {
    platform::SimSettings s;
    ASSERT_EQ(device().sim().Read(&s), 0u);
    s.lock_enabled = true;
    ASSERT_EQ(device().sim().Write(s), 0u);
    ASSERT_EQ(device().sim().SetPin(pin), 0u);
  }
  uint32_t SimState() {
    uint32_t state = 0;
    EXPECT_EQ(device().sim().GetPhoneLockedState(&state), 0u);
    return state;
  }
};

// Follows the PIN through the whole cycle: stored in the options, shortcut registered, device
// reset, SIM unlocked, shortcut removed.
TEST_F(DeviceResetTest, APinKeptInTheOptionsUnlocksTheSimAfterTheReset) {
  Options options;
  // Two characters are too short and 31 too long; both are refused with false.
  EXPECT_FALSE(SetPin(&options, u"12"));
  EXPECT_FALSE(SetPin(&options, std::u16string(31, u'1')));
  ASSERT_TRUE(SetPin(&options, u"4711"));
  EXPECT_EQ(GetPin(options), u"4711");
  // Views the stored field as UTF-16, where a plain copy of the PIN would show "47" in the first
  // four units.
  EXPECT_EQ(std::u16string_view(reinterpret_cast<const char16_t*>(options.PIN), 4).find(u"47"), std::u16string::npos)
      << "kept scrambled";

  const std::u16string shortcut = u"\\Windows\\StartUp\\TBackupRestorePIN.lnk";
  // Registration reports 0 even when it writes nothing. The shortcut appears only once both
  // conditions hold, so they are switched on one at a time.
  ASSERT_EQ(RegisterPinRestore(device(), options), 0u);
  EXPECT_FALSE(dev_->Exists(shortcut)) << "UsePIN is off";
  options.UsePIN = 1;
  ASSERT_EQ(RegisterPinRestore(device(), options), 0u);
  EXPECT_FALSE(dev_->Exists(shortcut)) << "the SIM has no PIN lock";

  LockSim(u"4711");
  ASSERT_EQ(RegisterPinRestore(device(), options), 0u);
  // The prefix here is "0#", unlike the turn-off shortcut below, which carries the length of its
  // command.
  EXPECT_EQ(dev_->ReadFile(shortcut), "0#\"\\Program Files\\Talvo Backup\\TalvoBackup.exe\" RestorePIN");
  EXPECT_NE(Log().find("SIM restore registered\n"), std::string::npos);

  // The reset runs the shortcut: the program starts with "RestorePIN".
  InstallProgram(device(), kProgram, u"\\Program Files\\Talvo Backup\\TalvoBackup.exe");
  EXPECT_EQ(SoftReset(device()), 1u);
  EXPECT_EQ(SimState(), platform::kSimStatePin);
  std::vector<platform::ProcessEntry> running;
  ASSERT_EQ(device().processes().Snapshot(&running), 0u);
  // The only process after the reset is the one the shortcut started.
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(running[0].command_line, u"RestorePIN");

  // The command is run in the test's own process; the program started by the reset is only checked
  // for its argument.
  EXPECT_EQ(HandleRestorePinCommand(device(), options), 1);
  EXPECT_EQ(SimState(), platform::kSimStateReady);
  EXPECT_FALSE(dev_->Exists(shortcut));
  // The two lines must be adjacent and in this order.
  EXPECT_NE(Log().find("Restoring PIN\nSIM unlocked\n"), std::string::npos) << Log();
}

TEST_F(DeviceResetTest, TheRestorePinCommandLeavesAReadySimAloneAndStillDeletesTheShortcut) {
  Options options;
  options.UsePIN = 1;
  ASSERT_TRUE(SetPin(&options, u"4711"));
  LockSim(u"4711");  // on, but not waiting for the PIN now
  // The content does not matter, as only the deletion is checked.
  dev_->WriteFile(u"\\Windows\\StartUp\\TBackupRestorePIN.lnk", "x");
  EXPECT_EQ(HandleRestorePinCommand(device(), options), 1);
  EXPECT_FALSE(dev_->Exists(u"\\Windows\\StartUp\\TBackupRestorePIN.lnk"));
  EXPECT_NE(Log().find("SIM already unlocked\n"), std::string::npos);
  platform::SimSettings s;
  ASSERT_EQ(device().sim().Read(&s), 0u);
  // Zero attempts proves that the PIN was not sent at all, rather than sent and accepted.
  EXPECT_EQ(s.unlock_attempts, 0u);

  // A wrong PIN is tried once; the command still reports 1.
  ASSERT_EQ(platform::RestartDevice(device()), 0u);
  ASSERT_TRUE(SetPin(&options, u"0000"));
  EXPECT_EQ(HandleRestorePinCommand(device(), options), 1);
  EXPECT_EQ(SimState(), platform::kSimStatePin);
  ASSERT_EQ(device().sim().Read(&s), 0u);
  // Exactly one try matters because a SIM blocks itself after a few wrong PINs.
  EXPECT_EQ(s.unlock_attempts, 1u);
  EXPECT_NE(Log().find("Cant unlock SIM\n"), std::string::npos);
}

// The old program is told to ignore requests to close, so the reset has to end it without its
// help.
TEST_F(DeviceResetTest, SoftResetEndsTheProgramsAndRunsTheStartupShortcuts) {
  InstallProgram(device(), kProgram, u"\\Windows\\testapp.exe");
  uint32_t pid = 0;
  ASSERT_EQ(device().processes().Start(u"\\Windows\\testapp.exe", u"--class OLD --close ignore", &pid), 0u);
  // The program starts in its own process; without the wait, the later check that OLD is gone
  // could pass because its window never appeared.
  ASSERT_TRUE(WaitUntil([&] { return device().processes().FindWindow(u"OLD") != 0; }));
  dev_->WriteFile(u"\\Windows\\StartUp\\New.lnk", "#\\Windows\\testapp.exe --class NEW");
  testing::ScriptedPrompter user;
  EXPECT_EQ(ResetWithNotice(device(), &user, false), 1u);
  ASSERT_EQ(user.messages.size(), 1u);
  EXPECT_EQ(user.messages[0].caption, u"Reset");
  EXPECT_EQ(user.messages[0].text, kResetNotice);
  EXPECT_EQ(user.messages[0].style, kMbIconInformation);
  // Waiting for NEW first means the startup shortcuts have run by the time OLD is looked for.
  ASSERT_TRUE(WaitUntil([&] { return device().processes().FindWindow(u"NEW") != 0; }));
  EXPECT_EQ(device().processes().FindWindow(u"OLD"), 0u);
  EXPECT_NE(Log().find("\nRESET!\n"), std::string::npos);
}

// Drives the command on a second thread through its timeline: a first sleep of 5 s, both timeouts
// set to 49, then a second sleep during which the device suspends, and the old values put back by
// 98 s later.
TEST_F(DeviceResetTest, TheTurnOffCommandLowersTheTimeoutsWhileTheDeviceSleepsAndRestoresThem) {
  const std::u16string shortcut = u"\\Windows\\StartUp\\TBTurnOf.lnk";
  ASSERT_EQ(RegisterTurnOffAtStartup(device(), u"\\Program Files\\Talvo Backup\\TBScheduler.exe",
                                     u"\\Storage Card\\Talvo Backup\\TalvoBackup.exe"),
            0u);
  const std::string line =
      "\"\\Program Files\\Talvo Backup\\TBScheduler.exe\" \"\\Storage Card\\Talvo Backup\\TalvoBackup.exe\" turnoff";
  // The prefix is the length of the command line, here 98 characters.
  EXPECT_EQ(dev_->ReadFile(shortcut), std::to_string(line.size()) + "#" + line);

  PutDword(platform::kPowerTimeoutsKey, u"BattSuspendTimeout", 180);  // ACSuspendTimeout is missing
  ASSERT_EQ(device().power().SetPowerStatus(platform::PowerStatus{platform::kAcLineOffline, 60}, true), 0u);
  // Must be in place before the thread starts, so that the command's sleeps run on this clock.
  platform::SharedClock* clock = dev_->UseSharedClock();
  std::thread command([&] { HandleTurnOffCommand(device()); });
  // The clock may only be advanced while the command is asleep; an advance made earlier would not
  // count towards its sleep, and the join below could wait for ever.
  auto wait_for_sleep = [&] { return WaitUntil([&] { return clock->Sleepers() == 1; }); };
  ASSERT_TRUE(wait_for_sleep());
  // Already deleted during the first sleep, so the command will not run again at the next start.
  EXPECT_FALSE(dev_->Exists(shortcut));
  clock->Advance(5000);
  // Seeing the new value first makes sure that the next wait finds the second sleep and not the
  // end of the first.
  ASSERT_TRUE(WaitUntil([&] { return Dword(platform::kPowerTimeoutsKey, u"ACSuspendTimeout") == 49; }));
  ASSERT_TRUE(wait_for_sleep());
  EXPECT_EQ(Dword(platform::kPowerTimeoutsKey, u"BattSuspendTimeout"), 49);
  EXPECT_EQ(platform::NamedEvent::SetCountOf(device(), platform::kReloadTimeoutsEvent), 1u);
  // Starts the idle time at this moment, so advancing by 49000 ms reaches the timeout of 49 s
  // exactly.
  device().ResetIdleTimer();
  clock->Advance(49000);
  bool suspended = false;
  ASSERT_EQ(device().power().IsSuspended(&suspended), 0u);
  EXPECT_TRUE(suspended) << "the device suspends itself after 49 s";
  clock->Advance(49000);
  // The old values are written before the command returns, so they are read only after the join.
  command.join();
  EXPECT_EQ(Dword(platform::kPowerTimeoutsKey, u"BattSuspendTimeout"), 180);
  EXPECT_EQ(Dword(platform::kPowerTimeoutsKey, u"ACSuspendTimeout"), -1) << "a value that was missing goes again";
  EXPECT_EQ(platform::NamedEvent::SetCountOf(device(), platform::kReloadTimeoutsEvent), 1u) << "set once only";
  EXPECT_NE(Log().find(" - QUIT: TurnedOff\n"), std::string::npos) << Log();
}

// An immediate turn-off presses and releases the button before returning; the delayed one does the
// same after 5000 ms, reached here as 4900 + 100.
TEST_F(DeviceResetTest, TurningOffPressesThePowerButtonAtOnceOrAfterFiveSeconds) {
  TurnOffDevice(device(), true);
  std::vector<platform::PowerEvent> events;
  ASSERT_EQ(device().power().Events(&events), 0u);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].message, platform::kPowerButtonPressed);
  EXPECT_EQ(events[1].message, platform::kPowerButtonReleased);
  // Restarting also empties the list of power events, so the delayed part starts from none.
  ASSERT_EQ(platform::RestartDevice(device()), 0u);

  TurnOffDevice(device(), false);
  TurnOffDevice(device(), false);  // replaces the pending one
  dev_->clock()->Advance(4900);
  // Real time for a timer thread to act too early, as the device's clock moves only when advanced.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(device().power().Events(&events), 0u);
  EXPECT_TRUE(events.empty());
  dev_->clock()->Advance(100);
  // Two events and not four show that the second request replaced the first.
  ASSERT_TRUE(WaitUntil([&] { return device().power().Events(&events) == 0 && events.size() == 2; }));
  std::u16string name;
  uint32_t flags = 0;
  ASSERT_EQ(device().power().GetSystemPowerState(&name, &flags), 0u);
  EXPECT_EQ(flags, platform::kPowerStateSuspend);
}

// A call counts when the incoming bit 0x10000 turns on, not each time the status changes.
TEST_F(DeviceResetTest, TheIncomingCallWatchReportsEachNewCall) {
  // Atomic because the callback can run on another thread while the test polls the count.
  std::atomic<int> calls{0};
  // An empty callback is refused.
  EXPECT_EQ(WatchIncomingCall(device(), std::function<void()>(), nullptr), kWatchRegistrationFailed);
  std::unique_ptr<IncomingCallWatch> watch;
  ASSERT_EQ(WatchIncomingCall(device(), [&] { ++calls; }, &watch), 0u);
  std::unique_ptr<platform::Device> phone;
  // A second device object on the same root writes the status, so the watch has to notice changes
  // that were not made through its own object.
  ASSERT_EQ(platform::Device::Open(dev_->root(), &phone), 0u);
  auto status = [&](uint32_t value) {
    const auto data = platform::RegDwordData(value);
    ASSERT_EQ(phone->registry().PutValue(platform::RegRoot::kLocalMachine, u"System\\State\\Phone", u"Status",
                                         platform::kRegDword, data.data(), data.size()),
              0u);
  };
  status(0x10000);
  ASSERT_TRUE(WaitUntil([&] { return calls == 1; }));
  // 0x30000 still contains 0x10000, so the bit has not turned on anew.
  status(0x30000);  // still ringing
  PutDword(u"Software\\Other", u"Value", 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(calls, 1);
  status(0);
  // 300 ms cover about six polls. With a shorter pause the watch could miss the 0 and take the
  // second call for the first.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the watch polls every 50 ms
  status(0x10000);
  ASSERT_TRUE(WaitUntil([&] { return calls == 2; }));
  // Destroying the watch ends the reports: the same change from 0 to 0x10000 now leaves the count
  // at 2.
  watch.reset();
  status(0);
  status(0x10000);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(calls, 2);
}

TEST_F(DeviceResetTest, TheKeepAliveTimerResetsTheIdleTimerEveryTenSeconds) {
  platform::ManualClock& clock = *dev_->clock();
  auto timer = std::make_unique<KeepAliveTimer>(device());
  // Taken after the timer exists, so a reset during its creation would not be mistaken for a tick.
  const uint32_t start = device().last_idle_reset();
  clock.Advance(9999);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(device().last_idle_reset(), start);
  clock.Advance(1);
  // The reset must carry the current tick, 10000 ms after the start, not merely differ from
  // before.
  ASSERT_TRUE(WaitUntil([&] { return device().last_idle_reset() == clock.TickCount(); }));
  timer.reset();
  // Two full periods pass, in which a live timer would have moved the reset time up to the current
  // tick.
  clock.Advance(20000);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(device().last_idle_reset(), clock.TickCount()) << "stopped with its window";
}

}  // namespace
}  // namespace talvo
