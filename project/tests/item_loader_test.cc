/*
 * Checks that loading a project's items gives the right paths, kinds, order, sizes and error codes
 * for a given selection. A test first puts files, cards or database volumes on the test device,
 * may then save selection files into the project folder, and finally loads and compares the list.
 * Most tests go through the fixture's Load, which applies the saved selection; two call the tree
 * walk directly to check its options. Selections must be saved in the folder the project points
 * to, and without a device selection file the load takes all of internal storage.
 */
#include "project/item_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/objstore/mounted_volume.h"
#include "platform/objstore/object_store.h"
#include "project/item_kinds.h"
#include "project/project.h"
#include "project/selection.h"
#include "project/tests/items_fixture.h"
#include "project/tree_walk.h"
#include "tests/support/run_tool.h"

namespace talvo {
namespace {

using Strings = std::vector<std::u16string>;

// Keeps each text it is given and can ask for a stop after a set number of polls.
class RecordingProgress : public OperationProgress {
 public:
  explicit RecordingProgress(int stop_after = -1) : stop_after_(stop_after) {}
  // The limit is tested before the count goes up, so the default of -1 never stops. With 5, the
  // first five calls return 0 and the sixth and later ones return kAborted; with 0 the first call
  // already stops.
  ErrorCode StopCode() override { return stop_after_ >= 0 && ++calls_ > stop_after_ ? err::kAborted : 0; }
  void SetText(std::u16string_view text) override { texts.emplace_back(text); }
  void Advance(uint64_t) override {}
  Strings texts;

 private:
  int stop_after_;
  int calls_ = 0;
};

class ItemLoaderTest : public testing::ItemsTest {
 protected:
  static constexpr std::u16string_view kFolder = u"\\My Documents\\TalvoBackup\\Default\\";

  // The base SetUp has to run first, because it provides the device on which the project folder is
  // then made.
  void SetUp() override {
    ItemsTest::SetUp();
    MakeFolder(u"\\My Documents\\TalvoBackup\\Default");
    project_.folder = std::u16string(kFolder);
  }

  // A wrong code is only an EXPECT failure, as a function that returns a value cannot use ASSERT.
  // The list comes back even when the load fails, and the abort test uses that to look at what had
  // been collected.
  ItemList Load(ErrorCode expected = 0, OperationProgress* progress = nullptr) {
    ItemList items;
    EXPECT_EQ(LoadItems(project_, &items, true, progress), expected);
    return items;
  }

  // The paths of the items of one kind, sorted.
  static Strings OfKind(const ItemList& items, uint32_t kind) {
    Strings out;
    for (const auto& item : items) {
      // Kinds are compared whole, not as flags: kKindFile does not match kKindFile | kKindOnCard,
      // so files on the device and on cards have to be asked for separately.
      if (item->kind == kind) out.push_back(item->path);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // A folder that points out of its volume: the device refuses it with 5.
  void MakeLinkOut(std::u16string_view device_folder, std::u16string_view name) {
    outside_ = testing::MakeTempDir("outside");
    // The folder's name is the marker by which a test can tell whether anything behind the link
    // was listed.
    std::filesystem::create_directories(outside_ + "/secret");
    const std::string host = dev_->HostPath(device_folder) + "/" + ToUtf8(name);
    // The link is made on the host's side of the device folder. A failed ASSERT leaves only this
    // helper, not the test that called it.
    ASSERT_EQ(symlink(outside_.c_str(), host.c_str()), 0);
  }
  void TearDown() override {
    // The link target lies outside the device, so it is removed separately; tests that made no
    // link leave outside_ empty.
    if (!outside_.empty()) std::filesystem::remove_all(outside_);
    ItemsTest::TearDown();
  }

  Project project_;
  std::string outside_;
};

// No selection file is saved, so the default applies. Near pairs of files show how narrow the
// exclusions are: \Temp\x stays out but \Temporary\x loads, \Backup\pim.vol is a plain file while
// \pim.vol is not, and CtrlLog7.txt stays out under ActiveSync but not under \Other. By contrast,
// user.hv stays out in both folders.
TEST_F(ItemLoaderTest, DefaultSelectionTakesAllOfInternalStorageButNoCard) {
  AddCard(u"Storage Card");
  Write(u"\\My Documents\\a.txt", "hello");
  Write(u"\\Windows\\x.dll");
  Write(u"\\Windows\\Temp\\a.tmp");
  Write(u"\\Temp\\x");
  Write(u"\\Temporary\\x");
  Write(u"\\Windows\\user.hv");
  Write(u"\\Backup\\user.hv");
  Write(u"\\Backup\\pim.vol");
  Write(u"\\pim.vol", "pim!");
  Write(u"\\cemail.vol");
  Write(u"\\Windows\\ActiveSync\\CtrlLog7.txt");
  Write(u"\\Other\\CtrlLog7.txt");
  Write(u"\\My Documents\\TalvoBackup\\Default\\project.tbprj");
  Write(u"\\Documents and Settings\\default.vol");
  Write(u"\\mxip_notify.vol");
  Write(u"\\ReplStorVol");
  Write(u"\\ISFSSVolume.vol");
  Write(u"\\Windows\\Messaging\\Inbox\\m.dat");
  Write(u"\\Storage Card\\Photos\\a.jpg");
  MakeFolder(u"\\Empty");

  RecordingProgress progress;
  const ItemList items = Load(0, &progress);
  EXPECT_EQ(OfKind(items, kKindFile),
            (Strings{u"\\Backup\\pim.vol", u"\\My Documents\\a.txt", u"\\Other\\CtrlLog7.txt", u"\\Temporary\\x",
                     u"\\Windows\\x.dll"}));
  // A folder becomes an item only when it is really empty. \Temp and \Windows\ActiveSync hold only
  // files that are left out, and they get no folder item. The path of a folder item ends in a
  // backslash.
  EXPECT_EQ(OfKind(items, kKindFolder), (Strings{u"\\Empty\\"}));
  EXPECT_TRUE(OfKind(items, kKindFile | kKindOnCard).empty());

  // PIM first, then the message store and the databases, then the registry roots in their
  // order with their preset sizes, then files.
  ASSERT_GE(items.size(), 5u);
  EXPECT_EQ(items[0].path, u"\\pim.vol");
  EXPECT_EQ(items[0].kind, kKindPim);
  EXPECT_EQ(items[0].info.size, 4u);
  const struct {
    const char16_t* path;
    uint32_t kind;
    uint64_t size;
  } roots[] = {{u"\\hkey_classes_root.reg", kKindRegClassesRoot, 409600},
               {u"\\hkey_current_user.reg", kKindRegCurrentUser, 307200},
               {u"\\hkey_local_machine.reg", kKindRegLocalMachine, 56320},
               {u"\\hkey_users.reg", kKindRegUsers, 100}};
  // The number of message and database items is not fixed here, so the first registry root is
  // searched for from index 1, right after the PIM item. Whatever is passed on the way must belong
  // to one of those two categories.
  size_t first_root = 1;
  while (first_root < items.size() && (KindCategory(items[first_root].kind) & kCategoryRegistry) == 0) {
    EXPECT_NE(KindCategory(items[first_root].kind) & (kCategoryMessages | kCategoryDatabases), 0u);
    ++first_root;
  }
  // Guards the four indexed reads below, should the search have run to the end of the list.
  ASSERT_LE(first_root + 4, items.size());
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(items[first_root + i].path, roots[i].path);
    EXPECT_EQ(items[first_root + i].kind, roots[i].kind);
    EXPECT_EQ(items[first_root + i].info.size, roots[i].size);
  }
  for (const auto& item : items) {
    EXPECT_EQ(item->selected, 1u) << ToUtf8(item->path);
    // An item that has only been loaded carries kAborted as its status, not 0.
    EXPECT_EQ(item->status, err::kAborted) << ToUtf8(item->path);
  }
  const BackupItem* a = FindItem(items, u"\\My Documents\\a.txt");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->info.size, 5u);
  EXPECT_EQ(a->info.mask, kInfoAttributes | kInfoTime);
  EXPECT_NE(a->info.modified, 0u);
  EXPECT_NE(std::find(progress.texts.begin(), progress.texts.end(), u"Analyzing...Files"), progress.texts.end());
}

TEST_F(ItemLoaderTest, WithoutTheSelectionEverythingLoadsAndNothingIsMarked) {
  Write(u"\\My Documents\\a.txt");
  // The saved selection takes only the registry, so a.txt can load only because the false below
  // makes LoadItems disregard it. Through Load, which passes true, the file would be missing.
  ASSERT_EQ(SaveSelection(kFolder, u"", kCategoryRegistry, {}), 0u);
  ItemList items;
  ASSERT_EQ(LoadItems(project_, &items, false, nullptr), 0u);
  EXPECT_NE(FindItem(items, u"\\My Documents\\a.txt"), nullptr);
  for (const auto& item : items) EXPECT_EQ(item->selected, 0u);
}

TEST_F(ItemLoaderTest, ACardSelectionWithoutPathsTakesTheWholeCard) {
  AddCard(u"Storage Card");
  AddCard(u"SD2");
  Write(u"\\My Documents\\a.txt");
  Write(u"\\Storage Card\\Photos\\a.jpg");
  Write(u"\\Storage Card\\Photos\\Deep\\b.jpg");
  Write(u"\\Storage Card\\PocketFS.sys");
  // Docs holds nothing but this file, which is left out at any depth tried here, and still Docs
  // gives no folder item.
  Write(u"\\Storage Card\\Docs\\PocketFS.sys");
  Write(u"\\Storage Card\\TalvoBackup\\Photos\\2026-01-01\\10000000.zip");
  Write(u"\\Storage Card\\Mounted\\m.txt");
  Write(u"\\Storage Card\\Photos\\Volatile\\v.txt");
  MakeFolder(u"\\Storage Card\\Empty");
  Write(u"\\SD2\\other.txt");
  platform::FileSystem& fs = dev_->device().files();
  // The temporary attribute has no effect on a folder directly in the card's root: m.txt is
  // expected. One level deeper, under Photos, the same attribute keeps v.txt out.
  ASSERT_EQ(fs.SetAttributes(u"\\Storage Card\\Mounted", platform::kAttrTemporary), 0u);
  ASSERT_EQ(fs.SetAttributes(u"\\Storage Card\\Photos\\Volatile", platform::kAttrTemporary), 0u);

  ASSERT_EQ(SaveSelection(kFolder, u"Storage Card", kCategoryFiles, {}), 0u);
  // Without this entry the device would fall back to its default selection and a.txt would load as
  // well.
  ASSERT_EQ(SaveSelection(kFolder, u"", kCategoryRegistry, {}), 0u);
  const ItemList items = Load();
  EXPECT_EQ(OfKind(items, kKindFile | kKindOnCard),
            (Strings{u"\\Storage Card\\Mounted\\m.txt", u"\\Storage Card\\Photos\\Deep\\b.jpg",
                     u"\\Storage Card\\Photos\\a.jpg"}));
  EXPECT_EQ(OfKind(items, kKindFolder | kKindOnCard), (Strings{u"\\Storage Card\\Empty\\"}));
  EXPECT_TRUE(OfKind(items, kKindFile).empty());  // the device entry selects only the registry
  EXPECT_EQ(OfKind(items, kKindRegLocalMachine).size(), 1u);
  EXPECT_EQ(FindItem(items, u"\\SD2\\other.txt"), nullptr);  // no selection file: not backed up
}

TEST_F(ItemLoaderTest, TheProgramsOwnFoldersStayOutOnEveryCardAndInMyDocuments) {
  AddCard(u"Storage Card");
  AddCard(u"SD2");
  for (const char16_t* root : {u"\\Storage Card\\", u"\\SD2\\", u"\\My Documents\\"}) {
    Write(std::u16string(root) + u"TalvoBackup\\Photos\\2026-03-07 09.05\\10000000.zip");
    // The file beside each backup folder has to load, which proves that the place was walked and
    // only the folder was left out.
    Write(std::u16string(root) + u"keep.txt");
  }
  ASSERT_EQ(SaveSelection(kFolder, u"Storage Card", kCategoryFiles, {}), 0u);
  ASSERT_EQ(SaveSelection(kFolder, u"SD2", kCategoryFiles, {}), 0u);
  // Even a selection that names the folders themselves does not take them.
  ASSERT_EQ(
      SaveSelection(kFolder, u"", kCategoryFiles, {u"\\My Documents\\TalvoBackup\\", u"\\My Documents\\keep.txt"}),
      0u);
  const ItemList items = Load();
  EXPECT_EQ(OfKind(items, kKindFile | kKindOnCard), (Strings{u"\\SD2\\keep.txt", u"\\Storage Card\\keep.txt"}));
  EXPECT_EQ(OfKind(items, kKindFile), (Strings{u"\\My Documents\\keep.txt"}));
}

TEST_F(ItemLoaderTest, SelectedPathsLoadOnceEachAndFilesAlone) {
  AddCard(u"Storage Card");
  Write(u"\\My Documents\\a.txt");
  Write(u"\\My Documents\\Sub\\b.txt");
  Write(u"\\Windows\\x.dll");
  Write(u"\\Windows\\y.dll");
  Write(u"\\Storage Card\\Photos\\a.jpg");
  Write(u"\\Storage Card\\Music\\m.mp3");
  // The list overlaps on purpose: Sub lies inside My Documents and is written in another case, and
  // x.dll is named twice, yet b.txt and x.dll must each load once. The empty path adds nothing.
  ASSERT_EQ(SaveSelection(kFolder, u"",
                          kCategoryFiles,
                          {u"", u"\\My Documents\\", u"\\my documents\\Sub\\", u"\\Windows\\x.dll",
                           u"\\Windows\\x.dll", u"\\Missing\\"}),
            0u);
  // Card paths count only on their card, whatever case they were written in.
  ASSERT_EQ(SaveSelection(kFolder, u"Storage Card", kCategoryFiles, {u"\\storage card\\Photos\\", u"\\Windows\\"}),
            0u);
  const ItemList items = Load();
  EXPECT_EQ(OfKind(items, kKindFile),
            (Strings{u"\\My Documents\\Sub\\b.txt", u"\\My Documents\\a.txt", u"\\Windows\\x.dll"}));
  // A selected folder that does not exist is no error; it is listed as a folder item and the load
  // still returns 0.
  EXPECT_EQ(OfKind(items, kKindFolder), (Strings{u"\\Missing\\"}));
  EXPECT_EQ(OfKind(items, kKindFile | kKindOnCard), (Strings{u"\\Storage Card\\Photos\\a.jpg"}));
  // Three device files, one folder and one card file make five.
  EXPECT_EQ(items.size(), 5u);  // no registry, PIM or other categories
}

TEST_F(ItemLoaderTest, InaccessibleFoldersBecomeItemsAndTheWalkGoesOn) {
  AddCard(u"Storage Card");
  Write(u"\\My Documents\\a.txt");
  Write(u"\\Storage Card\\Photos\\a.jpg");
  MakeLinkOut(u"\\", u"Blocked");
  MakeLinkOut(u"\\Storage Card", u"Away");
  // In both selections the refused folder is named before a readable one, so a walk that gave up
  // at the first refusal would miss a.txt or a.jpg. Load also expects 0 here: a refusal is
  // recorded in the item's status and does not fail the whole load.
  ASSERT_EQ(SaveSelection(kFolder, u"", kCategoryFiles, {u"\\Blocked\\", u"\\My Documents\\"}), 0u);
  ASSERT_EQ(SaveSelection(kFolder, u"Storage Card", kCategoryFiles, {u"\\Storage Card\\Away\\",
                                                                      u"\\Storage Card\\Photos\\"}),
            0u);
  const ItemList items = Load();
  const BackupItem* blocked = FindItem(items, u"\\Blocked\\");
  ASSERT_NE(blocked, nullptr);
  EXPECT_EQ(blocked->kind, kKindInaccessibleFolder);
  EXPECT_EQ(blocked->status, err::kAccessDenied);
  const BackupItem* away = FindItem(items, u"\\Storage Card\\Away\\");
  ASSERT_NE(away, nullptr);
  EXPECT_EQ(away->kind, kKindInaccessibleFolder | kKindOnCard);
  EXPECT_EQ(away->status, err::kAccessDenied);
  EXPECT_NE(FindItem(items, u"\\My Documents\\a.txt"), nullptr);
  EXPECT_NE(FindItem(items, u"\\Storage Card\\Photos\\a.jpg"), nullptr);
  // Nothing of what lies behind the links was listed.
  for (const auto& item : items) EXPECT_EQ(item->path.find(u"secret"), std::u16string::npos);
}

TEST_F(ItemLoaderTest, AnAbortStopsTheWalkWith12000) {
  for (int i = 0; i < 20; ++i) Write(u"\\My Documents\\f" + ToU16(i));
  // The fixture sets the threshold to 0 around each test, so a test that reads the log has to
  // raise it before the load.
  TraceLog::set_threshold(3);
  // The sixth poll asks for the stop, well before 20 files are done if the walk polls as it goes.
  RecordingProgress progress(5);
  ItemList items = Load(err::kAborted, &progress);
  // Only an upper bound is checked, as the exact number depends on how often the loader polls.
  EXPECT_LT(OfKind(items, kKindFile).size(), 20u);
  const std::string log = dev_->ReadFile(TraceLog::kPath);
  EXPECT_NE(log.find("ItemsLoaded -> "), std::string::npos) << log;
}

TEST_F(ItemLoaderTest, DatabasesAndMessagesBecomeItemsAndTheirVolumesAreNoFiles) {
  using platform::Property;
  platform::ObjectStore& store = dev_->device().objects();
  // A database in a volume: its item's size is the estimate of its capture.
  const auto add_database = [&](std::u16string_view volume_path, std::u16string_view name) {
    platform::MountedVolume volume(store);
    // These checks are EXPECTs because the lambda returns the object id.
    EXPECT_EQ(volume.Open(volume_path, true), 0u);
    platform::DatabaseInfo info;
    info.name = std::u16string(name);
    platform::Oid oid = 0, record = 0;
    EXPECT_EQ(store.CreateDatabase(volume.id(), info, &oid), 0u);
    // Declared after volume, so the database handle is destroyed first when the lambda returns,
    // while its volume is still mounted.
    std::unique_ptr<platform::OpenDatabase> db;
    EXPECT_EQ(store.Open(volume.id(), oid, u"", nullptr, true, &db), 0u);
    EXPECT_EQ(db->WriteRecord(0, {Property::String(1, u"ab"), Property::Number(2, platform::kPropUint32, 7)}, &record),
              0u);
    return oid;
  };
  // The registry value has no leading backslash, but the items are expected under \Repl\store.vol,
  // so the loader has to complete the path. The setting also replaces the usual place, which is
  // why \ReplStorVol counts as a plain file below.
  SetRegistryString(platform::RegRoot::kLocalMachine, u"System\\StorageManager\\Filters\\fsreplxfilt",
                    u"ReplStorePath", u"Repl\\store.vol");
  MakeFolder(u"\\Repl");
  // A volume configured into a folder that does not exist is simply not there.
  SetRegistryString(platform::RegRoot::kLocalMachine, u"System\\GWE\\Notify", u"volume", u"\\Missing\\notify.vol");
  const platform::Oid speed_dial = add_database(u"\\Documents and Settings\\default.vol", u"SpeedDial");
  add_database(u"\\Repl\\store.vol", u"ReplStor");
  add_database(u"\\cemail.vol", u"pmailMsgs");
  Write(u"\\mxip_system.vol", "not a volume at all, only text that a volume cannot start with");
  Write(u"\\ReplStorVol");  // no longer the store's place: a plain file
  Write(u"\\Windows\\Messaging\\Attachments\\a.bin");
  Write(u"\\Windows\\Messaging\\Inbox\\m.dat");
  Write(u"\\Windows\\keep.txt");
  TraceLog::set_threshold(3);

  ASSERT_EQ(SaveSelection(kFolder, u"", kCategoryAll, {u"\\"}), 0u);
  ItemList items = Load();
  // Each database is an item of its own, with a path made of the volume's path, the database name
  // and .cedb. The unreadable volume is not in this list, because its kind has a further flag and
  // OfKind compares exactly.
  EXPECT_EQ(OfKind(items, kKindDatabase),
            (Strings{u"\\Documents and Settings\\default.vol\\SpeedDial.cedb", u"\\Repl\\store.vol\\ReplStor.cedb"}));
  EXPECT_EQ(OfKind(items, kKindMessageDatabase), (Strings{u"\\cemail.vol\\pmailMsgs.cedb"}));
  EXPECT_EQ(OfKind(items, kKindMessageFile),
            (Strings{u"\\Windows\\Messaging\\Attachments\\a.bin", u"\\Windows\\Messaging\\Inbox\\m.dat"}));
  EXPECT_EQ(OfKind(items, kKindFile), (Strings{u"\\ReplStorVol", u"\\Windows\\keep.txt"}));
  // The volume that cannot be read shows as an item with its error.
  const BackupItem* broken = FindItem(items, u"\\mxip_system.vol");
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(broken->kind, kKindDatabase | kKindInaccessibleDatabase);
  EXPECT_EQ(broken->status, err::kInvalidData);
  const BackupItem* db = FindItem(items, u"\\Documents and Settings\\default.vol\\SpeedDial.cedb");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->object_id, speed_dial);
  EXPECT_EQ(db->volume_id, (std::array<uint8_t, 16>{}));  // the default volume
  // The sum is 262 bytes for a database with one record of two properties.
  EXPECT_EQ(db->info.size, 228u + 10 + (8 + 4) + (8 + 4));
  EXPECT_TRUE(db->info.mask & kInfoTime);
  const BackupItem* mail = FindItem(items, u"\\cemail.vol\\pmailMsgs.cedb");
  ASSERT_NE(mail, nullptr);
  // Databases outside the default volume need a volume id that is not all zeros, to tell their
  // volume from the default one.
  EXPECT_NE(mail->volume_id, (std::array<uint8_t, 16>{}));
  EXPECT_EQ(FindItem(items, u"\\Missing\\notify.vol"), nullptr);

  // Without their categories only the files are left, and the volumes are still no files.
  ASSERT_EQ(SaveSelection(kFolder, u"", kCategoryFiles, {u"\\"}), 0u);
  items = Load();
  // The message files do not turn into plain files when their category is off; they drop out
  // altogether.
  EXPECT_EQ(OfKind(items, kKindFile), (Strings{u"\\ReplStorVol", u"\\Windows\\keep.txt"}));
  EXPECT_TRUE(OfKind(items, kKindDatabase).empty());
  EXPECT_TRUE(OfKind(items, kKindMessageFile).empty());
  const std::string log = dev_->ReadFile(TraceLog::kPath);
  // The line end is part of the search, so a longer path that merely starts with \cemail.vol would
  // not match.
  EXPECT_NE(log.find("    LoadDB: \\cemail.vol\n"), std::string::npos) << log;
}

TEST_F(ItemLoaderTest, RomAndTemporaryFilesAreSkipped) {
  Write(u"\\Windows\\rom.dll");
  Write(u"\\Windows\\tmp.dat");
  Write(u"\\Windows\\plain.dat");
  platform::FileSystem& fs = dev_->device().files();
  ASSERT_EQ(fs.SetInRom(u"\\Windows\\rom.dll", true), 0u);
  ASSERT_EQ(fs.SetAttributes(u"\\Windows\\tmp.dat", platform::kAttrTemporary), 0u);
  // With an empty exclusion list, the ROM flag and the temporary attribute alone can account for
  // the two missing files.
  ExclusionList none;
  ItemList items;
  // The root is given without a closing backslash here and with one in the next test; both forms
  // must work.
  ASSERT_EQ(LoadTree(u"\\Windows", kDeviceFileKinds, true, &items, none, true, nullptr), 0u);
  EXPECT_EQ(testing::ItemsTest::Paths(items), (Strings{u"\\Windows\\plain.dat"}));
}

TEST_F(ItemLoaderTest, LoadTreeOptions) {
  Write(u"\\A\\top.txt");
  Write(u"\\A\\B\\deep.txt");
  MakeFolder(u"\\A\\C");
  ExclusionList none;
  ItemList flat;
  // With both switches off, only the folder's own files are taken: neither B nor the empty C shows
  // up. The info mask stays 0, though the size is filled in.
  ASSERT_EQ(LoadTree(u"\\A\\", kMessageKinds, false, &flat, none, false, nullptr), 0u);
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(flat[0].path, u"\\A\\top.txt");
  EXPECT_EQ(flat[0].kind, kKindMessageFile);
  EXPECT_EQ(flat[0].info.mask, 0u);
  EXPECT_EQ(flat[0].info.size, 1u);

  ItemList deep;
  ASSERT_EQ(LoadTree(u"\\A\\", kMessageKinds, true, &deep, none, true, nullptr), 0u);
  // Breadth-first: the folder's own files before those of its subfolders.
  EXPECT_EQ(testing::ItemsTest::Paths(deep), (Strings{u"\\A\\top.txt", u"\\A\\B\\deep.txt", u"\\A\\C\\"}));
  // The set of kinds passed in decides what an item is called: the same walk with kMessageKinds
  // yields message files and message folders.
  EXPECT_EQ(deep[2].kind, kKindMessageFolder);
}

}  // namespace
}  // namespace talvo
