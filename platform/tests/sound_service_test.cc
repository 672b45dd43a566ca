// The device's sounds: each play recorded with its time and whether the caller waited,
// read back by another opening of the device, and mirrored on a desktop session by the
// desktop's own sound of the same kind.

#include <gtest/gtest.h>

#include "platform/sound/sound_service.h"
#include "tests/support/fake_desktop_tool.h"
#include "tests/support/test_device.h"

namespace talvo::platform {
namespace {

using talvo::testing::DeviceTest;

class SoundServiceTest : public DeviceTest {};

TEST_F(SoundServiceTest, PlaysAreRecordedInOrderAndSeenByAnotherOpening) {
  EXPECT_EQ(dev_->device().sounds().PlaySystemSound(u"SystemAsterisk", false), 0u);
  dev_->clock()->Advance(250);
  EXPECT_EQ(dev_->device().sounds().PlaySystemSound(u"SystemHand", true), 0u);
  EXPECT_EQ(dev_->device().sounds().PlaySystemSound(u"", false), err::kInvalidParameter);

  std::unique_ptr<Device> other;
  ASSERT_EQ(Device::Open(dev_->root(), &other), 0u);
  std::vector<PlayedSound> played;
  ASSERT_EQ(other->sounds().Played(&played), 0u);
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played[0].name, u"SystemAsterisk");
  EXPECT_FALSE(played[0].waited);
  EXPECT_EQ(played[1].name, u"SystemHand");
  EXPECT_TRUE(played[1].waited);
  EXPECT_EQ(played[1].tick - played[0].tick, 250u);
}

TEST_F(SoundServiceTest, OnADesktopSessionTheDesktopPlaysItsSoundOfTheSameKind) {
  const struct {
    std::u16string_view name;
    const char* desktop;
  } cases[] = {
      {u"SystemAsterisk", "dialog-information"}, {u"systemexclamation", "dialog-warning"},
      {u"SystemHand", "dialog-error"},           {u"SystemQuestion", "dialog-question"},
      {u"SystemDefault", "bell"},
  };
  for (const auto& c : cases) EXPECT_EQ(SoundService::DesktopSoundName(c.name), c.desktop);

  talvo::testing::FakeDesktopTool desktop(dev_->root(), "canberra-gtk-play");
  EXPECT_EQ(dev_->device().sounds().PlaySystemSound(u"SystemAsterisk", true), 0u);
  EXPECT_EQ(desktop.LastArguments(), "--id=dialog-information|--description=Talvo Backup|")
      << "a waiting play returns when the player has ended";
}

}  // namespace
}  // namespace talvo::platform
