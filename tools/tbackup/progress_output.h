#pragma once
// The progress of a long command on stderr, the same for every command: on a terminal
// one line redrawn in place (the phase, elapsed time, bytes and files done of the total,
// rate and time left); with --json one JSON object per line:
//
//   {"type":"progress","operation":"backup","phase":"small_files","item":null,
//    "bytes_done":N,"bytes_total":N,"files_done":N,"files_total":N,"elapsed_seconds":N}
//
// and, with -v, {"type":"item","path":...,"status":"stored"|"unchanged"|"failed",...}
// for each item (else a line per item stored or failed, also without a terminal). No
// progress with -q or --no-progress, and no redrawn line when stderr is no terminal. Phases are lowercase words taken from the
// engine's phase texts through a table the command gives (a text ending in "..." also
// stands for the longer texts it begins); a text the table does not know (the name of
// the file being written) is the current item of `item_phase`.
//
// Threading: the operation's worker calls the view; what it draws goes through the
// command's terminal line, which the main thread also uses.

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "engine/progress_display.h"
#include "tools/tbackup/command.h"
#include "tools/tbackup/terminal_line.h"

namespace talvo::cli {

struct PhaseName {
  std::u16string_view text;  // the engine's phase text: "Small files"
  const char* phase;         // the word shown: "small_files"
};

// The phases of a backup.
extern const PhaseName kBackupPhases[5];

class CommandProgress final : public ProgressView {
 public:
  CommandProgress(CommandContext& ctx, TerminalLine* line, std::string_view operation,
                  std::span<const PhaseName> phases, const char* item_phase);

  // Called for every item the operation is through with, on the worker thread, before
  // anything is shown (the backup stops at the first disk-full item this way).
  void set_item_listener(std::function<void(std::u16string_view path, ErrorCode status)> listener) {
    item_listener_ = std::move(listener);
  }

  void ShowBar(int bar, int percent) override;
  void ShowText(int index, std::u16string_view text) override;
  void ShowMode(int mode) override;
  void ShowCounts(const ProgressCounts& counts) override;
  void ShowItemDone(std::u16string_view path, ErrorCode status) override;

  // After the operation: the last JSON line (phase "done") and the terminal line cleared.
  void Finish();

  // The terminal line as it would be drawn now, `width` columns (for tests).
  std::string Render(size_t width);

 private:
  enum class Output { kNone, kTerminal, kJson };
  void Update(bool phase_changed);
  void WriteJsonLine(const char* phase);
  uint32_t ElapsedMs() const;

  CommandContext& ctx_;
  TerminalLine* line_;
  std::string operation_;
  std::span<const PhaseName> phases_;
  const char* item_phase_;
  Output output_;
  uint32_t start_tick_;
  std::function<void(std::u16string_view, ErrorCode)> item_listener_;

  std::mutex mutex_;  // guards the fields below (the worker writes, Render may read)
  const char* phase_ = "starting";
  std::string item_;
  ProgressCounts counts_;
  int mode_ = kProgressShowAll;
  uint32_t last_draw_ = 0;
  bool drawn_once_ = false;
};

// "1:05", "1:02:03".
std::string DurationText(uint64_t seconds);
// The columns of the terminal on stderr (79 when it cannot be told).
size_t TerminalWidth(FILE* stream);

}  // namespace talvo::cli
