/*
 * Turns an item's status code and kind bits into the label, colour, explanation and icon of a
 * report row. PresentItem decides in three steps: the kind bits of inaccessible items, then the
 * status code, then a replaced explanation for archives of unknown content. ItemLabel goes through
 * the same path, so lists and reports show the same label. No state is kept between calls.
 */
#include "restore/report_labels.h"

#include "core/error_text.h"
#include "project/item_kinds.h"

namespace talvo {
namespace {

// Every ReportKind has a case and there is no default, so a compiler can warn when a kind is added
// without its text.
std::u16string OkExplanation(ReportKind kind) {
  switch (kind) {
    case ReportKind::kBackup:
      return u"File was backed up successfully.\n(You can use Verify to double-check.)";
    case ReportKind::kRestore:
      return u"File was restored successfully";
    case ReportKind::kVerify:
      return u"Stored file is an exact copy of its original";
    case ReportKind::kIntegrity:
      return u"Integrity check (CRC verification) succeeded for this file";
    case ReportKind::kCompareSets:
      return u"Files are equal in both sets";
  }
  return {};
}

ItemPresentation Make(std::u16string label, uint32_t colour, std::u16string explanation,
                      ReportIcon icon = ReportIcon::kInformation) {
  return ItemPresentation{std::move(label), colour, std::move(explanation), icon};
}

}  // namespace

ItemPresentation PresentItem(const BackupItem& item, ReportKind kind) {
  const ErrorCode code = item.status;
  // The kind bits are tested before the code, because the same code means something else for a
  // file: a folder refused with kAccessDenied would otherwise get the advice about a file blocked
  // by another app.
  if (item.kind & kKindInaccessibleFolder) {
    return Make(u"Inaccessible", kReportColourRed, u"Folder not accessible:\n" + ErrorText(code));
  }
  if (item.kind & kKindInaccessibleDatabase) {
    return Make(u"Inaccessible", kReportColourRed, u"Database not accessible" + ErrorText(code));
  }
  ItemPresentation shown;
  switch (code) {
    case err::kItemDone:
      shown = Make(u"OK", kReportColourDefault, OkExplanation(kind));
      break;
    case err::kItemUnchanged:
      shown = Make(u"==", kReportColourDefault, u"The file was skipped because it is up-to-date.");
      break;
    // Plain 0 is not success here. An item that was processed carries kItemDone, while 0 marks one
    // that was left out, such as the messages a restore sets aside.
    case err::kOk:
      shown = Make(u"Excluded", kReportColourGrey, u"");
      break;
    case err::kAborted:
    case err::kOperationAbortedByCall:
      shown = Make(u"Aborted", kReportColourBlue, ErrorText(code));
      break;
    case err::kItemDiffersUnimportant:
      shown = Make(u"!=", kReportColourOchre,
                   u"This file is frequently modified and the differences use to be unimportant");
      break;
    case err::kItemDiffers:
      // The report kind changes the text only; label and colour are the same in every report.
      shown = Make(u"!=", kReportColourOrange,
                   kind == ReportKind::kCompareSets
                       ? u"The sets contain different copy of the file"
                       : u"The device and the backup set contain different versions of this file");
      break;
    case err::kMissingInFirstSet:
      shown = Make(u"(2)", kReportColourGreen, u"File is missing in the first set");
      break;
    case err::kMissingInSecondSet:
      shown = Make(u"(1)", kReportColourGreen, u"File is missing in the second set");
      break;
    case err::kOnDeviceNotInSet:
      shown = Make(u"NotInBackup", kReportColourRed, u"File is on the device, but not in the backup set");
      break;
    case err::kInSetButExcluded:
      shown = Make(u"NotInProject", kReportColourRed, u"File is excluded from backup");
      break;
    case err::kInSetNotOnDevice:
      shown = Make(u"NotInDevice", kReportColourRed, u"File is in the backup set, but not on the device");
      break;
    case err::kInSetNotSelected:
      shown = Make(u"ToBeExcluded", kReportColourRed, u"File is in the backup set, but not in project selection");
      break;
    case err::kCardNotAvailable:
      shown = Make(u"No card", kReportColourRed, ErrorText(code));
      break;
    case err::kNeedsNewerVersion:
      shown = Make(u"NeedNewerTBackup", kReportColourRed, ErrorText(code));
      break;
    case err::kAccessDenied:
    case err::kSharingViolation:
      shown = Make(u"AccessDenied", kReportColourRed,
                   u"File is blocked by another app and was skipped.\nOptions:\n - Retry (Update backup)\n - Use "
                   u"'Stop apps before backup'\n - Ignore; the file may be unimportant",
                   ReportIcon::kStop);
      break;
    case err::kFileNotFound:
      // The explanation is that of kInSetNotOnDevice, but the label is the error's own text.
      shown = Make(ErrorText(code), kReportColourRed, u"File is in the backup set, but not on the device",
                   ReportIcon::kExclamation);
      break;
    case err::kCrc:
      shown = Make(u"DataError(CRC)", kReportColourRed, u"Corrupted file - CRC verification failed",
                   ReportIcon::kStop);
      break;
    default:
      // A code without a case of its own still gets a red row, with its error text as both label
      // and explanation.
      shown = Make(ErrorText(code), kReportColourRed, ErrorText(code));
      break;
  }
  // Comes after the switch so that only the explanation is replaced. An item of kind 0 with kCrc
  // keeps the label "DataError(CRC)" and the stop icon.
  if (kind == ReportKind::kIntegrity && item.kind == 0 && code != err::kItemDone) {
    shown.explanation = u"A zip file with unknown content.\n\nError description:" + ErrorText(code);
  }
  return shown;
}

// The report kind passed here does not matter, since labels do not depend on it.
std::u16string ItemLabel(const BackupItem& item) { return PresentItem(item, ReportKind::kVerify).label; }

bool OffersRegistryDifferences(const BackupItem& item, bool backup_side) {
  // Both codes must count: ClassifyVerifyReport turns a difference in the user's or the machine's
  // root into kItemDiffersUnimportant, and these roots have differences to show as well.
  return backup_side && (KindCategory(item.kind) & kCategoryRegistry) != 0 &&
         (item.status == err::kItemDiffers || item.status == err::kItemDiffersUnimportant);
}

}  // namespace talvo
