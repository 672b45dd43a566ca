#pragma once
// How an operation report shows one item: the short label of its result code, the text
// colour, and the explanation (with its icon) that the user gets when tapping the item.
// The report window and the command line show these as they are; this is the one place
// that knows them.
//
// Pure functions; thread-safe (the error texts come from core/error_text.h).

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_code.h"
#include "project/backup_item.h"

namespace talvo {

// Which operation's report an item is shown in; a few explanations depend on it.
enum class ReportKind {
  kBackup,
  kRestore,
  kVerify,        // verify and the differences check
  kIntegrity,     // the deep integrity check
  kCompareSets,
};

enum class ReportIcon { kInformation, kExclamation, kStop };

// Colours as the device keeps them (COLORREF, 0x00BBGGRR).
inline constexpr uint32_t kReportColourDefault = 0xFFFFFFFFu;  // the list's own text colour
inline constexpr uint32_t kReportColourGrey = 0x404040;
inline constexpr uint32_t kReportColourBlue = 0xFF0000;
inline constexpr uint32_t kReportColourOchre = 0x008DB0;
inline constexpr uint32_t kReportColourOrange = 0x0080FF;
inline constexpr uint32_t kReportColourGreen = 0x008000;
inline constexpr uint32_t kReportColourRed = 0x0000FF;

inline constexpr std::u16string_view kExplanationCaption = u"Info";

struct ItemPresentation {
  std::u16string label;
  uint32_t colour = kReportColourDefault;
  std::u16string explanation;  // empty: the item has none (an excluded item)
  ReportIcon icon = ReportIcon::kInformation;
};

// The presentation of `item` (its status and kind) in a report of `kind`. Items of an
// inaccessible folder or database are "Inaccessible" in red whatever their code; in the
// integrity report an item of no kind is an archive that could not be opened.
ItemPresentation PresentItem(const BackupItem& item, ReportKind kind);

// The label alone, as lists and the command line show it.
std::u16string ItemLabel(const BackupItem& item);

// In the verify report opened from the backup side, tapping a registry root found
// different offers the registry differences instead of the explanation.
bool OffersRegistryDifferences(const BackupItem& item, bool backup_side);
inline constexpr std::u16string_view kShowRegistryDifferencesQuestion = u"Show Registry differences?";

}  // namespace talvo
