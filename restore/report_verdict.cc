/*
 * Reduces the items of a report to one verdict and supplies the texts shown for it.
 * ClassifyVerifyReport changes the items it reads, so it has to run before PresentItem if the rows
 * are to show unimportant differences as such. The remaining functions only read their arguments.
 */
#include "restore/report_verdict.h"

#include "base/filetime.h"
#include "base/format.h"
#include "base/text.h"
#include "core/device_folders.h"
#include "core/device_paths.h"
#include "project/item_kinds.h"

namespace talvo {
namespace {

// The PIM volume and the current user's and local machine's registry roots.
constexpr uint32_t kUnimportantKinds = 0x0610;
// Databases and message items, re-created with new identifiers by a restore.
constexpr uint32_t kRecreatedKinds = 0x00EC;

}  // namespace

bool IsUnimportantDifference(const BackupItem& item) {
  if (item.kind & kUnimportantKinds) return true;
  const std::u16string activesync = WindowsFolder() + u"Activesync\\";
  if (!StartsWithNoCase(item.path, activesync)) return false;
  // Only the start of the path and its last name are compared, so the two files count at any depth
  // below the folder.
  const std::u16string_view name = LeafName(item.path);
  return EqualsNoCase(name, u"GCounterFile.mmf") || EqualsNoCase(name, u"Scheduler.dat");
}

VerifyVerdict ClassifyVerifyReport(ItemList* items) {
  bool all_equal = true;
  bool all_unimportant = true;
  for (auto& item : *items) {
    if (item->status == err::kItemDone) continue;
    all_equal = false;
    // An item marked earlier is accepted too, so classifying the same report again gives the same
    // verdict.
    const bool differs = item->status == err::kItemDiffers || item->status == err::kItemDiffersUnimportant;
    if (differs && IsUnimportantDifference(*item)) {
      item->status = err::kItemDiffersUnimportant;
    } else {
      all_unimportant = false;
    }
  }
  // Must be tested first, as all_unimportant is also still true when nothing differs. One equal
  // file and one differing PIM volume give kNearlyIdentical; a further item with a CRC error makes
  // it kDifferences.
  if (all_equal) return VerifyVerdict::kNoDifference;
  return all_unimportant ? VerifyVerdict::kNearlyIdentical : VerifyVerdict::kDifferences;
}

ReportMessage VerdictMessage(VerifyVerdict verdict) {
  switch (verdict) {
    case VerifyVerdict::kNoDifference:
      return {u"No difference found", u"", ReportIcon::kInformation};
    case VerifyVerdict::kNearlyIdentical:
      return {u"Backup is nearly identical. Differences found are probably unimportant.", u"",
              ReportIcon::kInformation};
    case VerifyVerdict::kDifferences:
      break;
  }
  return {u"Differences found\n\nTap any file for the explanation.", u"", ReportIcon::kExclamation};
}

std::optional<ReportMessage> RestoreReportNote(const ItemList& items) {
  for (const auto& item : items) {
    if (item->kind & kRecreatedKinds) {
      return ReportMessage{
          u"Note that Verify will display all databases as different as they were re-created with different ID's.",
          u"Restore", ReportIcon::kInformation};
    }
  }
  return std::nullopt;
}

std::u16string FilesLine(uint32_t processed, uint32_t listed) {
  return Format(u"Files: %d/%d", processed, listed);
}

// Fractions of a second are cut off, and hours are not wrapped into days: 3725 seconds give
// "01:02:05", 100 hours give "100:00:00".
std::u16string TimeLine(uint64_t elapsed) {
  const uint64_t seconds = elapsed / kFileTimeTicksPerSecond;
  return Format(u"Time: %02d:%02d:%02d", static_cast<uint32_t>(seconds / 3600),
                static_cast<uint32_t>(seconds / 60 % 60), static_cast<uint32_t>(seconds % 60));
}

}  // namespace talvo
