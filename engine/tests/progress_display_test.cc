/*
 * Drives a ProgressDisplay directly, with no backup running, and checks its counters and what it
 * sends to its view. BeginOperation sets the grand total, BeginPhase the phase total, and Advance
 * then adds to both counts. Time moves only through Tick on the test device's clock, so the redraw
 * limit and the idle resets can be checked exactly.
 */
#include "engine/progress_display.h"

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_device.h"

namespace talvo {
namespace {

struct RecordingView : ProgressView {
  std::vector<std::pair<int, int>> bars;
  std::vector<std::u16string> texts;
  int mode = -1;
  void ShowBar(int bar, int percent) override { bars.emplace_back(bar, percent); }
  void ShowText(int, std::u16string_view text) override { texts.emplace_back(text); }
  void ShowMode(int m) override { mode = m; }
};

class ProgressDisplayTest : public testing::DeviceTest {
 protected:
  void Tick(uint64_t ms) { dev_->clock()->Advance(ms); }
};

TEST_F(ProgressDisplayTest, PhaseOverflowCountsOnlyThePhaseTotal) {
  ProgressDisplay p;
  p.BeginOperation(1000);
  p.BeginPhase(100);
  // The phase takes only 100 of the 250, and the whole grows by that clipped amount: 100 of 1000
  // is 10 percent.
  p.Advance(250);
  EXPECT_EQ(p.phase_done(), 100u);
  EXPECT_EQ(p.overall_done(), 100u);
  EXPECT_EQ(p.phase_percent(), 100);
  EXPECT_EQ(p.overall_percent(), 10);
}

TEST_F(ProgressDisplayTest, HiddenPhaseBarMovesOnlyTheWhole) {
  ProgressDisplay p;
  p.SetMode(kProgressNoPhaseBar);
  p.BeginOperation(1000);
  p.BeginPhase(100);
  // With the phase bar hidden the phase total of 100 clips nothing, so all 250 reach the whole.
  p.Advance(250);
  EXPECT_EQ(p.phase_done(), 0u);
  EXPECT_EQ(p.overall_done(), 250u);
  p.Advance(5000);
  EXPECT_EQ(p.overall_done(), 1000u);  // never past the grand total
}

TEST_F(ProgressDisplayTest, BarsRedrawAtMostOnceASecond) {
  RecordingView view;
  ProgressDisplay p(&view);
  p.BeginOperation(100);
  p.BeginPhase(100);
  // Drops whatever the two Begin calls drew, so the comparison below sees only draws made by
  // Advance.
  view.bars.clear();
  Tick(1001);
  p.Advance(10);  // redrawn: more than a second since the start
  p.Advance(10);  // same second: remembered, not drawn
  EXPECT_EQ(view.bars, (std::vector<std::pair<int, int>>{{0, 10}, {1, 10}}));
  EXPECT_EQ(p.phase_percent(), 20);
  Tick(1001);
  p.Advance(5);  // the next call after the second shows the current value
  // 10 + 10 + 5 of 100 gives 25; the whole's bar (1) is drawn after the phase's (0).
  EXPECT_EQ(view.bars.back(), (std::pair<int, int>{1, 25}));
}

TEST_F(ProgressDisplayTest, PhasePercentIsClampedAndKeepsTheDeviceAwake) {
  RecordingView view;
  ProgressDisplay p(&view);
  Tick(5000);
  p.SetPhasePercent(-5);
  EXPECT_EQ(view.bars.back(), (std::pair<int, int>{0, 0}));
  // No tick separates this from the call before, yet both are drawn.
  p.SetPhasePercent(150);
  EXPECT_EQ(view.bars.back(), (std::pair<int, int>{0, 100}));
  EXPECT_EQ(dev_->device().last_idle_reset(), dev_->device().clock().TickCount());
  EXPECT_EQ(p.CancelRequest(), 0u);
  p.RequestCancel(err::kAborted);
  EXPECT_EQ(p.CancelRequest(), err::kAborted);
}

TEST_F(ProgressDisplayTest, EveryReportKeepsTheDeviceAwake) {
  ProgressDisplay p;
  p.BeginOperation(100, 10);
  const std::pair<const char*, std::function<void()>> reports[] = {
      {"BeginOperation", [&] { p.BeginOperation(100, 10); }},
      {"BeginPhase", [&] { p.BeginPhase(10); }},
      {"Advance", [&] { p.Advance(1); }},
      {"ItemDone", [&] { p.ItemDone(u"\\a.txt", 0); }},
      {"SetPhasePercent", [&] { p.SetPhasePercent(p.phase_percent()); }},  // unchanged value too
      {"SetText", [&] { p.SetText(u"Small files"); }},
  };
  for (const auto& [name, report] : reports) {
    // Without this step the reset left by the previous report would still match the clock, and a
    // report that resets nothing would pass.
    Tick(30000);
    report();
    EXPECT_EQ(dev_->device().last_idle_reset(), dev_->device().clock().TickCount()) << name;
  }
}

}  // namespace
}  // namespace talvo
