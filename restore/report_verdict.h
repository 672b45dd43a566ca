#pragma once
// What a report says about its items as a whole: the verdict of a verify report (after a
// verify or a differences check) with its message, the note after a restore that held
// databases, and the "Files" and "Time" lines every report shows. The window shows the
// messages (each verdict at most once per program run: that memory is the window's);
// the command line prints them.
//
// Pure functions over the items, except that ClassifyVerifyReport marks the unimportant
// differences; thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "project/backup_item.h"
#include "restore/report_labels.h"

namespace talvo {

enum class VerifyVerdict {
  kNoDifference,     // every item is equal
  kNearlyIdentical,  // every difference is one that is known to be unimportant
  kDifferences,
};

// Classifies the verify report. A difference is unimportant in the PIM volume, the
// current user's and the local machine's registry roots (they change all the time), and
// in the ActiveSync folder's "GCounterFile.mmf" and "Scheduler.dat"; such an item found
// different (0x20000065) is marked 0x20000064. Any other code than equal rules out that
// nothing differs; any other code than equal or an unimportant difference rules out that
// all differences are unimportant. An empty report has no difference.
VerifyVerdict ClassifyVerifyReport(ItemList* items);

// Whether a difference of this item would be unimportant (see above).
bool IsUnimportantDifference(const BackupItem& item);

struct ReportMessage {
  std::u16string_view text;
  std::u16string_view caption;
  ReportIcon icon = ReportIcon::kInformation;
};

// The message of a verdict (empty caption).
ReportMessage VerdictMessage(VerifyVerdict verdict);

// After a restore whose report holds a database or message item: their identifiers were
// made anew, so verify will show them different.
std::optional<ReportMessage> RestoreReportNote(const ItemList& items);

// "Files: %d/%d" (items processed, items listed) and "Time: %02d:%02d:%02d" (an elapsed
// time in 100-ns units as hours, minutes and seconds).
std::u16string FilesLine(uint32_t processed, uint32_t listed);
std::u16string TimeLine(uint64_t elapsed);

}  // namespace talvo
