/*
 * Turns a worker's step reports into capped byte and item counters and passes them to an optional
 * view. BeginOperation sets the totals and clears the counters, BeginPhase restarts the phase's
 * share, and Advance moves the counters on. Bars computed from bytes are throttled, while counts
 * and texts are passed on at once.
 */
#include "engine/progress_display.h"

#include "platform/device.h"

namespace talvo {
namespace {

uint32_t Now() {
  platform::Device* d = platform::CurrentDevice();
  return d ? d->clock().TickCount() : 0;
}

constexpr uint32_t kRedrawIntervalMs = 1000;

}  // namespace

void ProgressDisplay::KeepAwake() {
  if (platform::Device* d = platform::CurrentDevice()) d->ResetIdleTimer();
}

void ProgressDisplay::ShowCounts() {
  if (view_) view_->ShowCounts(counts());
}

void ProgressDisplay::BeginOperation(uint64_t total, uint64_t items) {
  KeepAwake();
  grand_total_ = total;
  items_total_ = items;
  overall_done_ = phase_total_ = phase_done_ = items_done_ = 0;
  last_percent_[0] = last_percent_[1] = 0;
  // Starting the interval here holds back the first redraw from Bar until more than 1000 ms have
  // passed.
  last_redraw_[0] = last_redraw_[1] = Now();
  if (view_) {
    view_->ShowBar(kProgressPhaseBar, 0);
    view_->ShowBar(kProgressOverallBar, 0);
  }
  ShowCounts();
}

void ProgressDisplay::BeginPhase(uint64_t total) {
  phase_total_ = total;
  phase_done_ = 0;
  if (view_) view_->ShowBar(kProgressPhaseBar, 0);
  KeepAwake();
}

void ProgressDisplay::Bar(int bar, uint64_t done, uint64_t total) {
  if (total == 0) return;
  // Rounds down, so 100 comes only once done reaches total: 999 of 1000 gives 99.
  const int percent = static_cast<int>(done * 100 / total);
  if (percent == last_percent_[bar]) return;
  last_percent_[bar] = percent;
  const uint32_t now = Now();
  // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFF00 to 0x400 is 1280 ms,
  // enough to redraw.
  if (now - last_redraw_[bar] > kRedrawIntervalMs) {
    last_redraw_[bar] = now;
    if (view_) view_->ShowBar(bar, percent);
  }
}

void ProgressDisplay::Advance(uint64_t amount) {
  KeepAwake();
  overall_done_ += amount;
  if (mode_ == kProgressShowAll) {
    phase_done_ += amount;
    if (phase_done_ > phase_total_) {
      // Only the phase's own total counts into the whole.
      const uint64_t excess = phase_done_ - phase_total_;
      // With 90 of 100 done, an amount of 30 leaves the phase at 100 and adds only 10 to the
      // whole.
      phase_done_ = phase_total_;
      overall_done_ = overall_done_ > excess ? overall_done_ - excess : 0;
    }
    Bar(kProgressPhaseBar, phase_done_, phase_total_);
  }
  // In the other modes the phase is not tracked, so this is the only cap on the whole.
  if (overall_done_ > grand_total_) overall_done_ = grand_total_;
  Bar(kProgressOverallBar, overall_done_, grand_total_);
  ShowCounts();
}

void ProgressDisplay::ItemDone(std::u16string_view path, ErrorCode status) {
  KeepAwake();
  // Items of a cluster that is lost go round again: the count never passes the total.
  if (items_done_ < items_total_) ++items_done_;
  if (view_) view_->ShowItemDone(path, status);
  ShowCounts();
}

void ProgressDisplay::ItemCounted() {
  KeepAwake();
  if (items_done_ < items_total_) ++items_done_;
  ShowCounts();
}

void ProgressDisplay::SetPhasePercent(int percent) {
  KeepAwake();
  if (percent == last_percent_[kProgressPhaseBar]) return;
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  last_percent_[kProgressPhaseBar] = percent;
  // Drawn on every change, without the interval that Bar applies.
  if (view_) view_->ShowBar(kProgressPhaseBar, percent);
}

void ProgressDisplay::SetText(int index, std::u16string_view text) {
  KeepAwake();
  if (view_) view_->ShowText(index, text);
}

void ProgressDisplay::SetMode(int mode) {
  mode_ = mode;
  if (view_) view_->ShowMode(mode);
}

}  // namespace talvo
