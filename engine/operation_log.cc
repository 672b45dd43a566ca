/*
 * Turns the outcome of a backup into an HTML entry and keeps the entries in a size-limited log in
 * the project's folder, newest first. WriteOperationLog has OperationLogEntry build the text and
 * condense the item results into one code, passes the text to AppendLog, and uses the code for the
 * user notice and its own result. ReadOperationLog decodes the same two-byte units that AppendLog
 * writes.
 */
#include "engine/operation_log.h"

#include <algorithm>
#include <new>
#include <vector>

#include "archive/temp_archive.h"
#include "base/format.h"
#include "core/device_paths.h"
#include "core/error_text.h"
#include "core/trace_log.h"
#include "engine/user_notice.h"
#include "engine/user_time_format.h"
#include "platform/device.h"
#include "platform/system/system_messages.h"
#include "project/item_kinds.h"
#include "project/project.h"

namespace talvo {
namespace {

constexpr std::u16string_view kNewLogName = u"log.new";
constexpr size_t kMessageLimit = 260;

// Paths and texts go into HTML: the characters that would start markup are escaped.
std::u16string Html(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// The system's text for a code, or the program's own text where the system has none.
std::u16string MessageText(ErrorCode code) {
  std::u16string text;
  if (!platform::SystemMessageText(code, &text)) text = ErrorText(code);
  // System texts may contain line breaks; as spaces they keep the message on one line of the
  // entry.
  for (auto& c : text) {
    if (c == u'\r' || c == u'\n') c = u' ';
  }
  // The cut comes before the caller escapes the text, so it cannot split an escape such as "&lt;".
  if (text.size() > kMessageLimit) text.resize(kMessageLimit);
  return text;
}

// Conditions that are reported once at the end of the entry, however many items met them.
struct Marks {
  bool aborted = false;
  bool by_call = false;
  bool write_error = false;
  bool access_denied = false;
  bool medium_full = false;
  bool no_memory = false;
};

}  // namespace

std::u16string OperationLogEntry(const ItemList& items, FileTime start, uint64_t duration, ErrorCode result,
                                 ErrorCode* entry_result) {
  std::u16string entry = u"<p><b>Backup:</b> " + UserShortDate(start) + u" " + UserTime(start);
  entry += u"</p><p>";
  ErrorCode code = result;
  // An aborted run still gets the full item list, since part of it may have been stored; other
  // failures get a single line.
  if (result == err::kOk || result == err::kAborted || result == err::kOperationAbortedByCall) {
    int stored = 0;
    for (const auto& item : items) stored += item->status == err::kItemDone ? 1 : 0;
    // The second number counts the whole list, unchanged items included: 3 stored and 9 unchanged
    // give "3/12". Fractions of a second are dropped.
    entry += Format(u"Updated: %d/%d in %ld secs<br>", stored, static_cast<int>(items.size()),
                    static_cast<int64_t>(duration / kFileTimeTicksPerSecond));
    Marks marks;
    ErrorCode last_listed = err::kOk;
    for (const auto& item : items) {
      const ErrorCode status = item->status;
      if (status == err::kItemDone || status == err::kItemUnchanged) continue;
      // Inaccessible folders are listed but set neither a mark nor last_listed, so they alone do
      // not turn a successful run into a failed one.
      if (item->kind & kKindInaccessibleFolder) {
        entry += Format(u"<br>%s &gt;&gt; Not accessible [%u]", Html(item->path), status);
        continue;
      }
      switch (status) {
        case err::kOk:
          break;
        case err::kAborted:
        case err::kOperationAbortedByCall:
          // The first aborted item in the list decides which of the two abort texts is used.
          if (!marks.aborted) marks.by_call = status == err::kOperationAbortedByCall;
          marks.aborted = true;
          break;
        case err::kDiskFull:
          marks.medium_full = true;
          break;
        case err::kWriteFault:
          marks.write_error = true;
          break;
        case err::kNotEnoughMemory:
          marks.no_memory = true;
          break;
        default:
          entry += Format(u"<br>%s &gt;&gt; ", Html(item->path)) + Html(MessageText(status));
          last_listed = status;
          // These items get their own line and the shared mark as well. As a mark outranks
          // last_listed, a sharing violation in an otherwise good run yields kAccessDenied as the
          // entry's code.
          if (status == err::kAccessDenied || status == 0x20000005 || status == err::kSharingViolation) {
            marks.access_denied = true;
          }
      }
    }
    ErrorCode mark_code = err::kOk;
    // Each mark that is set overwrites mark_code, so the order of the calls below is a ranking
    // with the last one strongest: a write error together with a full medium gives kDiskFull.
    auto mark = [&](bool set, std::u16string_view text, ErrorCode mark_value) {
      if (!set) return;
      entry += Format(u"<br>*** %s ***", text);
      mark_code = mark_value;
    };
    mark(marks.aborted, marks.by_call ? u"Aborted by incoming call" : u"Aborted",
         marks.by_call ? err::kOperationAbortedByCall : err::kAborted);
    mark(marks.write_error, u"Write error", err::kWriteFault);
    mark(marks.access_denied, u"Access denied", err::kAccessDenied);
    mark(marks.medium_full, u"Medium full", err::kDiskFull);
    mark(marks.no_memory, u"No memory", err::kNotEnoughMemory);
    // An abort keeps its own code. A successful run takes the strongest mark, else the status of
    // the last item listed with a message, else stays 0.
    if (code == err::kOk) code = mark_code != err::kOk ? mark_code : last_listed;
  } else {
    entry += u"Backup failed: " + Html(ErrorText(result));
  }
  entry += u"</p><hr>\r\n";
  if (entry_result != nullptr) *entry_result = code;
  return entry;
}

ErrorCode WriteOperationLog(const Project& project, const ItemList& items, FileTime start, uint64_t duration,
                            ErrorCode result) {
  TraceLog::log(1, u"Writing log\n");
  ErrorCode code = result;
  try {
    const std::u16string entry = OperationLogEntry(items, start, duration, result, &code);
    AppendLog(project, entry);
    TraceLog::logError(1, u"EndLog", code);
  } catch (const std::bad_alloc&) {
    // Running out of memory costs the log entry but does not hide an earlier error.
    if (code == err::kOk) code = err::kNotEnoughMemory;
  }
  // An abort by the user or a loss of power raises no notice; an abort by an incoming call does.
  if (code != err::kOk && code != err::kAborted && code != err::kNoPower) {
    NotifyUser(project.name(), u"");
  }
  return code;
}

void AppendLog(const Project& project, std::u16string_view text) {
  TraceLog::log(1, u"AppendLog\n");
  std::vector<uint8_t> bytes;
  // Each unit takes two bytes, so half the limit is the most that fits. This also keeps the
  // subtraction for the remaining room from going below zero.
  const size_t new_units = std::min(text.size(), kOperationLogLimit / 2);
  bytes.reserve(kOperationLogLimit);
  for (size_t i = 0; i < new_units; ++i) {
    // Low byte first, the order ReadOperationLog expects.
    bytes.push_back(static_cast<uint8_t>(text[i]));
    bytes.push_back(static_cast<uint8_t>(text[i] >> 8));
  }
  std::vector<uint8_t> old;
  if (ReadWholeFile(project.folder, kOperationLogFileName, &old) == err::kOk && !old.empty()) {
    TraceLog::log(1, u"Old data found\n");
    size_t room = kOperationLogLimit - bytes.size();
    // Rounded down to an even count so that no unit is split: with room for 101 bytes, 100 are
    // taken. The oldest text, at the end, is what falls away.
    const size_t take = std::min(room, old.size()) & ~size_t{1};
    bytes.insert(bytes.end(), old.begin(), old.begin() + static_cast<std::ptrdiff_t>(take));
  }
  const std::u16string temp = JoinPath(project.folder, kNewLogName);
  ErrorCode error = WriteWholeFile(temp, bytes.data(), bytes.size());
  // The log is replaced only after the new content was written in full, so a failed write leaves
  // the old log in place. Failures here are traced and not returned to the caller.
  if (error == err::kOk) error = ReplaceWithTemp(temp, JoinPath(project.folder, kOperationLogFileName));
  if (error != err::kOk) TraceLog::logError(1, u"AppendLog", error);
  TraceLog::log(1, u"EndAppend\n");
}

ErrorCode ReadOperationLog(const Project& project, std::u16string* text) {
  text->clear();
  std::vector<uint8_t> bytes;
  const ErrorCode error = ReadWholeFile(project.folder, kOperationLogFileName, &bytes);
  // Less than one whole unit counts as an empty log, like a missing file or folder.
  if (error == err::kFileNotFound || error == err::kPathNotFound || (error == err::kOk && bytes.size() < 2)) {
    return err::kLogEmpty;
  }
  if (error != err::kOk) return error;
  text->reserve(bytes.size() / 2);
  // An odd last byte is ignored: 5 bytes give 2 units.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text->push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return err::kOk;
}

}  // namespace talvo
