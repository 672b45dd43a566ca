/*
 * Checks the mapping between a device item, given as kind and path, and the name of its archive
 * entry. EntryNameForItem puts a two-letter prefix in front of the path, and ParseEntryName turns
 * the prefix back into the kind and checks the rest before it hands it out as a path. A name that
 * does not map gives kind 0 and an empty path.
 */
#include "project/entry_names.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "project/item_kinds.h"

namespace talvo {
namespace {

TEST(EntryNames, EveryKindRoundTrips) {
  // A modifier bit changes the prefix and leaves the path alone: a file is FI, the same kind on a
  // card is CI. Both directions are checked, so a prefix used twice would fail here.
  const struct {
    uint32_t kind;
    const char16_t* path;
    const char16_t* name;
  } cases[] = {
      {kKindFile, u"\\Windows\\x.txt", u"FI\\Windows\\x.txt"},
      {kKindFile | kKindOnCard, u"\\Storage Card\\a.jpg", u"CI\\Storage Card\\a.jpg"},
      {kKindFolder, u"\\Empty\\", u"FO\\Empty\\"},
      {kKindFolder | kKindOnCard, u"\\Storage Card\\Empty\\", u"CO\\Storage Card\\Empty\\"},
      {kKindDatabase, u"\\Documents and Settings\\default.vol\\Contacts Database.cedb",
       u"DD\\Documents and Settings\\default.vol\\Contacts Database.cedb"},
      {kKindDatabase | kKindOldFormat, u"\\mxip_notify.vol\\DB_notify_queue.cedb",
       u"DC\\mxip_notify.vol\\DB_notify_queue.cedb"},
      {kKindDatabaseOther, u"\\x.vol\\y.edb", u"DE\\x.vol\\y.edb"},
      {kKindPim, u"\\pim.vol", u"PI\\pim.vol"},
      {kKindMessageFolder, u"\\Windows\\Messaging\\Inbox\\", u"EO\\Windows\\Messaging\\Inbox\\"},
      {kKindMessageFile, u"\\Windows\\Messaging\\a.dat", u"EI\\Windows\\Messaging\\a.dat"},
      // Mail database names hold colons; only the volume part is a file path.
      {kKindMessageDatabase, u"\\cemail.vol\\POP:Mail:DelItems.cedb", u"EB\\cemail.vol\\POP:Mail:DelItems.cedb"},
      {kKindMessageDatabase | kKindOldFormat, u"\\cemail.vol\\pmailMsgs.cedb", u"ED\\cemail.vol\\pmailMsgs.cedb"},
      {kKindRegClassesRoot, u"\\hkey_classes_root.reg", u"RR\\hkey_classes_root.reg"},
      {kKindRegCurrentUser, u"\\hkey_current_user.reg", u"RC\\hkey_current_user.reg"},
      {kKindRegLocalMachine, u"\\hkey_local_machine.reg", u"RL\\hkey_local_machine.reg"},
      {kKindRegUsers, u"\\hkey_users.reg", u"RU\\hkey_users.reg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EntryNameForItem(c.kind, c.path), c.name);
    std::u16string path;
    EXPECT_EQ(ParseEntryName(c.name, &path), c.kind) << ToUtf8(c.name);
    EXPECT_EQ(path, c.path);
  }
  // The inaccessible marks name the entry of the plain kind; kinds without a prefix none.
  EXPECT_EQ(EntryNameForItem(kKindDatabase | kKindInaccessibleDatabase, u"\\v.vol\\d.cedb"), u"DD\\v.vol\\d.cedb");
  EXPECT_EQ(EntryNameForItem(kKindInaccessibleFolder, u"\\Locked\\"), u"");
}

TEST(EntryNames, NamesThatDoNotMapAreRefused) {
  // The prefix must be in upper case and be followed by a backslash and, for a file, by a name.
  const char16_t* refused[] = {
      u"", u"FI", u"FI\\", u"XX\\a.txt", u"fi\\a.txt", u"FIa.txt", u"FI/a.txt",
      // Paths that would leave their volume or mean something else on a host.
      u"FI\\..\\etc\\passwd", u"FI\\Windows\\..\\..\\x", u"FI\\Windows\\..", u"FI\\...\\x",
      u"CI\\Storage Card\\..\\..\\x", u"FI\\Windows/../../x", u"FI\\\\server\\share\\x",
      u"FI\\Windows\\\\x", u"FI\\Windows\\", u"FI\\C:\\Windows\\x", u"FI\\C:x", u"FI\\a\\b:stream",
      u"FO\\..\\", u"FO\\a\\\\", u"RR\\..\\hkcr.reg",
      // Database entries: the volume part is a path, the name is no path either.
      u"DD\\..\\x.vol\\d.cedb", u"DD\\x.cedb", u"DD\\x.vol\\", u"DD\\x.vol\\..", u"EB\\x.vol\\.", u"EB\\x.vol/..",
      u"FI\\a\u0001b", u"FI\\a*b",
  };
  for (const char16_t* name : refused) {
    // Starts with a value so that the check below proves a refusal clears it.
    std::u16string path = u"stale";
    EXPECT_EQ(ParseEntryName(name, &path), 0u) << ToUtf8(name);
    EXPECT_EQ(path, u"");
  }
  // Built in steps because a string made from a literal would stop at the zero character, and the
  // test would then see only a valid name.
  std::u16string with_nul = u"FI\\a";
  with_nul.push_back(u'\0');
  with_nul += u"b";
  std::u16string path;
  EXPECT_EQ(ParseEntryName(with_nul, &path), 0u);
}

TEST(EntryNames, FolderKindsMayNameTheRoot) {
  std::u16string path;
  // The bare prefix means the root for a folder, while "FI\" is refused above because a file needs
  // a name.
  EXPECT_EQ(ParseEntryName(u"FO\\", &path), kKindFolder);
  EXPECT_EQ(path, u"\\");
  // A folder may lack its trailing backslash, whereas a file name that ends in one is refused.
  EXPECT_EQ(ParseEntryName(u"FO\\My Documents", &path), kKindFolder);
  // A leading dot is an ordinary name; the refused parts above consist of dots only.
  EXPECT_EQ(ParseEntryName(u"FI\\.hidden", &path), kKindFile);
}

}  // namespace
}  // namespace talvo
