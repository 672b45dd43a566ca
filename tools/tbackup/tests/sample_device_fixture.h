#pragma once
// A fixture for commands run against the sample device: a fresh device populated with the
// sample's files, databases and registry, the card list read from it, and no password or
// device taken from the environment of the test program.

#include <cstdlib>

#include <gtest/gtest.h>

#include "core/card_list.h"
#include "sample/sample_device.h"
#include "tests/support/test_device.h"

namespace talvo::cli {

class SampleDeviceTest : public testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(sample::PopulateSampleDevice(dev_->device()), 0u);
    RefreshCardList();
    unsetenv("TALVO_PASSWORD");
    unsetenv("TALVO_DEVICE");
  }
  void TearDown() override {
    DeviceTest::TearDown();
    RefreshCardList();
  }
};

}  // namespace talvo::cli
