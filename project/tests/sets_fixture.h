#pragma once
// A fresh device with an owner, a project folder and a clock set to a chosen local time,
// for the tests of backup sets.

#include <string>

#include <gtest/gtest.h>

#include "base/filetime.h"
#include "core/registry_key.h"
#include "platform/device.h"
#include "project/project.h"
#include "tests/support/test_device.h"

namespace talvo::testing {

class SetsTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    SetOwner(u"Device Owner");
    ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\My Documents"), 0u);
    ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\My Documents\\TalvoBackup"), 0u);
    ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\My Documents\\TalvoBackup\\P"), 0u);
    project_.folder = u"\\My Documents\\TalvoBackup\\P\\";
  }

  void SetOwner(std::u16string_view owner) {
    RegistryKey k(u"ControlPanel\\Owner", platform::RegRoot::kCurrentUser);
    ASSERT_TRUE(k.open(u"", true));
    ASSERT_TRUE(k.setString(u"Owner", owner));
  }

  // Local time (the test device runs on UTC).
  static FileTime At(int year, int month, int day, int hour, int minute, int second = 0) {
    return testing::CalendarTime(year, month, day, hour, minute, second);
  }
  void SetNow(FileTime local) { dev_->clock()->SetUtc(local); }

  // A folder in the project folder.
  std::u16string MakeFolder(std::u16string_view name) {
    const std::u16string path = project_.folder + std::u16string(name);
    EXPECT_EQ(dev_->device().files().CreateDirectory(path), 0u);
    return path + u"\\";
  }

  Project project_;
};

}  // namespace talvo::testing
