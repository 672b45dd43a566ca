/*
 * Turns the final statuses of a backup's items into counters and an HTML summary. BackupSummary
 * counts once and derives its rows, the up-to-date line and the hard-reset tip from those
 * counters.
 */
#include "engine/backup_summary.h"

#include "base/filetime.h"
#include "base/format.h"
#include "project/item_kinds.h"

namespace talvo {

// Each item adds to the total and to exactly one other counter, so the other six add up to the
// total.
BackupSummaryCounts CountBackupSummary(const ItemList& items) {
  BackupSummaryCounts c;
  for (const auto& item : items) {
    ++c.total;
    if (item->kind & kKindInaccessibleFolder) {
      ++c.inaccessible;
      continue;
    }
    switch (item->status) {
      case err::kItemDone: ++c.successful; break;
      case err::kItemUnchanged: ++c.unchanged; break;
      case err::kAborted:
      case err::kOperationAbortedByCall: ++c.aborted; break;
      // Status 0 is not success here: a stored item carries kItemDone.
      case err::kOk: ++c.excluded; break;
      default: ++c.errors;
    }
  }
  return c;
}

std::u16string BackupSummary(const ItemList& items, uint64_t duration, bool whole_device) {
  const BackupSummaryCounts c = CountBackupSummary(items);
  // Whole seconds, the fraction dropped: 37,250,000,000 units are 3725 seconds, shown as 01:02:05.
  // Hours do not wrap at 24.
  const uint64_t seconds = duration / kFileTimeTicksPerSecond;
  std::u16string html = u"<b>Backup summary</b><hr><table>";
  html += Format(u"<tr><td>Time:</td><td>%02d:%02d:%02d</td></tr>", static_cast<int>(seconds / 3600),
                 static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  // Unchanged items have no row; they show only through the up-to-date line.
  const struct {
    const char16_t* label;
    int count;
  } rows[] = {{u"Successful:", c.successful},
              {u"Errors:", c.errors},
              {u"Inaccessible folders:", c.inaccessible},
              {u"Aborted:", c.aborted},
              {u"Excluded:", c.excluded}};
  for (const auto& row : rows) {
    if (row.count != 0) html += Format(u"<tr><td>%s</td><td>%d</td></tr>", row.label, row.count);
  }
  html += u"</table>";
  if (c.up_to_date()) html += u"Backup set is up-to-date";
  if (c.aborted == 0 && c.errors == 0 && c.inaccessible == 0 && whole_device) {
    html += u"<br><br><p><b>Tip:</b></p><p>This backup set can be used to restore your device after "
            u"<b>hard reset</b>.</p></p><p>Finding TBackup after hard reset:<ul><li>Launch File Explorer<li>"
            u"Go to card folder \\TalvoBackup<li>Start TalvoBackup.exe</ul></p>";
  }
  return html;
}

}  // namespace talvo
