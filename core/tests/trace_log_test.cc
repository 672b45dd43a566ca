/*
 * Checks the trace log by reading its file back from the test device: which levels pass the
 * threshold, the exact shape of each kind of line, the encoding, and the preserved last error.
 * Each test sets its own threshold before logging.
 */
#include "core/trace_log.h"

#include <gtest/gtest.h>

#include "platform/thread/last_error.h"
#include "tests/support/test_device.h"

namespace talvo {
namespace {

class TraceLogTest : public testing::DeviceTest {
 protected:
  // The threshold is static and outlives the test's device, so it is switched off here for
  // whatever runs next.
  void TearDown() override {
    TraceLog::set_threshold(0);
    DeviceTest::TearDown();
  }
  // The marker tells a file that was never created from an empty one.
  std::string Log() { return dev_->Exists(TraceLog::kPath) ? dev_->ReadFile(TraceLog::kPath) : "<none>"; }
};

TEST_F(TraceLogTest, ThresholdDecidesWhatIsWritten) {
  TraceLog::set_threshold(0);
  TraceLog::log(0, u"never\n");
  EXPECT_EQ(Log(), "<none>");  // not even created
  TraceLog::set_threshold(2);
  TraceLog::log(1, u"medium %d\n", 1);
  // Threshold 2 lets levels 0 and 1 through; level 2 needs the 3 set below.
  TraceLog::log(2, u"detail\n");
  EXPECT_EQ(Log(), "medium 1\n");
  TraceLog::set_threshold(3);
  TraceLog::log(2, u"detail %s\n", u"now");
  EXPECT_EQ(Log(), "medium 1\ndetail now\n");
}

TEST_F(TraceLogTest, ErrorLinesAndTheLastError) {
  TraceLog::set_threshold(1);
  // Neither the logged codes 2 and 112 nor the file access may replace this 32.
  platform::SetLastError(32);
  TraceLog::logError(0, u"Open(\\x)", 2);
  TraceLog::logErrorBlank(0, u"Copy", 112);
  EXPECT_EQ(platform::GetLastError(), 32u);
  EXPECT_EQ(Log(), "Open(\\x) -> FileNotFound\nCopy -> DiskFull\n\n");
}

TEST_F(TraceLogTest, StampedLinesAndRecreation) {
  TraceLog::set_threshold(1);
  // The test device's clock stands at 7 March 2026 09:05:02 in UTC.
  TraceLog::logStamped(0, u"\n*****************************\n", u"TBackup start");
  TraceLog::logStamped(0, nullptr, u"x");
  TraceLog::logStamped(0, u"", u"x");
  EXPECT_EQ(Log(), "\n\n*****************************\n7.3.26 9:05:02 - TBackup start\n"
                   "\n7.3.26 9:05:02 - x\n\n7.3.26 9:05:02 - x\n");
  // The deletion succeeds because no handle stays open between messages; the next message creates
  // the file anew.
  ASSERT_EQ(dev_->device().files().DeleteFile(TraceLog::kPath), 0u);
  TraceLog::log(0, u"again\n");
  EXPECT_EQ(Log(), "again\n");
}

TEST_F(TraceLogTest, TextGoesOutInTheAnsiCodePage) {
  TraceLog::set_threshold(1);
  TraceLog::log(0, u"%s\n", u"M\u00fcller \u20ac");
  // Both characters take one byte in Windows-1252: FC and 80.
  EXPECT_EQ(Log(), "M\xFCller \x80\n");
}

}  // namespace
}  // namespace talvo
