/*
 * Shows a running operation's progress on the error stream, as one redrawn terminal line or as
 * JSON lines. The calls for mode, text and counts store their values under mutex_ and then call
 * Update, which decides whether a new output is due and builds it from a copy of that state. The
 * lock is released before each such call, since a std::mutex cannot be locked twice by the same
 * thread. Finished items take their own path and are not held back by the redraw interval.
 */
#include "tools/tbackup/progress_output.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "base/text.h"
#include "core/device_paths.h"
#include "platform/device.h"
#include "tools/tbackup/error_words.h"
#include "tools/tbackup/json_writer.h"

namespace talvo::cli {
namespace {

// The terminal line is redrawn at most this often; JSON lines are written at most once a
// second, and at every change of phase.
constexpr uint32_t kTerminalRedrawMs = 200;
constexpr uint32_t kJsonLineMs = 1000;

uint32_t Tick() {
  platform::Device* d = platform::CurrentDevice();
  return d != nullptr ? d->clock().TickCount() : 0;
}

std::string Size(uint64_t bytes) { return ToUtf8(FormatSize(bytes)); }

const char* ItemState(ErrorCode status) {
  if (status == err::kItemDone) return "stored";
  if (status == err::kItemUnchanged) return "unchanged";
  if (status == err::kAborted || status == err::kOperationAbortedByCall) return "aborted";
  return "failed";
}

}  // namespace

const PhaseName kBackupPhases[5] = {
    {u"Stopping applications...", "stopping_apps"},
    {u"Analyzing...", "analyzing"},
    {u"Analyzing...changes", "comparing"},
    {u"Small files", "small_files"},
    {u"Cleaning up...", "cleaning_up"},
};

// Hours appear only from 3600 s on: 59 gives "0:59", 3725 gives "1:02:05".
std::string DurationText(uint64_t seconds) {
  char buf[32];
  if (seconds >= 3600) {
    std::snprintf(buf, sizeof buf, "%llu:%02u:%02u", static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  } else {
    std::snprintf(buf, sizeof buf, "%u:%02u", static_cast<unsigned>(seconds / 60), static_cast<unsigned>(seconds % 60));
  }
  return buf;
}

// One column stays free so that a full line does not wrap. A failed query or a width of 20 or
// less, such as the 0 some terminals report, gives 79.
size_t TerminalWidth(FILE* stream) {
  winsize size{};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 20) return size.ws_col - 1u;
  return 79;
}

// The phase table and item_phase are kept by reference, so they must outlive this object.
CommandProgress::CommandProgress(CommandContext& ctx, TerminalLine* line, std::string_view operation,
                                 std::span<const PhaseName> phases, const char* item_phase)
    : ctx_(ctx), line_(line), operation_(operation), phases_(phases), item_phase_(item_phase),
      start_tick_(Tick()) {
  // Quiet wins over JSON. JSON lines are written to a pipe or file too, while the redrawn line
  // needs a real terminal.
  if (ctx.quiet || !ctx.show_progress) {
    output_ = Output::kNone;
  } else if (ctx.json) {
    output_ = Output::kJson;
  } else {
    output_ = isatty(fileno(ctx.err)) != 0 ? Output::kTerminal : Output::kNone;
  }
}

// Unsigned subtraction stays right when the tick counter wraps once: a start at 4294967000 and a
// tick of 200 give 496 ms.
uint32_t CommandProgress::ElapsedMs() const { return Tick() - start_tick_; }

// The bar's numbers are not used; the call is just another chance to redraw.
void CommandProgress::ShowBar(int, int) { Update(false); }

void CommandProgress::ShowMode(int mode) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = mode;
  }
  Update(false);
}

void CommandProgress::ShowText(int index, std::u16string_view text) {
  if (index != kProgressPhaseText) return;
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An exact text first; a table text ending in "..." also stands for the texts it
    // begins ("Analyzing...PIM"), the rest naming the item.
    const char* phase = nullptr;
    std::string item;
    // The exact pass keeps "Analyzing...changes" as phase "comparing" without an item; by prefix
    // alone it would become "analyzing" with the item "changes". In the second pass the first
    // matching prefix wins.
    for (const PhaseName& p : phases_) {
      if (p.text == text) phase = p.phase;
    }
    for (const PhaseName& p : phases_) {
      if (phase == nullptr && p.text.ends_with(u"...") && text.starts_with(p.text)) {
        phase = p.phase;
        item = ToUtf8(text.substr(p.text.size()));
      }
    }
    // A text that fits no table entry is itself the item, such as a file being stored, under the
    // general item phase.
    if (phase == nullptr) {
      phase = item_phase_;
      item = ToUtf8(text);
    }
    // The phase names are compared as pointers, which works because they come from the same table
    // or item_phase_ each time. A new item counts as a change too and skips the interval in
    // Update.
    changed = phase != phase_ || item != item_;
    phase_ = phase;
    item_ = std::move(item);
  }
  Update(changed);
}

void CommandProgress::ShowCounts(const ProgressCounts& counts) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    counts_ = counts;
  }
  Update(false);
}

void CommandProgress::ShowItemDone(std::u16string_view path, ErrorCode status) {
  // The listener hears of each item, whatever the quiet, verbose and JSON settings are.
  if (item_listener_) item_listener_(path, status);
  // The items of -v are no progress: they are told also without a terminal.
  if (!ctx_.verbose || ctx_.quiet) return;
  if (ctx_.json) {
    JsonWriter j(ctx_.err);
    j.BeginObject();
    j.Key("type");
    j.String("item");
    j.Key("path");
    j.String(path);
    j.Key("status");
    j.String(ItemState(status));
    if (status != err::kItemDone && status != err::kItemUnchanged) {
      j.Key("error");
      WriteErrorObject(j, status);
    }
    j.EndObject();
    j.Finish();
    return;
  }
  // Unchanged items are left out of the text output only; the JSON branch above reports them.
  if (status == err::kItemUnchanged) return;
  std::string text = std::string(ItemState(status)) + " " + ToUtf8(path);
  if (status != err::kItemDone) text += ": " + ErrorPhrase(status);
  // line_ is used here even when no progress is shown, so verbose text output needs a line that is
  // not null.
  line_->Print(text + "\n");
}

// The phase is a parameter rather than read from phase_, so that Finish can write "done".
void CommandProgress::WriteJsonLine(const char* phase) {
  ProgressCounts counts;
  std::string item;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    counts = counts_;
    item = item_;
  }
  JsonWriter j(ctx_.err);
  j.BeginObject();
  j.Key("type");
  j.String("progress");
  j.Key("operation");
  j.String(operation_);
  j.Key("phase");
  j.String(phase);
  j.Key("item");
  if (item.empty()) {
    j.Null();
  } else {
    j.String(item);
  }
  j.Key("bytes_done");
  j.Unsigned(counts.bytes_done);
  j.Key("bytes_total");
  j.Unsigned(counts.bytes_total);
  j.Key("files_done");
  j.Unsigned(counts.items_done);
  j.Key("files_total");
  j.Unsigned(counts.items_total);
  j.Key("elapsed_seconds");
  j.Unsigned(ElapsedMs() / 1000);
  j.EndObject();
  j.Finish();
}

void CommandProgress::Update(bool phase_changed) {
  if (output_ == Output::kNone) return;
  const uint32_t now = Tick();
  const char* phase;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t interval = output_ == Output::kJson ? kJsonLineMs : kTerminalRedrawMs;
    // Test and update of last_draw_ share one lock, so two threads cannot both draw for the same
    // interval. After a draw at tick 1000 the terminal waits until 1200, JSON until 2000.
    if (!phase_changed && drawn_once_ && now - last_draw_ < interval) return;
    // Returns before last_draw_ is set, so the first update after leaving the minimal mode is not
    // delayed by the skipped ones.
    if (output_ == Output::kTerminal && mode_ == kProgressMinimal) return;
    last_draw_ = now;
    drawn_once_ = true;
    phase = phase_;
  }
  if (output_ == Output::kJson) {
    WriteJsonLine(phase);
  } else {
    line_->Draw(Render(TerminalWidth(ctx_.err)));
  }
}

void CommandProgress::Finish() {
  if (output_ == Output::kJson) {
    WriteJsonLine("done");
  } else if (output_ == Output::kTerminal) {
    line_->Clear();
  }
}

std::string CommandProgress::Render(size_t width) {
  ProgressCounts c;
  std::string phase, item;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    c = counts_;
    phase = phase_;
    item = item_;
  }
  for (char& ch : phase) {
    if (ch == '_') ch = ' ';
  }
  const uint32_t elapsed_ms = ElapsedMs();
  std::string text = DurationText(elapsed_ms / 1000) + " " + phase;
  if (c.bytes_total > 0) {
    text += "  " + Size(c.bytes_done) + " / " + Size(c.bytes_total);
    if (c.items_total > 0) text += "  " + std::to_string(c.items_done) + "/" + std::to_string(c.items_total) + " files";
    // Waiting for the first second also keeps the division below from a zero elapsed time.
    if (elapsed_ms >= 1000 && c.bytes_done > 0) {
      const uint64_t rate = c.bytes_done * 1000 / elapsed_ms;
      text += "  " + Size(rate) + "/s";
      // With 5000000 of 20000000 bytes after 2500 ms the rate is 2000000/s, and the remaining
      // 15000000 give "ETA 0:07". The tests avoid a division by zero and an unsigned underflow
      // when more bytes are done than were announced.
      if (rate > 0 && c.bytes_total >= c.bytes_done) text += "  ETA " + DurationText((c.bytes_total - c.bytes_done) / rate);
    }
  }
  if (!item.empty()) text += "  " + item;
  if (text.size() > width && width > 8) {
    // The middle goes: the start tells the phase and counts, the end the file's name.
    const size_t head = width / 2;
    // For 100 bytes and width 79, head is 39 and tail starts at 63, so 39 + 3 + 37 bytes make 79.
    // The loop then moves tail past UTF-8 continuation bytes, so that the end part begins with a
    // whole character.
    size_t tail = text.size() - (width - 3 - head);
    while (tail < text.size() && (static_cast<unsigned char>(text[tail]) & 0xC0) == 0x80) ++tail;
    text = text.substr(0, head) + "..." + text.substr(tail);
  }
  return text;
}

}  // namespace talvo::cli
