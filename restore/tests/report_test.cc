// The report's presentation of item results (labels, colours, explanations) and the
// verdict of a verify report.
#include "core/error_text.h"
#include "project/item_kinds.h"
#include "restore/report_labels.h"
#include "restore/report_verdict.h"
#include "tests/support/test_device.h"

namespace talvo::testing {
namespace {

// Checks two stages of a report: PresentItem turns one item's status and kind, plus the kind of
// report, into label, colour, explanation and icon, and ClassifyVerifyReport sums up a whole item
// list in a verdict while rewriting the status of some items. Items are built by hand here, so no
// backup or restore has to run. Tests that compare with ErrorText keep a TestDevice alive for
// their whole body, since those texts come from the device's system. The last test covers the
// plain formatting of the count and time lines.
BackupItem MakeItem(ErrorCode status, uint32_t kind = kKindFile, std::u16string path = u"\\x.txt") {
  BackupItem item;
  item.status = status;
  item.kind = kind;
  item.path = std::move(path);
  return item;
}

TEST(ReportLabelsTest, EachCodeHasItsLabelColourAndExplanation) {
  struct Row {
    ErrorCode code;
    // Null means that the code's own system text is expected instead. The kZipCorrupted row takes
    // both label and explanation from ErrorText that way, while the kCrc row spells out both.
    const char16_t* label;
    uint32_t colour;
    const char16_t* explanation;
    ReportIcon icon;
  };
  const Row rows[] = {
      {err::kItemDone, u"OK", kReportColourDefault, u"Stored file is an exact copy of its original",
       ReportIcon::kInformation},
      {err::kItemUnchanged, u"==", kReportColourDefault, u"The file was skipped because it is up-to-date.",
       ReportIcon::kInformation},
      {0, u"Excluded", 0x404040, u"", ReportIcon::kInformation},
      {err::kItemDiffersUnimportant, u"!=", 0x008DB0,
       u"This file is frequently modified and the differences use to be unimportant", ReportIcon::kInformation},
      {err::kItemDiffers, u"!=", 0x0080FF, u"The device and the backup set contain different versions of this file",
       ReportIcon::kInformation},
      {err::kMissingInFirstSet, u"(2)", 0x008000, u"File is missing in the first set", ReportIcon::kInformation},
      {err::kMissingInSecondSet, u"(1)", 0x008000, u"File is missing in the second set", ReportIcon::kInformation},
      {err::kOnDeviceNotInSet, u"NotInBackup", 0x0000FF, u"File is on the device, but not in the backup set",
       ReportIcon::kInformation},
      {err::kInSetButExcluded, u"NotInProject", 0x0000FF, u"File is excluded from backup", ReportIcon::kInformation},
      {err::kInSetNotOnDevice, u"NotInDevice", 0x0000FF, u"File is in the backup set, but not on the device",
       ReportIcon::kInformation},
      {err::kInSetNotSelected, u"ToBeExcluded", 0x0000FF, u"File is in the backup set, but not in project selection",
       ReportIcon::kInformation},
      {err::kSharingViolation, u"AccessDenied", 0x0000FF,
       u"File is blocked by another app and was skipped.\nOptions:\n - Retry (Update backup)\n - Use 'Stop apps "
       u"before backup'\n - Ignore; the file may be unimportant",
       ReportIcon::kStop},
      {err::kFileNotFound, nullptr, 0x0000FF, u"File is in the backup set, but not on the device",
       ReportIcon::kExclamation},
      {err::kCrc, u"DataError(CRC)", 0x0000FF, u"Corrupted file - CRC verification failed", ReportIcon::kStop},
      {err::kNeedsNewerVersion, u"NeedNewerTBackup", 0x0000FF, nullptr, ReportIcon::kInformation},
      {err::kAborted, u"Aborted", 0xFF0000, nullptr, ReportIcon::kInformation},
      {err::kZipCorrupted, nullptr, 0x0000FF, nullptr, ReportIcon::kInformation},
  };
  TestDevice device;  // the system's error texts
  for (const Row& row : rows) {
    // The expectations below are the same lines for each row, so the code is added to a failure
    // message to tell which row broke.
    SCOPED_TRACE(row.code);
    // The report kind is fixed to kVerify because the explanation of kItemDone depends on it; the
    // first row holds the verify wording.
    const ItemPresentation shown = PresentItem(MakeItem(row.code), ReportKind::kVerify);
    EXPECT_EQ(shown.label, row.label ? std::u16string(row.label) : ErrorText(row.code));
    EXPECT_EQ(shown.colour, row.colour);
    EXPECT_EQ(shown.explanation, row.explanation ? std::u16string(row.explanation) : ErrorText(row.code));
    EXPECT_EQ(shown.icon, row.icon);
  }
}

TEST(ReportLabelsTest, EqualItemsAreExplainedByTheirReport) {
  // The same item goes through the three report kinds that the table above leaves out. The
  // expected texts are literals, so this test needs no device.
  const BackupItem ok = MakeItem(err::kItemDone);
  EXPECT_EQ(PresentItem(ok, ReportKind::kBackup).explanation,
            u"File was backed up successfully.\n(You can use Verify to double-check.)");
  EXPECT_EQ(PresentItem(ok, ReportKind::kRestore).explanation, u"File was restored successfully");
  EXPECT_EQ(PresentItem(ok, ReportKind::kCompareSets).explanation, u"Files are equal in both sets");
}

TEST(ReportLabelsTest, InaccessibleItemsAreRedWhateverTheirCode) {
  TestDevice device;
  // The kind carries a category together with an inaccessible flag. The flag decides the label and
  // the colour, and the status only contributes the text after the introduction.
  const ItemPresentation folder =
      PresentItem(MakeItem(err::kAccessDenied, kKindFolder | kKindInaccessibleFolder), ReportKind::kBackup);
  EXPECT_EQ(folder.label, u"Inaccessible");
  EXPECT_EQ(folder.colour, kReportColourRed);
  EXPECT_EQ(folder.explanation, u"Folder not accessible:\n" + ErrorText(err::kAccessDenied));
  // A successful status does not hide the flag: kItemDone would be explained as an exact copy in a
  // verify report, but here the database text comes first.
  EXPECT_EQ(PresentItem(MakeItem(err::kItemDone, kKindDatabase | kKindInaccessibleDatabase), ReportKind::kVerify)
                .explanation,
            u"Database not accessible" + ErrorText(err::kItemDone));
}

TEST(ReportVerdictTest, UnimportantDifferencesAreMarkedAndOthersRuleThemOut) {
  TestDevice device;
  struct Case {
    std::vector<BackupItem> items;
    VerifyVerdict verdict;
  };
  // Compared by its path and not by its file name alone: `elsewhere` below has the same name,
  // apart from case, one folder higher and counts as a real difference.
  const BackupItem scheduler = MakeItem(err::kItemDiffers, kKindFile, u"\\Windows\\ActiveSync\\SCHEDULER.DAT");
  const BackupItem hklm = MakeItem(err::kItemDiffers, kKindRegLocalMachine, u"\\hkey_local_machine.reg");
  // Differs from hklm in its registry root, and that is enough to make the difference an important
  // one.
  const BackupItem hkcr = MakeItem(err::kItemDiffers, kKindRegClassesRoot, u"\\hkey_classes_root.reg");
  const BackupItem elsewhere = MakeItem(err::kItemDiffers, kKindFile, u"\\Windows\\Scheduler.dat");
  const BackupItem pim_missing = MakeItem(err::kOnDeviceNotInSet, kKindPim, u"\\pim.vol");
  const BackupItem ok = MakeItem(err::kItemDone);
  // One important item outweighs any number of unimportant ones: scheduler with hklm is nearly
  // identical, scheduler with hkcr is not. An empty list counts as no difference.
  const Case cases[] = {
      {{}, VerifyVerdict::kNoDifference},
      {{ok, ok}, VerifyVerdict::kNoDifference},
      {{ok, scheduler, hklm}, VerifyVerdict::kNearlyIdentical},
      {{scheduler, hkcr}, VerifyVerdict::kDifferences},
      {{elsewhere}, VerifyVerdict::kDifferences},
      {{pim_missing}, VerifyVerdict::kDifferences},  // unimportant, but missing is no mere difference
  };
  for (const Case& c : cases) {
    ItemList items;
    // The list gets copies because ClassifyVerifyReport changes statuses in place. scheduler takes
    // part in two cases and must enter each as kItemDiffers.
    for (const BackupItem& item : c.items) items.Add(std::make_unique<BackupItem>(item));
    EXPECT_EQ(ClassifyVerifyReport(&items), c.verdict);
    for (const auto& item : items) {
      // The marking is done item by item and does not depend on the verdict: scheduler is marked
      // even beside hkcr, where the verdict is kDifferences.
      if (item->path == scheduler.path || item->path == hklm.path) {
        EXPECT_EQ(item->status, err::kItemDiffersUnimportant);
      }
      // An important difference keeps its status, so the report still shows it in the colour and
      // words of a real difference.
      if (item->path == hkcr.path) {
        EXPECT_EQ(item->status, err::kItemDiffers);
      }
    }
  }
  EXPECT_EQ(VerdictMessage(VerifyVerdict::kNearlyIdentical).text,
            u"Backup is nearly identical. Differences found are probably unimportant.");
}

TEST(ReportVerdictTest, FilesAndTimeLines) {
  EXPECT_EQ(FilesLine(3, 120), u"Files: 3/120");
  // 3600 + 120 + 5 seconds are 3725 seconds, or 01:02:05. The 9 extra ticks are less than a second
  // and are dropped, not rounded up.
  EXPECT_EQ(TimeLine((3600 + 2 * 60 + 5) * kFileTimeTicksPerSecond + 9), u"Time: 01:02:05");
}

}  // namespace
}  // namespace talvo::testing
