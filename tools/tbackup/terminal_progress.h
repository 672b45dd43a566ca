#pragma once
// The progress of an operation on a terminal: the phase text and the two bars (the
// current phase and the whole operation) on one line of the error stream, redrawn in
// place as the progress display moves them.
//
// Threading: the operation's worker calls the view; drawing goes through the shared
// terminal line.

#include <mutex>
#include <string>

#include "engine/progress_display.h"
#include "tools/tbackup/terminal_line.h"

namespace talvo::cli {

class TerminalProgress final : public ProgressView {
 public:
  // `width`: the columns the line may take.
  TerminalProgress(TerminalLine* line, size_t width = 79) : line_(line), width_(width) {}

  void ShowBar(int bar, int percent) override;
  void ShowText(int index, std::u16string_view text) override;
  void ShowMode(int mode) override;

  // The line as it is drawn now (for tests).
  std::string Render();

 private:
  void Redraw();

  TerminalLine* line_;
  size_t width_;
  std::mutex mutex_;          // guards the fields below
  std::string phase_;
  int phase_percent_ = 0;
  int overall_percent_ = 0;
  int mode_ = kProgressShowAll;
};

}  // namespace talvo::cli
