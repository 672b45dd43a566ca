/*
 * Translates between kind words and entry prefixes by searching one table in both directions, and
 * gives categories their display text. The table works both ways because no kind and no prefix
 * occurs twice in it.
 */
#include "project/item_kinds.h"

namespace talvo {
namespace {

struct PrefixRow {
  uint32_t kind;
  std::u16string_view prefix;
};

constexpr PrefixRow kPrefixes[] = {
    {kKindFile, u"FI"},
    {kKindFile | kKindOnCard, u"CI"},
    {kKindFolder, u"FO"},
    {kKindFolder | kKindOnCard, u"CO"},
    {kKindDatabase, u"DD"},
    {kKindDatabase | kKindOldFormat, u"DC"},
    {kKindDatabaseOther, u"DE"},
    {kKindPim, u"PI"},
    {kKindMessageFolder, u"EO"},
    {kKindMessageFile, u"EI"},
    {kKindMessageDatabase, u"EB"},
    {kKindMessageDatabase | kKindOldFormat, u"ED"},
    {kKindRegClassesRoot, u"RR"},
    {kKindRegCurrentUser, u"RC"},
    {kKindRegLocalMachine, u"RL"},
    {kKindRegUsers, u"RU"},
};

}  // namespace

std::u16string_view KindPrefix(uint32_t kind) {
  // The inaccessible marks are dropped first, as the rows hold stored kinds: 0x5002 becomes 0x1002
  // and gives "CI". A word with two category bits matches no row.
  const uint32_t stored = StoredKind(kind);
  for (const PrefixRow& row : kPrefixes) {
    if (row.kind == stored) return row.prefix;
  }
  return {};
}

uint32_t KindForPrefix(std::u16string_view prefix) {
  for (const PrefixRow& row : kPrefixes) {
    if (row.prefix == prefix) return row.kind;
  }
  return 0;
}

std::u16string_view CategoryText(uint32_t bits) {
  // The first match wins, so a whole mask such as 0x0FFF gives "Device".
  if (bits & kCategoryFiles) return u"Device";
  if (bits & kCategoryDatabases) return u"System Databases";
  if (bits & kCategoryPim) return u"PIM (Appointments, Contacts, Tasks)";
  if (bits & kCategoryMessages) return u"Messages (E-mail, SMS, MMS)";
  if (bits & kCategoryRegistry) return u"Registry";
  return {};
}

}  // namespace talvo
