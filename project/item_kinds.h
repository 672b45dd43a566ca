#pragma once
// Item kinds and categories. An item's kind word holds one category bit (the low 12 bits)
// and modifier bits; the kind also gives the two-letter prefix under which the item's
// entries are named in the archives (see entry_names.h). Selections and projects use the
// same bits as a category mask.
//
// All functions are pure and thread-safe.

#include <cstdint>
#include <string_view>

namespace talvo {

// Category bits of the kind word.
inline constexpr uint32_t kKindFolder = 0x0001;            // an empty folder ("FO", "CO")
inline constexpr uint32_t kKindFile = 0x0002;              // a file ("FI", "CI")
inline constexpr uint32_t kKindDatabase = 0x0004;          // an object-store database ("DD")
inline constexpr uint32_t kKindDatabaseOther = 0x0008;     // a database of the second kind ("DE")
inline constexpr uint32_t kKindPim = 0x0010;               // the PIM volume file ("PI")
inline constexpr uint32_t kKindMessageFolder = 0x0020;     // a message store folder ("EO")
inline constexpr uint32_t kKindMessageFile = 0x0040;       // a message store file ("EI")
inline constexpr uint32_t kKindMessageDatabase = 0x0080;   // a database of the mail store ("EB")
inline constexpr uint32_t kKindRegClassesRoot = 0x0100;    // "RR"
inline constexpr uint32_t kKindRegCurrentUser = 0x0200;    // "RC"
inline constexpr uint32_t kKindRegLocalMachine = 0x0400;   // "RL"
inline constexpr uint32_t kKindRegUsers = 0x0800;          // "RU"

// Modifier bits.
inline constexpr uint32_t kKindOnCard = 0x1000;            // files and folders on a card
inline constexpr uint32_t kKindOldFormat = 0x2000;         // "DC", "ED"
inline constexpr uint32_t kKindInaccessibleDatabase = 0x4000;
inline constexpr uint32_t kKindInaccessibleFolder = 0x8000;
// Items that could not be read: kept with their error, nothing is stored for them.
inline constexpr uint32_t kKindInaccessible = 0xC000;
// A file that the report names with its error but that nothing can store: a device file
// whose name the device cannot spell, an archive of the set that could not be opened.
inline constexpr uint32_t kKindUnreadableFile = kKindFile | kKindInaccessibleDatabase;

// Category masks (the same bits). kCategoryCards is computed for a selection when any
// storage card has an entry; it is never stored.
inline constexpr uint32_t kCategoryFiles = 0x0003;
inline constexpr uint32_t kCategoryDatabases = 0x000C;
inline constexpr uint32_t kCategoryPim = 0x0010;
inline constexpr uint32_t kCategoryMessages = 0x00E0;
inline constexpr uint32_t kCategoryRegistry = 0x0F00;
inline constexpr uint32_t kCategoryAll = 0x0FFF;
inline constexpr uint32_t kCategoryCards = 0x1000;

// The category bits of a kind (its low 12 bits).
constexpr uint32_t KindCategory(uint32_t kind) { return kind & kCategoryAll; }
constexpr bool IsInaccessibleKind(uint32_t kind) { return (kind & kKindInaccessible) != 0; }

// The kind with which an entry is stored: the category and the card and old-format
// modifiers (the inaccessible marks are dropped).
constexpr uint32_t StoredKind(uint32_t kind) { return kind & (kCategoryAll | kKindOnCard | kKindOldFormat); }

// The two-letter prefix of a stored kind ("FI", "CO", "RL", ...), or "" for a kind that
// names no entry.
std::u16string_view KindPrefix(uint32_t kind);
// The stored kind that a prefix names, or 0 for an unknown prefix. Case-sensitive, as
// the names are written.
uint32_t KindForPrefix(std::u16string_view prefix);

// The text of a category's node in the selection tree ("Device", "Registry", ...), for
// one category bit or a whole category mask; "" when the bits name no category.
std::u16string_view CategoryText(uint32_t bits);

}  // namespace talvo
