#pragma once
// The terminal's error stream shared by the progress line and the questions: the
// progress is drawn on one line that is rewritten in place, and a message or question
// first clears it, so the two never mix. The worker thread draws and may ask (the
// free-space question) while the main thread reports.
//
// Threading: every method takes the line's mutex.

#include <cstdio>
#include <mutex>
#include <string>

namespace talvo::cli {

class TerminalLine {
 public:
  explicit TerminalLine(FILE* out) : out_(out) {}

  // Replaces the progress line with `text`.
  void Draw(const std::string& text);
  // Removes the progress line.
  void Clear();
  // Writes `text` (its own lines) after clearing the progress line.
  void Print(const std::string& text);

  // Holds the line for a question and its answer; the progress waits meanwhile.
  std::unique_lock<std::mutex> Hold();
  FILE* out() const { return out_; }

 private:
  void ClearLocked();

  FILE* out_;
  std::mutex mutex_;
  size_t drawn_ = 0;  // guarded by mutex_: characters of the progress line on screen
};

}  // namespace talvo::cli
