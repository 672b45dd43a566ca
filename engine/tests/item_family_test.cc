// Each item family through a real archive: the content written into an entry compares
// equal with the device and different once the device has changed; what the program
// cannot take yet gives 50 and never counts as equal; a registry root and a database come
// back from their entries.
#include <memory>
#include <string>

#include "archive/zip_archive.h"
#include "engine/item_family.h"
#include "engine/verify_item.h"
#include "platform/device.h"
#include "platform/objstore/mounted_volume.h"
#include "platform/objstore/object_store.h"
#include "project/item_kinds.h"
#include "sysdata/oid_map.h"
#include "tests/support/test_device.h"

namespace talvo::testing {
namespace {

using platform::RegRoot;

constexpr std::u16string_view kArchive = u"\\family.zip";

// Store and Verify share one archive path: Verify compares the device as it is now with whatever
// the last Store left there. A test therefore stores first, changes the device, and verifies
// again.
class ItemFamilyTest : public DeviceTest {
 protected:
  ItemWork Work() { return ItemWork{dev_->device(), buffer_, sizeof buffer_, nullptr}; }

  // Writes the item into a new archive as entry "E"; the family's result.
  ErrorCode Store(const BackupItem& item, uint64_t* copied) {
    (void)dev_->device().files().DeleteFile(kArchive);  // none before the first store
    std::unique_ptr<ZipArchive> zip;
    EXPECT_EQ(CreateZip(kArchive, true, &zip), err::kOk);
    ZipEntryStream* stream = nullptr;
    ZipFileInfo info;
    // This size is not the item's; how much the family really wrote comes back in copied.
    info.size = 1;
    EXPECT_EQ(zip->AddEntry(u"E", info, u"", 6, true, false, &stream), err::kOk);
    // The result is kept while the entry and archive are still finished, so even after a refusal
    // there is a valid archive for Verify to open.
    const ErrorCode result = ItemFamilyFor(item.kind).WriteToEntry(item, stream, Work(), false, copied);
    EXPECT_EQ(zip->CloseEntry(stream), err::kOk);
    EXPECT_EQ(DestroyZip(std::move(zip), false), err::kOk);
    return result;
  }

  ErrorCode Verify(const BackupItem& item) {
    std::unique_ptr<ZipArchive> zip;
    EXPECT_EQ(CreateZip(kArchive, false, &zip), err::kOk);
    // Equal content is reported as kItemDone and not as kOk, so the two must not be mixed up in
    // expectations.
    const ErrorCode result = VerifyItem(item, zip.get(), u"E", u"", Work());
    EXPECT_EQ(DestroyZip(std::move(zip), false), err::kOk);
    return result;
  }

  // Smaller than the 10000-byte test files, so their content does not fit in one filling.
  uint8_t buffer_[4096];
};

// Sets path and kind alone. The database test adds volume and object identifiers itself where it
// wants them.
BackupItem MakeItem(std::u16string_view path, uint32_t kind) {
  BackupItem item;
  item.path = path;
  item.kind = kind;
  return item;
}

TEST_F(ItemFamilyTest, StoredContentIsEqualUntilTheDeviceChanges) {
  struct Case {
    uint32_t kind;
    std::u16string_view path;
  };
  const std::string bytes(10000, 'x');
  for (const Case& c : {Case{kKindFile, u"\\Data\\a.txt"}, Case{kKindFile | kKindOnCard, u"\\Data\\b.txt"},
                        Case{kKindPim, u"\\pim.vol"}, Case{kKindMessageFile, u"\\Mail\\m.txt"}}) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    dev_->WriteFile(c.path, bytes);
    const BackupItem item = MakeItem(c.path, c.kind);
    uint64_t copied = 0;
    ASSERT_EQ(Store(item, &copied), err::kOk);
    EXPECT_EQ(copied, bytes.size());
    EXPECT_EQ(Verify(item), err::kItemDone);
    // The first 10000 bytes still match, so the comparison has to notice that the device's file
    // goes on after the entry ends.
    dev_->WriteFile(c.path, bytes + "y");
    EXPECT_EQ(Verify(item), err::kItemDiffers);
    ASSERT_EQ(dev_->device().files().DeleteFile(c.path), err::kOk);
    // A missing file is reported as an error of its own, unlike a missing folder, which counts as
    // a difference in the next test.
    EXPECT_EQ(Verify(item), err::kFileNotFound);
  }
}

TEST_F(ItemFamilyTest, FoldersAreEqualWhileTheyExist) {
  for (uint32_t kind : {kKindFolder, kKindMessageFolder}) {
    ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Empty"), err::kOk);
    const BackupItem item = MakeItem(u"\\Empty\\", kind);
    // Starts at 1 so that the 0 expected below proves that the call sets it.
    uint64_t copied = 1;
    ASSERT_EQ(Store(item, &copied), err::kOk);
    EXPECT_EQ(copied, 0u);
    EXPECT_EQ(Verify(item), err::kItemDone);
    ASSERT_EQ(dev_->device().files().RemoveDirectory(u"\\Empty"), err::kOk);
    EXPECT_EQ(Verify(item), err::kItemDiffers);
  }
}

TEST_F(ItemFamilyTest, ContentTheProgramCannotTakeYetIsRefusedAndNeverEqual) {
  for (uint32_t kind : {kKindDatabaseOther, 0u}) {
    const BackupItem item = MakeItem(u"\\x.cedb", kind);
    uint64_t copied = 1;
    EXPECT_EQ(Store(item, &copied), err::kNotSupported);
    EXPECT_EQ(copied, 0u);
    // Storing was refused, yet verifying answers with a difference instead of the same error, so
    // such an item cannot pass as backed up.
    EXPECT_EQ(Verify(item), err::kItemDiffers);
  }
}

TEST_F(ItemFamilyTest, ADatabaseIsStoredAsItsCaptureAndComesBackUnderNewIdentifiers) {
  using platform::Property;
  platform::ObjectStore& store = dev_->device().objects();
  platform::MountedVolume volume(store);
  ASSERT_EQ(volume.Open(u"\\cemail.vol", true), err::kOk);
  platform::DatabaseInfo info;
  info.name = u"pmailMsgs";
  platform::Oid oid = 0, record = 0;
  ASSERT_EQ(store.CreateDatabase(volume.id(), info, &oid), err::kOk);
  std::unique_ptr<platform::OpenDatabase> db;
  // This handle stays open through the whole test: it writes the second record later and has to be
  // closed before the database is deleted.
  ASSERT_EQ(store.Open(volume.id(), oid, u"", nullptr, true, &db), err::kOk);
  ASSERT_EQ(db->WriteRecord(0, {Property::String(0x37, u"Hello")}, &record), err::kOk);

  // Both kinds store the same database. The message kind comes last, so its entry is the one the
  // rest of the test works with.
  for (uint32_t kind : {kKindDatabase, kKindMessageDatabase}) {
    SCOPED_TRACE(kind);
    BackupItem item = MakeItem(u"\\cemail.vol\\pmailMsgs.cedb", kind);
    item.volume_id = {1};
    item.object_id = oid;
    uint64_t copied = 0;
    ASSERT_EQ(Store(item, &copied), err::kOk);
    EXPECT_GT(copied, 228u);
    EXPECT_EQ(Verify(item), err::kItemDone);
    // An item read from a set knows no identifiers: its database is found by name.
    BackupItem from_set = MakeItem(item.path, kind);
    EXPECT_EQ(Verify(from_set), err::kItemDone);
  }
  platform::Oid other = 0;
  // The archive still holds the capture made when there was one record, so a second one must show
  // as a difference.
  ASSERT_EQ(db->WriteRecord(0, {Property::String(0x37, u"More")}, &other), err::kOk);
  BackupItem item = MakeItem(u"\\cemail.vol\\pmailMsgs.cedb", kKindMessageDatabase);
  item.volume_id = {1};
  item.object_id = oid;
  EXPECT_EQ(Verify(item), err::kItemDiffers);

  {
    // Back onto a device without the database: made anew, with new identifiers.
    std::unique_ptr<ZipArchive> zip;
    // CreateZip takes a path but no device, so the archive is opened before the fresh device is
    // made. After this block the first device is made current again for the last Store.
    ASSERT_EQ(CreateZip(kArchive, false, &zip), err::kOk);
    ZipEntryStream* entry = nullptr;
    ASSERT_EQ(zip->OpenEntry(u"E", u"", &entry), err::kOk);
    TestDevice fresh;
    OidMapList maps;
    ItemRestoreRequest request{item.path, item.info, RestoreOptions{}};
    // The restore records here which new identifier replaced each old one. The list belongs to the
    // test and has to outlive the call.
    request.oid_maps = &maps;
    ItemRestoreOutcome outcome;
    const ItemWork work{fresh.device(), buffer_, sizeof buffer_, nullptr};
    ASSERT_EQ(ItemFamilyFor(item.kind).RestoreFromEntry(item, entry, request, work, &outcome), err::kOk);
    EXPECT_EQ(zip->CloseEntry(entry), err::kOk);
    EXPECT_EQ(DestroyZip(std::move(zip), false), err::kOk);
    const OidMap* map = maps.MessageMap();
    ASSERT_NE(map, nullptr);
    // The map is asked with the old identifiers, of the database and of its record. A result of 0
    // would mean that the restore had noted nothing for them.
    EXPECT_NE(map->Find(oid), 0u);
    EXPECT_NE(map->Find(record), 0u);
    EXPECT_NE(map->Find(record), record);
  }
  // A message database that is gone by the time it is stored fails with 1630.
  platform::SetCurrentDevice(&dev_->device());
  // The handle has been open since the start, so it is closed before its database is deleted.
  db.reset();
  ASSERT_EQ(store.DeleteDatabase(volume.id(), oid), err::kOk);
  uint64_t copied = 0;
  EXPECT_EQ(Store(item, &copied), err::kUnsupportedType);
}

TEST_F(ItemFamilyTest, ARegistryRootComesBackFromItsEntry) {
  platform::Registry& registry = dev_->device().registry();
  const auto value = platform::RegStringData(u"before");
  ASSERT_EQ(registry.PutValue(RegRoot::kCurrentUser, u"Software\\Family", u"V", platform::kRegSz, value.data(),
                              value.size()),
            err::kOk);
  const BackupItem item = MakeItem(u"\\hkey_current_user.reg", kKindRegCurrentUser);
  uint64_t copied = 0;
  ASSERT_EQ(Store(item, &copied), err::kOk);
  EXPECT_GT(copied, 0u);
  EXPECT_EQ(Verify(item), err::kItemDone);

  const auto changed = platform::RegStringData(u"after");
  ASSERT_EQ(registry.PutValue(RegRoot::kCurrentUser, u"Software\\Family", u"V", platform::kRegSz, changed.data(),
                              changed.size()),
            err::kOk);
  // This value is not in the stored entry. The restore must remove it as well as set V back to
  // "before"; merging the entry into the root would leave it behind.
  ASSERT_EQ(registry.PutValue(RegRoot::kCurrentUser, u"Software\\Family", u"Stale", platform::kRegSz,
                              changed.data(), changed.size()),
            err::kOk);
  EXPECT_EQ(Verify(item), err::kItemDiffers);

  std::unique_ptr<ZipArchive> zip;
  ASSERT_EQ(CreateZip(kArchive, false, &zip), err::kOk);
  ZipEntryStream* entry = nullptr;
  ASSERT_EQ(zip->OpenEntry(u"E", u"", &entry), err::kOk);
  ItemRestoreRequest request{item.path, item.info, RestoreOptions{}};
  ItemRestoreOutcome outcome;
  // EXPECT lets the entry and the archive be closed even after a failed restore; the Verify at the
  // end opens the same archive again.
  EXPECT_EQ(ItemFamilyFor(item.kind).RestoreFromEntry(item, entry, request, Work(), &outcome), err::kOk);
  EXPECT_EQ(zip->CloseEntry(entry), err::kOk);
  ASSERT_EQ(DestroyZip(std::move(zip), false), err::kOk);

  platform::RegValue got;
  ASSERT_EQ(registry.GetValue(RegRoot::kCurrentUser, u"Software\\Family", u"V", &got), err::kOk);
  EXPECT_EQ(platform::RegDataToString(got.data), u"before");
  EXPECT_EQ(registry.GetValue(RegRoot::kCurrentUser, u"Software\\Family", u"Stale", &got), err::kFileNotFound);
  // Compares the whole root with the entry, so it also covers values that the two checks above do
  // not name.
  EXPECT_EQ(Verify(item), err::kItemDone);
}

}  // namespace
}  // namespace talvo::testing
