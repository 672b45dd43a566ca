/*
 * Turns progress calls into one line of text. Each Show method stores its value under mutex_ and
 * leaves that scope before Redraw, because Render takes the same mutex again. The finished string
 * then goes to the shared TerminalLine.
 */
#include "tools/tbackup/terminal_progress.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"

namespace talvo::cli {
namespace {

constexpr int kBarWidth = 16;

// Rounds down: 50 percent fills 8 of 16 places and 99 percent fills 15, so the bar is full only at
// 100. The result is 23 characters long.
std::string Bar(int percent) {
  percent = std::clamp(percent, 0, 100);
  const int filled = percent * kBarWidth / 100;
  char number[8];
  std::snprintf(number, sizeof number, "%3d%%", percent);
  std::string bar(1, '[');
  bar.append(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kBarWidth - filled), '.');
  bar.append("] ");
  bar.append(number);
  return bar;
}

}  // namespace

void TerminalProgress::ShowBar(int bar, int percent) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    (bar == kProgressPhaseBar ? phase_percent_ : overall_percent_) = percent;
  }
  Redraw();
}

void TerminalProgress::ShowText(int index, std::u16string_view text) {
  if (index != kProgressPhaseText) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    phase_ = ToUtf8(text);
    // A line break or tab in the text would spoil a line that is redrawn in place and measured by
    // its length.
    for (char& c : phase_) {
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
  }
  Redraw();
}

void TerminalProgress::ShowMode(int mode) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = mode;
  }
  Redraw();
}

std::string TerminalProgress::Render() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Drawing an empty string wipes whatever line was there before.
  if (mode_ == kProgressMinimal) return std::string();
  std::string bars = "total " + Bar(overall_percent_);
  if (mode_ == kProgressShowAll) bars = Bar(phase_percent_) + "  " + bars;
  // At the default width of 79 with both bars, these take 54 characters and the gap 2, leaving 23
  // for the phase.
  const size_t room = width_ > bars.size() + 2 ? width_ - bars.size() - 2 : 0;
  std::string phase = phase_;
  // The cut is counted in bytes, so its start moves past UTF-8 continuation bytes to avoid
  // splitting a character; the resize below pads what that loses.
  if (phase.size() > room) {
    // Long item names keep their end, which tells them apart.
    size_t from = room > 3 ? phase.size() - (room - 3) : 0;
    while (from < phase.size() && (static_cast<unsigned char>(phase[from]) & 0xC0) == 0x80) ++from;
    phase = room > 3 ? "..." + phase.substr(from) : std::string(room, '.');
  }
  phase.resize(room, ' ');
  return phase + "  " + bars;
}

void TerminalProgress::Redraw() { line_->Draw(Render()); }

}  // namespace talvo::cli
