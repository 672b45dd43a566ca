/*
 * Ties database names to the properties that hold OIDs, by a linear search through a fixed table.
 * The rows only view the arrays above them, which have static storage and so outlive every
 * returned row.
 */
#include "sysdata/oid_reference_table.h"

#include <array>

#include "base/text.h"

namespace talvo {
namespace {

constexpr uint16_t kFolderRefs[] = {0x8001, 0x001A, 0x8005, 0x3D09};
constexpr uint16_t kDelItemsRefs[] = {0x0001};
constexpr uint16_t kMailFoldersRefs[] = {0x8001, 0x8005, 0x0E09, 0x0FFB, 0x8006, 0x8122, 0x8202, 0x0000};
constexpr uint16_t kMailAttachsRefs[] = {0x8001, 0x8100};
constexpr uint16_t kMailMsgsRefs[] = {0x8001, 0x0E09, 0x8006, 0x8011, 0x8320, 0x8012, 0x850F};
constexpr uint16_t kFirstRef[] = {0x8001};
constexpr uint16_t kThreadsRefs[] = {0x0006};
constexpr uint16_t kActiveSyncRefs[] = {0x0001, 0x0003};
constexpr uint16_t kAppointmentsRefs[] = {0x0002};
constexpr uint16_t kReplStorRefs[] = {0x0067};

// The count must equal the number of rows, as a missing row would be left with an empty prefix. A
// row without properties still matches, which callers can tell from null.
const std::array<OidReferenceRow, 14> kRows = {{
    {u"fldr", u"", kFolderRefs},
    {u"POP:", u":DelItems", kDelItemsRefs},
    {u"POP:", u":AgedMsgs", {}},
    {u"pmailFolders", u"", kMailFoldersRefs},
    {u"pmailAttachs", u"", kMailAttachsRefs},
    {u"pmailMsgs", u"", kMailMsgsRefs},
    {u"pmailMsgClasses", u"", kFirstRef},
    {u"pmailServices", u"", kFirstRef},
    {u"pmailNamedProps", u"", kFirstRef},
    {u"MessageThreadsDB", u"", kThreadsRefs},
    {u"MailActiveSync", u"", kActiveSyncRefs},
    {u"Appointments Database", u"", kAppointmentsRefs},
    {u"ReplStor", u"", kReplStorRefs},
    {u"DB_notify_queue", u"", {}},
}};

}  // namespace

const OidReferenceRow* MatchOidReferenceRow(std::u16string_view name) {
  for (const OidReferenceRow& row : kRows) {
    if (!StartsWithNoCase(name, row.prefix)) continue;
    // "POP:5:DelItems" fails no test of the second row, while "POP:5" matches neither POP: row and
    // yields null.
    if (!row.suffix.empty() && !(name.size() > row.suffix.size() && EndsWithNoCase(name, row.suffix))) continue;
    return &row;
  }
  return nullptr;
}

}  // namespace talvo
