// The device's power, SIM card, services, shell and restart: state shared by every process of
// the device, and what a restart does to it and to the device's programs.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/power/device_restart.h"
#include "platform/power/power_service.h"
#include "platform/power/sim_card.h"
#include "platform/process/process_table.h"
#include "platform/services/service_manager.h"
#include "platform/shell/shell_service.h"
#include "platform/sync/named_mutex.h"
#include "tests/support/device_programs.h"
#include "tests/support/test_device.h"

namespace talvo::platform {
namespace {

using talvo::testing::DeviceTest;
using talvo::testing::InstallProgram;
using talvo::testing::ReadHostFile;
using talvo::testing::WaitUntil;

// Adjacent string literals are joined at compile time, so TALVO_BIN_DIR must expand to a quoted
// string.
constexpr const char* kProgram = TALVO_BIN_DIR "/device_test_program";

// Tests act through device() and often check through Other(), which opens the same root again. A
// value seen there must have gone through the device's shared state, not the memory of one Device
// object.
class DeviceStateTest : public DeviceTest {
 protected:
  // Programs are ended before the base class takes the device down, because a test may leave one
  // running, as the restart test does with its AFTER program. The result is dropped, so a failure
  // to end them does not fail the test.
  void TearDown() override {
    (void)device().processes().EndAll();
    DeviceTest::TearDown();
  }
  Device& device() { return dev_->device(); }
  ManualClock& clock() { return *dev_->clock(); }
  // A second opening of the device, as another program of the device has it.
  std::unique_ptr<Device> Other() {
    std::unique_ptr<Device> other;
    // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and do not
    // compile in a function that returns one.
    EXPECT_EQ(Device::Open(dev_->root(), &other), 0u);
    return other;
  }
  // A failing ASSERT here leaves just this helper. The failure is recorded, but the calling test
  // goes on.
  void PutDword(std::u16string_view key, const char16_t* name, uint32_t value) {
    const auto data = RegDwordData(value);
    ASSERT_EQ(device().registry().PutValue(RegRoot::kLocalMachine, key, name, kRegDword, data.data(), data.size()),
              0u);
  }
  void PutString(std::u16string_view key, const char16_t* name, std::u16string_view value) {
    const auto data = RegStringData(value);
    ASSERT_EQ(device().registry().PutValue(RegRoot::kLocalMachine, key, name, kRegSz, data.data(), data.size()), 0u);
  }
};

TEST_F(DeviceStateTest, PowerStatusIsSharedAndMayBeUnavailable) {
  PowerStatus status;
  ASSERT_EQ(device().power().GetPowerStatus(&status), 0u);
  EXPECT_EQ(status.ac_line_status, kAcLineOnline);
  EXPECT_EQ(status.battery_life_percent, 100);
  ASSERT_EQ(device().power().SetPowerStatus(PowerStatus{kAcLineOffline, 23}, true), 0u);
  auto other = Other();
  ASSERT_EQ(other->power().GetPowerStatus(&status), 0u);
  EXPECT_EQ(status.ac_line_status, kAcLineOffline);
  EXPECT_EQ(status.battery_life_percent, 23);
  // The second argument false marks the status as unavailable. The other opening then gets an
  // error instead of the values it read a moment ago.
  ASSERT_EQ(device().power().SetPowerStatus(status, false), 0u);
  EXPECT_EQ(other->power().GetPowerStatus(&status), err::kNotSupported);
}

TEST_F(DeviceStateTest, PowerButtonTurnsTheDeviceOffAndOnAndIsRecorded) {
  PowerService& power = device().power();
  bool suspended = true;
  ASSERT_EQ(power.IsSuspended(&suspended), 0u);
  EXPECT_FALSE(suspended);
  ASSERT_EQ(power.PowerPolicyNotify(kPowerButtonPressed, 0), 0u);
  ASSERT_EQ(power.IsSuspended(&suspended), 0u);
  EXPECT_FALSE(suspended) << "only the release acts";
  ASSERT_EQ(power.PowerPolicyNotify(kPowerButtonReleased, 0), 0u);
  std::u16string name;
  uint32_t flags = 0;
  ASSERT_EQ(power.GetSystemPowerState(&name, &flags), 0u);
  EXPECT_EQ(name, u"suspend");
  EXPECT_EQ(flags, kPowerStateSuspend);
  // The device is suspended at this point, so if a lone release acted like a full press it would
  // switch the device back on. The state must stay at suspend.
  ASSERT_EQ(power.PowerPolicyNotify(kPowerButtonReleased, 0), 0u);  // a release without a press
  ASSERT_EQ(power.GetSystemPowerState(&name, &flags), 0u);
  EXPECT_EQ(flags, kPowerStateSuspend);
  ASSERT_EQ(power.PowerPolicyNotify(kPowerButtonPressed, 0), 0u);
  ASSERT_EQ(power.PowerPolicyNotify(kPowerButtonReleased, 0), 0u);
  ASSERT_EQ(power.GetSystemPowerState(&name, &flags), 0u);
  EXPECT_EQ(flags, kPowerStateOn);
  std::vector<PowerEvent> events;
  ASSERT_EQ(Other()->power().Events(&events), 0u);
  // Five events: press, release, the lone release, press, release. The release that changed
  // nothing is recorded as well.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].message, kPowerButtonPressed);
  EXPECT_EQ(events[1].message, kPowerButtonReleased);
  // The test never advances the manual clock, so the tick stored with the first event still equals
  // the current count.
  EXPECT_EQ(events[0].tick, clock().TickCount());
}

TEST_F(DeviceStateTest, SuspendTimeoutsTakeEffectWhenThePowerManagerReloadsThem) {
  // Both timeouts are written before the first ActiveTimeouts call, so the values in force start
  // as 180 s on battery and 0 on mains.
  PutDword(kPowerTimeoutsKey, u"BattSuspendTimeout", 180);
  PutDword(kPowerTimeoutsKey, u"ACSuspendTimeout", 0);
  ASSERT_EQ(device().power().SetPowerStatus(PowerStatus{kAcLineOffline, 80}, true), 0u);
  PowerService& power = device().power();
  SuspendTimeouts t;
  ASSERT_EQ(power.ActiveTimeouts(&t), 0u);
  EXPECT_EQ(t.battery_seconds, 180u);
  PutDword(kPowerTimeoutsKey, u"BattSuspendTimeout", 49);
  ASSERT_EQ(power.ActiveTimeouts(&t), 0u);
  EXPECT_EQ(t.battery_seconds, 180u) << "the registry alone changes nothing";
  std::unique_ptr<NamedEvent> reload;
  ASSERT_EQ(NamedEvent::Create(device(), kReloadTimeoutsEvent, false, false, &reload), 0u);
  // Setting the event is what makes the new value count: the next query, made through another
  // opening, gives 49 instead of 180.
  ASSERT_EQ(reload->Set(), 0u);
  ASSERT_EQ(Other()->power().ActiveTimeouts(&t), 0u);
  EXPECT_EQ(t.battery_seconds, 49u);

  device().ResetIdleTimer();
  bool suspended = true;
  // The clock counts in milliseconds: 48000 is one second short of the 49 s timeout, and the next
  // 1000 reach it exactly. Reaching the limit is enough to suspend.
  clock().Advance(48000);
  ASSERT_EQ(power.IsSuspended(&suspended), 0u);
  EXPECT_FALSE(suspended);
  clock().Advance(1000);
  ASSERT_EQ(power.IsSuspended(&suspended), 0u);
  EXPECT_TRUE(suspended) << "49 s idle on battery";
  // The idle timer is not reset here, so the device has still been idle for 49 s. The change of
  // power source alone makes the mains timeout apply and ends the suspension.
  ASSERT_EQ(device().power().SetPowerStatus(PowerStatus{kAcLineOnline, 80}, true), 0u);
  ASSERT_EQ(power.IsSuspended(&suspended), 0u);
  EXPECT_FALSE(suspended) << "on mains the timeout is 0: never";
}

TEST_F(DeviceStateTest, SimLockPinAndStateAcrossARestart) {
  SimCard& sim = device().sim();
  SimSettings s;
  ASSERT_EQ(sim.Read(&s), 0u);
  // With no card present, both opening it and asking for its lock state give kNotReady.
  s.present = false;
  ASSERT_EQ(sim.Write(s), 0u);
  EXPECT_EQ(sim.Open(), err::kNotReady);
  uint32_t state = 0;
  EXPECT_EQ(sim.GetPhoneLockedState(&state), err::kNotReady);

  s.present = true;
  // The card is present but does not answer lock queries, which gives kNotSupported, a different
  // error from that of a missing card.
  s.lock_queryable = false;
  ASSERT_EQ(sim.Write(s), 0u);
  bool enabled = true;
  EXPECT_EQ(sim.GetLockingStatus(kSimFacilityPin, &enabled), err::kNotSupported);

  s.lock_queryable = true;
  s.lock_enabled = true;
  ASSERT_EQ(sim.Write(s), 0u);
  // A PIN with a letter in it is refused.
  EXPECT_EQ(sim.SetPin(u"12a4"), err::kInvalidParameter);
  ASSERT_EQ(sim.SetPin(u"4711"), 0u);
  ASSERT_EQ(sim.GetLockingStatus(kSimFacilityPin, &enabled), 0u);
  EXPECT_TRUE(enabled);
  // The sim reference stays usable across the restart, because RestartDevice works on the same
  // Device object.
  ASSERT_EQ(RestartDevice(device()), 0u);
  ASSERT_EQ(sim.GetPhoneLockedState(&state), 0u);
  EXPECT_EQ(state, kSimStatePin) << "a locked card waits for its PIN after a restart";
  EXPECT_EQ(sim.UnlockPhone(u"0000"), err::kWrongPassword);
  ASSERT_EQ(sim.GetPhoneLockedState(&state), 0u);
  EXPECT_EQ(state, kSimStatePin);
  // Unlocking through a second opening must show in the first one, since the lock state belongs to
  // the device.
  ASSERT_EQ(Other()->sim().UnlockPhone(u"4711"), 0u);
  ASSERT_EQ(sim.GetPhoneLockedState(&state), 0u);
  EXPECT_EQ(state, kSimStateReady);
  ASSERT_EQ(sim.Read(&s), 0u);
  // The wrong 0000 and the right 4711 both count, though they came through different openings.
  EXPECT_EQ(s.unlock_attempts, 2u);
  EXPECT_EQ(ReadHostFile(dev_->root() + "/state.db").find("4711"), std::string::npos) << "the PIN is not kept as text";

  // s was read again just above, so writing it back changes the lock setting and keeps the current
  // values of the other fields.
  s.lock_enabled = false;
  ASSERT_EQ(sim.Write(s), 0u);
  ASSERT_EQ(RestartDevice(device()), 0u);
  ASSERT_EQ(sim.GetPhoneLockedState(&state), 0u);
  EXPECT_EQ(state, kSimStateReady);
}

TEST_F(DeviceStateTest, ServicesHaveHandlesAndStayDeregisteredUntilARestart) {
  // A service's device name is its prefix, its index and a colon: ALP and 1 give ALP1:. Lookup
  // ignores case, so alp1: finds it too.
  PutString(u"Services\\Alpha", u"Prefix", u"ALP");
  PutDword(u"Services\\Alpha", u"Index", 1);
  PutString(u"Services\\Beta", u"Prefix", u"BET");  // no Index: 0
  PutString(u"Services\\NoPrefix", u"Dll", u"none.dll");
  // A prefix that is too long gives no device name and is not cut short: the lookup of LON0: below
  // finds nothing.
  PutString(u"Services\\Long", u"Prefix", u"LONGER");
  ServiceManager& services = device().services();
  const uint32_t alpha = services.GetServiceHandle(u"alp1:");
  EXPECT_NE(alpha, 0u);
  EXPECT_EQ(Other()->services().GetServiceHandle(u"ALP1:"), alpha) << "the device keeps the handles";
  EXPECT_NE(services.GetServiceHandle(u"BET0:"), 0u);
  EXPECT_EQ(services.GetServiceHandle(u"ALP0:"), 0u);
  EXPECT_EQ(services.GetServiceHandle(u"LON0:"), 0u);

  ASSERT_EQ(services.DeregisterService(alpha), 0u);
  EXPECT_EQ(services.GetServiceHandle(u"ALP1:"), 0u);
  // The handle is still known after the service is deregistered, so a second try reports an
  // inactive service. 12345 was never handed out and is an invalid handle.
  EXPECT_EQ(services.DeregisterService(alpha), kErrorServiceNotActive);
  EXPECT_EQ(services.DeregisterService(12345), err::kInvalidHandle);
  std::vector<ServiceEntry> list;
  ASSERT_EQ(services.List(&list), 0u);
  // All four keys are listed, including the deregistered Alpha and the two without a usable
  // prefix.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].key_name, u"Alpha");
  EXPECT_FALSE(list[0].running);
  EXPECT_TRUE(list[1].running);
  EXPECT_EQ(list[2].device_name, u"");

  ASSERT_EQ(RestartDevice(device()), 0u);
  // The restart brings the service back under the same handle value as before.
  EXPECT_EQ(services.GetServiceHandle(u"ALP1:"), alpha);
}

TEST_F(DeviceStateTest, TheHiddenStartIconIsSharedAndARestartShowsIt) {
  ShellService& shell = device().shell();
  bool shown = false;
  ASSERT_EQ(shell.StartIconShown(&shown), 0u);
  EXPECT_TRUE(shown);
  ASSERT_EQ(shell.SetStartIconShown(false), 0u);
  ASSERT_EQ(Other()->shell().StartIconShown(&shown), 0u);
  EXPECT_FALSE(shown) << "the shell is the device's, not the program's";
  ASSERT_EQ(RestartDevice(device()), 0u);
  ASSERT_EQ(shell.StartIconShown(&shown), 0u);
  EXPECT_TRUE(shown);
}

// The services share one connection: two threads changing the state at once must not
// run into each other's transactions.
TEST_F(DeviceStateTest, ThreadsChangeTheStateAtOnce) {
  std::atomic<int> failures{0};
  // The flag picks the job: one thread records button presses, the other writes the SIM settings,
  // 100 times each.
  auto work = [&](bool power) {
    for (int i = 0; i < 100; ++i) {
      const ErrorCode e = power ? device().power().PowerPolicyNotify(kPowerButtonPressed, i)
                                : device().sim().Write(SimSettings{});
      if (e != err::kOk) ++failures;
    }
  };
  std::thread a(work, true), b(work, false);
  // Both threads use failures and the device by reference, so they must be joined before the
  // results are read and before the test returns.
  a.join();
  b.join();
  EXPECT_EQ(failures, 0);
  std::vector<PowerEvent> events;
  ASSERT_EQ(device().power().Events(&events), 0u);
  // Exactly 100 events means that no press was lost or stored twice while the other thread was
  // writing.
  EXPECT_EQ(events.size(), 100u);
}

TEST_F(DeviceStateTest, ShortcutsOfTheirTextForm) {
  // The number before the hash may be missing or wrong: 22 stands before 19 characters and is
  // accepted. Anything but digits there is refused, as are an unclosed quote and an empty command.
  // Quotes around the program are removed, those inside the arguments stay, and a trailing line
  // break is dropped.
  struct Case {
    std::u16string text, program, arguments;
    bool ok;
  } cases[] = {
      {u"22#\"\\Windows\\calc.exe\"", u"\\Windows\\calc.exe", u"", true},
      {u"0#\"\\Program Files\\Talvo Backup\\TalvoBackup.exe\" RestorePIN", u"\\Program Files\\Talvo Backup\\TalvoBackup.exe",
       u"RestorePIN", true},
      {u"#\\Windows\\a.exe x \"y z\"\r\n", u"\\Windows\\a.exe", u"x \"y z\"", true},
      {u"no hash", u"", u"", false},
      {u"1x#\\a.exe", u"", u"", false},
      {u"5#\"\\unterminated", u"", u"", false},
      {u"3#", u"", u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text));
    std::u16string program, arguments;
    ASSERT_EQ(ParseShortcut(c.text, &program, &arguments), c.ok);
    // The outputs are checked just for texts that parse.
    if (!c.ok) continue;
    EXPECT_EQ(program, c.program);
    EXPECT_EQ(arguments, c.arguments);
  }
}

TEST_F(DeviceStateTest, RestartEndsTheProgramsFlushesTheRegistryAndRunsTheStartupShortcuts) {
  InstallProgram(device(), kProgram, u"\\Program Files\\Test App\\testapp.exe");
  const std::string before_log = dev_->root() + "/before.log";
  const std::string after_log = dev_->root() + "/after.log";
  uint32_t pid = 0;
  ASSERT_EQ(device().processes().Start(u"\\Program Files\\Test App\\testapp.exe",
                                       FromUtf8("--class BEFORE --close ignore --quit ignore --log " + before_log), &pid),
            0u);
  // Waiting for the window makes sure the program is up before the restart has to end it.
  ASSERT_TRUE(WaitUntil([&] { return device().processes().FindWindow(u"BEFORE") != 0; }));
  std::unique_ptr<ProcessHandle> handle;
  // The handle is opened before the restart, so that the end of this very process can be waited
  // for afterwards.
  ASSERT_EQ(device().processes().Open(pid, &handle), 0u);
  // The program path contains spaces, so it needs the quotes to be told apart from its arguments.
  const std::string line = "\"\\Program Files\\Test App\\testapp.exe\" --class AFTER --log " + after_log;
  dev_->WriteFile(u"\\Windows\\StartUp\\Test.lnk", std::to_string(line.size()) + "#" + line);
  dev_->WriteFile(u"\\Windows\\StartUp\\Broken.lnk", "garbage");
  // The text would parse as a shortcut, but the file is not a .lnk. It must appear in neither
  // started nor failed.
  dev_->WriteFile(u"\\Windows\\StartUp\\readme.txt", "1#\\Windows\\never.exe");
  PutDword(u"Software\\Test", u"Written", 7);

  RestartReport report;
  ASSERT_EQ(RestartDevice(device(), &report), 0u);
  EXPECT_TRUE(handle->Wait(5000)) << "even a program that ignores WM_CLOSE and WM_QUIT ends";
  ASSERT_EQ(report.started.size(), 1u);
  // The report joins program and arguments with a space and leaves out the quotes of the shortcut.
  EXPECT_EQ(report.started[0], u"\\Program Files\\Test App\\testapp.exe --class AFTER --log " + FromUtf8(after_log));
  ASSERT_EQ(report.failed.size(), 1u);
  EXPECT_EQ(report.failed[0].first, u"\\Windows\\StartUp\\Broken.lnk");
  EXPECT_EQ(report.failed[0].second, err::kBadFormat);
  ASSERT_TRUE(WaitUntil([&] { return device().processes().FindWindow(u"AFTER") != 0; }));
  EXPECT_NE(ReadHostFile(after_log).find("start --class AFTER --log"), std::string::npos) << ReadHostFile(after_log);
  std::vector<ProcessEntry> processes;
  ASSERT_EQ(device().processes().Snapshot(&processes), 0u);
  // One process is left, with a new pid: BEFORE is gone and AFTER is the one the restart started.
  ASSERT_EQ(processes.size(), 1u);
  EXPECT_NE(processes[0].pid, pid);

  RegValue value;
  // Reading through a new opening shows that the value reached the device's stored registry.
  EXPECT_EQ(Other()->registry().GetValue(RegRoot::kLocalMachine, u"Software\\Test", u"Written", &value), 0u);
}

}  // namespace
}  // namespace talvo::platform
