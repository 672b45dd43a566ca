/*
 * Keeps one rewritable line on a stream that other messages share. drawn_ remembers how much of it
 * is on screen, so that it can be blanked before anything else is written.
 */
#include "tools/tbackup/terminal_line.h"

namespace talvo::cli {

// The caller must already hold mutex_, which cannot be locked twice by one thread.
void TerminalLine::ClearLocked() {
  if (drawn_ == 0) return;
  std::fprintf(out_, "\r%*s\r", static_cast<int>(drawn_), "");
  drawn_ = 0;
}

void TerminalLine::Draw(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::fputc('\r', out_);
  std::fputs(text.c_str(), out_);
  // Blanks cover the rest of a longer old line, 3 of them when 10 characters become 7; the text is
  // then written again to leave the cursor at its end.
  if (text.size() < drawn_) std::fprintf(out_, "%*s\r%s", static_cast<int>(drawn_ - text.size()), "", text.c_str());
  drawn_ = text.size();
  std::fflush(out_);
}

void TerminalLine::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearLocked();
  std::fflush(out_);
}

void TerminalLine::Print(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearLocked();
  std::fputs(text.c_str(), out_);
  std::fflush(out_);
}

// The caller must let the returned lock go before calling another method that locks, or its thread
// waits for itself.
std::unique_lock<std::mutex> TerminalLine::Hold() {
  std::unique_lock<std::mutex> lock(mutex_);
  ClearLocked();
  std::fflush(out_);
  return lock;
}

}  // namespace talvo::cli
