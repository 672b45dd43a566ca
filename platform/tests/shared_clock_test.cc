// The clock that a test device's processes share: sleeps wait until the clock is moved
// past them, and a test sees who sleeps until when.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/clock/shared_clock.h"
#include "tests/support/device_programs.h"
#include "tests/support/test_device.h"

namespace talvo::platform {
namespace {

TEST(SharedClockTest, SleepersWaitForTheClockAndAreSeenWithTheirWakeTime) {
  talvo::testing::TestDevice dev;
  SharedClock* clock = dev.UseSharedClock();
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->UtcNow(), talvo::testing::kTestStartUtc);
  const uint32_t start = clock->TickCount();
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    dev.device().clock().Sleep(5000);
    woke = true;
  });
  uint32_t wake = 0;
  ASSERT_TRUE(talvo::testing::WaitUntil([&] { return clock->NextWake(&wake); }));
  EXPECT_EQ(wake, start + 5000);
  EXPECT_EQ(clock->Sleepers(), 1);
  clock->Advance(4999);
  EXPECT_FALSE(woke) << "one millisecond early";
  clock->Advance(1);
  sleeper.join();
  EXPECT_TRUE(woke);
  EXPECT_EQ(clock->Sleepers(), 0);
  EXPECT_FALSE(clock->NextWake(&wake));
  EXPECT_EQ(clock->UtcNow(), talvo::testing::kTestStartUtc + 5000 * 10000ULL);

  // Another handle on the same device (another process) sees the same time.
  std::unique_ptr<Device> other;
  ASSERT_EQ(Device::Open(dev.root(), &other), 0u);
  EXPECT_EQ(other->clock().UtcNow(), clock->UtcNow());
  EXPECT_EQ(other->clock().TickCount(), clock->TickCount());
}

}  // namespace
}  // namespace talvo::platform
