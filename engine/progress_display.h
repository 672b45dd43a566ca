#pragma once
// The progress of a running operation and its cancel request. Operations report through
// it (phase text, a bar for the phase and one for the whole operation) and read the
// cancel request between items; a window, a terminal or nothing shows it.
//
// Every report keeps the device from idling into suspend (the system idle timer).
//
// Threading: the worker thread calls the Begin/Advance/Set methods; the thread that
// owns the view calls RequestCancel. The cancel request is one atomic word; everything
// else belongs to the worker. Views are called on the worker thread and must pass what
// they show to their own thread themselves.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_code.h"
#include "core/operation_progress.h"

namespace talvo {

// Indices of the display's texts and bars.
inline constexpr int kProgressPhaseBar = 0;
inline constexpr int kProgressOverallBar = 1;
inline constexpr int kProgressPhaseText = 2;
inline constexpr int kProgressProjectLabel = 3;
inline constexpr int kProgressProjectName = 4;
inline constexpr int kProgressSetLabel = 5;
inline constexpr int kProgressSetName = 6;

// Display modes: 0 everything, 1 without the phase bar, 2 without bars and texts.
inline constexpr int kProgressShowAll = 0;
inline constexpr int kProgressNoPhaseBar = 1;
inline constexpr int kProgressMinimal = 2;

// The counters of a running operation: its bytes and its items, done and in all.
struct ProgressCounts {
  uint64_t bytes_done = 0;
  uint64_t bytes_total = 0;
  uint64_t items_done = 0;
  uint64_t items_total = 0;
};

class ProgressView {
 public:
  virtual ~ProgressView() = default;
  virtual void ShowBar(int bar, int percent) = 0;
  virtual void ShowText(int index, std::u16string_view text) = 0;
  virtual void ShowMode(int mode) = 0;
  // For views that show numbers (the terminal's): the counters after every change, and
  // each item as the operation is through with it (stored, unchanged, or failed with its
  // status). Called on every step: the view decides how often it redraws.
  virtual void ShowCounts(const ProgressCounts& counts) { (void)counts; }
  virtual void ShowItemDone(std::u16string_view path, ErrorCode status) {
    (void)path;
    (void)status;
  }
};

class ProgressDisplay final : public OperationProgress {
 public:
  // `view` may be null (nothing is shown); it must outlive the display.
  explicit ProgressDisplay(ProgressView* view = nullptr) : view_(view) {}

  // `items`: how many items the operation goes through (0 when it does not count them).
  void BeginOperation(uint64_t total, uint64_t items = 0);
  void BeginPhase(uint64_t total);
  void Advance(uint64_t amount) override;
  // The operation is through with an item; `status` is its result.
  void ItemDone(std::u16string_view path, ErrorCode status);
  // An item counted as gone through without being told to the view as done (a check
  // of items that an earlier phase of the same operation already reported).
  void ItemCounted();
  void SetPhasePercent(int percent);
  void SetText(int index, std::u16string_view text);
  // The phase text, for work that knows only the progress interface.
  void SetText(std::u16string_view text) override { SetText(kProgressPhaseText, text); }
  [[nodiscard]] ErrorCode StopCode() override { return CancelRequest(); }
  void SetMode(int mode);
  int mode() const { return mode_; }

  // 0, or the code the operation must stop with (12000 user, 0x20000070 incoming call).
  [[nodiscard]] ErrorCode CancelRequest() const { return cancel_.load(std::memory_order_acquire); }
  void RequestCancel(ErrorCode code) { cancel_.store(code, std::memory_order_release); }

  uint64_t grand_total() const { return grand_total_; }
  uint64_t overall_done() const { return overall_done_; }
  uint64_t phase_total() const { return phase_total_; }
  uint64_t phase_done() const { return phase_done_; }
  int phase_percent() const { return last_percent_[0]; }
  int overall_percent() const { return last_percent_[1]; }
  ProgressCounts counts() const { return {overall_done_, grand_total_, items_done_, items_total_}; }

 private:
  void Bar(int bar, uint64_t done, uint64_t total);
  void KeepAwake();
  void ShowCounts();

  ProgressView* view_;
  uint64_t grand_total_ = 0;
  uint64_t overall_done_ = 0;
  uint64_t phase_total_ = 0;
  uint64_t phase_done_ = 0;
  uint64_t items_done_ = 0;
  uint64_t items_total_ = 0;
  int last_percent_[2] = {0, 0};
  uint32_t last_redraw_[2] = {0, 0};
  int mode_ = kProgressShowAll;
  std::atomic<ErrorCode> cancel_{0};
};

}  // namespace talvo
