// The order of a restore list and the patterns that name items of a set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "project/item_kinds.h"
#include "restore/item_patterns.h"
#include "restore/restore_order.h"

namespace talvo {
namespace {

// Covers the two decisions about a list of set items that need no device: the order
// SortRestoreList gives them, and which of them a user's pattern names. Items are made up from
// path, kind and archive number. A pattern first goes through NormalizeItemPattern and is then
// matched by PatternNamesItem; SelectItemsByPatterns does this for a whole list, sets the selected
// flags and hands back the patterns that named nothing.
BackupItem Item(std::u16string_view path, uint32_t kind, uint32_t archive = 1, bool own = false) {
  BackupItem item;
  item.path = path;
  item.kind = kind;
  item.archive_id = archive;
  item.own_archive = own ? 1 : 0;
  return item;
}

TEST(RestoreOrderTest, PimFirstFilesBeforeRegistryDatabasesBeforeMessageFilesClustersBeforeLargeFiles) {
  std::vector<BackupItem> items = {
      Item(u"\\Windows\\Messaging\\a.txt", kKindMessageFile, 1),
      Item(u"\\cemail.vol\\Inbox", kKindMessageDatabase, 2),
      Item(u"\\hkey_local_machine.reg", kKindRegLocalMachine, 1),
      Item(u"\\Data\\large.bin", kKindFile, 1, true),
      Item(u"\\cemail.vol\\PMAILFOLDERS", kKindMessageDatabase, 3),
      Item(u"\\Data\\b.txt", kKindFile, 3),
      Item(u"\\pim.vol", kKindPim, 4),
      Item(u"\\Data\\a.txt", kKindFile, 2),
      Item(u"\\Empty\\", kKindFolder, 1),
      Item(u"\\hkey_current_user.reg", kKindRegCurrentUser, 1, true),
      Item(u"\\cemail.vol\\old", kKindMessageDatabase | kKindMessageFile, 1),
  };
  std::vector<BackupItem*> list;
  // The list points into `items`, so that vector must not grow or be destroyed while the list is
  // in use.
  for (BackupItem& i : items) list.push_back(&i);
  SortRestoreList(&list);
  std::vector<std::u16string> order;
  for (const BackupItem* i : list) order.push_back(i->path);
  // Within the files the archive number decides, 2 for a.txt before 3 for b.txt, but large.bin
  // comes last despite archive 1 because it has an archive of its own. PMAILFOLDERS goes before
  // Inbox although its archive number is higher. The item that is both message database and
  // message file is sorted among the message files.
  EXPECT_EQ(order, (std::vector<std::u16string>{
                       u"\\pim.vol", u"\\Empty\\", u"\\Data\\a.txt", u"\\Data\\b.txt", u"\\Data\\large.bin",
                       u"\\hkey_local_machine.reg", u"\\hkey_current_user.reg", u"\\cemail.vol\\PMAILFOLDERS",
                       u"\\cemail.vol\\Inbox", u"\\Windows\\Messaging\\a.txt", u"\\cemail.vol\\old"}));
}

TEST(ItemPatternsTest, PathsNameTheirItemAndWhatLiesBelowPatternsMatchPathsOrFoldersAbove) {
  const BackupItem file = Item(u"\\My Documents\\Personal\\Diary.txt", kKindFile);
  const BackupItem folder = Item(u"\\My Documents\\Empty\\", kKindFolder);
  const BackupItem root = Item(u"\\hkey_current_user.reg", kKindRegCurrentUser);
  // A plain path has to end at a folder boundary, so \My Documents\Pers names nothing, while Pers*
  // matches the folder above the file. A star also runs across backslashes, which lets *.txt reach
  // into Personal; a question mark stands for one character and cannot replace "Personal\D".
  struct Case {
    std::u16string_view pattern;
    bool file, folder, root;
  } cases[] = {
      {u"\\", true, true, true},
      {u"/my documents/personal", true, false, false},
      {u"\\My Documents\\Personal\\", true, false, false},
      {u"My Documents\\Personal\\diary.TXT", true, false, false},
      {u"\\My Documents\\Pers", false, false, false},
      {u"\\My Documents\\Empty", false, true, false},
      {u"\\My Documents\\*.txt", true, false, false},
      {u"\\My Documents\\Pers*", true, false, false},
      {u"\\*\\Empty", false, true, false},
      {u"\\hkey_*_user.reg", false, false, true},
      {u"\\My Documents\\?iary.txt", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.pattern));
    // Forward slashes, a missing leading backslash and a closing backslash are accepted in a
    // pattern, as the cases show.
    const std::u16string p = NormalizeItemPattern(c.pattern);
    EXPECT_EQ(PatternNamesItem(p, file), c.file);
    EXPECT_EQ(PatternNamesItem(p, folder), c.folder);
    EXPECT_EQ(PatternNamesItem(p, root), c.root);
  }

  ItemList list;
  list.Add(file.path, file.kind);
  list.Add(folder.path, folder.kind);
  std::vector<std::u16string> unmatched;
  // The result counts selected items, not patterns: two patterns are given, one names the folder
  // and the other ends up in `unmatched`.
  EXPECT_EQ(SelectItemsByPatterns({u"\\My Documents\\Empty", u"\\Nowhere"}, &list, &unmatched), 1u);
  EXPECT_EQ(list[0].selected, 0u);
  EXPECT_EQ(list[1].selected, 1u);
  EXPECT_EQ(unmatched, std::vector<std::u16string>{u"\\Nowhere"});
  // Without patterns the whole list is selected, including the item that was unselected a moment
  // ago. The list of unmatched patterns may be null.
  EXPECT_EQ(SelectItemsByPatterns({}, &list, nullptr), 2u);
}

}  // namespace
}  // namespace talvo
