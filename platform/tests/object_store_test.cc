/*
 * Exercises the device's object store through its calls: the byte layout of a database
 * description, volumes, databases, records, sort orders, object identifiers and, at the end,
 * protected data. The fixture tests work on the device that DeviceTest provides. Most create a
 * database, open a handle on it by name and then work through that handle. A handle keeps a
 * reading position: a seek sets it, and a successful read moves it to the next record, so a list
 * of records starts with a seek. Success is 0, and several tests also fix the exact error code,
 * because different calls report the same missing object differently.
 */
#include "platform/objstore/object_store.h"

#include <gtest/gtest.h>

#include "base/byte_order.h"
#include "platform/device.h"
#include "platform/protect/data_protection.h"
#include "tests/support/test_device.h"

namespace talvo::platform {
namespace {

class ObjectStoreTest : public talvo::testing::DeviceTest {
 protected:
  ObjectStore& store() { return dev_->device().objects(); }

  // The check inside is an EXPECT because gtest's ASSERT macros need a function that returns void.
  // After a failure the test goes on with whatever is in oid, which starts as 0.
  Oid Create(const VolumeId& volume, std::u16string name, uint32_t type = 7, uint16_t sorts = 0) {
    DatabaseInfo info;
    info.name = std::move(name);
    info.type = type;
    info.num_sort_orders = sorts;
    Oid oid = 0;
    EXPECT_EQ(store().CreateDatabase(volume, info, &oid), 0u);
    return oid;
  }

  // Passes 0 as the identifier, so the name picks the database. The result can be null when the
  // open fails, since the failed EXPECT does not stop the caller. Without a sort order the records
  // come in the order they were written.
  std::unique_ptr<OpenDatabase> OpenByName(const VolumeId& volume, std::u16string_view name,
                                           const SortOrderSpec* sort = nullptr) {
    std::unique_ptr<OpenDatabase> db;
    EXPECT_EQ(store().Open(volume, 0, name, sort, true, &db), 0u);
    return db;
  }

  // The records in the handle's order, each as its name property.
  static std::vector<std::u16string> Names(OpenDatabase& db) {
    std::vector<std::u16string> out;
    Oid first = 0;
    // Going back to the first record makes the result independent of earlier reads on the handle,
    // and it is also the point where a sorted handle takes in records written elsewhere. On an
    // empty database the seek fails and the list is empty.
    if (db.SeekIndex(0, &first) != 0) return out;
    std::vector<Property> props;
    // Relies on each read moving the position on. Any nonzero code ends the loop, so a read error
    // shows up as a list that is too short.
    while (db.ReadRecord(&props, nullptr) == 0) {
      // A record without property 1 still takes its place in the list, as a dash.
      std::u16string name = u"-";
      for (const Property& p : props) {
        if (p.id() == 1) name = p.text();
      }
      out.push_back(name);
    }
    return out;
  }
};

// The 220 bytes are a 92-byte head followed by four sort orders of 32 bytes each: 92 + 4 * 32 =
// 220. In the head, the name takes 64 bytes from offset 8, so the type follows at 72 and the
// modification time fills bytes 84 to 91.
TEST(DatabaseInfoTest, TheRecordIsTwoHundredTwentyBytesAtTheirPlaces) {
  DatabaseInfo info;
  info.num_sort_orders = 1;
  info.flags = 0x0001000F;
  info.name = u"Contacts Database";
  info.type = 0x19;
  info.num_records = 3;
  info.size = 0x1234;
  info.last_modified = 0x01D2030405060708ULL;
  info.sort_orders[0].num_props = 1;
  info.sort_orders[0].props[0] = PropTag(0x4013, kPropString);
  info.sort_orders[0].flags[0] = kSortCaseInsensitive;
  // This sort order lies beyond num_sort_orders, which is 1. It must be encoded all the same,
  // because the record has a fixed size and all four places are written.
  info.sort_orders[3].flags[2] = 0xAABBCCDD;
  const auto bytes = EncodeDatabaseInfo(info);
  static_assert(sizeof(bytes) == 220);
  EXPECT_EQ(GetLe16(&bytes[0]), 2);
  EXPECT_EQ(GetLe16(&bytes[2]), 1);
  EXPECT_EQ(GetLe32(&bytes[4]), 0x0001000Fu);
  // The name has 17 characters of two bytes each, so the last one, index 16, is at offset 40 and
  // the terminating zero at offset 42.
  EXPECT_EQ(GetLe16(&bytes[8]), u'C');
  EXPECT_EQ(GetLe16(&bytes[8 + 2 * 16]), u'e');
  EXPECT_EQ(GetLe16(&bytes[8 + 2 * 17]), 0);
  EXPECT_EQ(GetLe32(&bytes[72]), 0x19u);
  EXPECT_EQ(GetLe32(&bytes[76]), 3u);
  EXPECT_EQ(GetLe32(&bytes[80]), 0x1234u);
  EXPECT_EQ(GetLe64(&bytes[84]), 0x01D2030405060708ULL);
  // Within a sort order the three tags start at 8 and the three flags at 20, which gives 100 and
  // 112 for order 0. Order 3 starts at 92 + 96 = 188, and its last flag at 188 + 28 = 216 ends
  // exactly at byte 220.
  EXPECT_EQ(GetLe16(&bytes[92]), 2);                                  // sort order 0: version
  EXPECT_EQ(GetLe16(&bytes[94]), 1);                                  //   number of properties
  EXPECT_EQ(GetLe32(&bytes[100]), PropTag(0x4013, kPropString));      //   first tag
  EXPECT_EQ(GetLe32(&bytes[112]), kSortCaseInsensitive);              //   first flags
  EXPECT_EQ(GetLe32(&bytes[92 + 3 * 32 + 28]), 0xAABBCCDDu);          // the last word
  // Comparing the whole structure also covers fields that have no offset check above, and the flag
  // set in the sort order outside the count.
  EXPECT_EQ(DecodeDatabaseInfo(bytes.data()), info);

  // A name that fills all 32 characters has no terminator and still reads back whole.
  auto full = bytes;
  // The characters fill bytes 8 to 71, right up to the type at 72. A decoder that looked for a
  // zero without a limit would take 0x19 from the type as a 33rd character.
  for (size_t i = 0; i < 32; ++i) PutLe16(&full[8 + 2 * i], u'x');
  EXPECT_EQ(DecodeDatabaseInfo(full.data()).name, std::u16string(32, u'x'));
}

// No mount comes first: using the default volume is enough to bring its file into being. An empty
// volume is no error for FindFirstDatabase; the end is reported by the first Next.
TEST_F(ObjectStoreTest, TheDefaultVolumeIsAlwaysThereAtItsDevicePath) {
  std::unique_ptr<DatabaseFind> find;
  ASSERT_EQ(store().FindFirstDatabase(VolumeId::Default(), 0, &find), 0u);
  Oid oid = 0;
  EXPECT_EQ(find->Next(&oid), err::kNoMoreItems);
  EXPECT_TRUE(dev_->Exists(u"\\Documents and Settings\\default.vol"));

  // The registry names another place; the databases go there.
  ASSERT_EQ(dev_->device().registry().PutValue(RegRoot::kLocalMachine, u"System\\ObjectStore", u"DefaultDBVol",
                                               kRegSz, RegStringData(u"\\other.vol").data(),
                                               RegStringData(u"\\other.vol").size()),
            0u);
  // The default volume has already been used at its first path on this same device object, so the
  // new registry value has to take effect without reopening the device.
  Create(VolumeId::Default(), u"db");
  EXPECT_TRUE(dev_->Exists(u"\\other.vol"));
  // Nothing is left beside the volume file once a change is made.
  EXPECT_FALSE(dev_->Exists(u"\\other.vol-journal"));
  EXPECT_FALSE(dev_->Exists(u"\\other.vol-wal"));
}

// Follows one volume through two mounts and two unmounts. Mounts are counted per file, and the
// identifier stays valid until the count is back to zero.
TEST_F(ObjectStoreTest, MountingOpensOrCreatesAndCountsMounts) {
  VolumeId id;
  EXPECT_EQ(store().MountVolume(u"\\mail.vol", false, &id), err::kFileNotFound);
  // The create flag makes a missing file but not a missing folder, so the error names the path and
  // not the file.
  EXPECT_EQ(store().MountVolume(u"\\No Folder\\mail.vol", true, &id), err::kPathNotFound);
  dev_->WriteFile(u"\\text.vol", "this is not a volume, only some text that is long enough to read");
  EXPECT_EQ(store().MountVolume(u"\\text.vol", false, &id), err::kInvalidData);
  // A refused mount must leave a foreign file as it was, byte for byte.
  EXPECT_EQ(dev_->ReadFile(u"\\text.vol"), "this is not a volume, only some text that is long enough to read");

  ASSERT_EQ(store().MountVolume(u"\\mail.vol", true, &id), 0u);
  EXPECT_FALSE(id.is_default());
  EXPECT_NE(id, VolumeId::Invalid());
  EXPECT_TRUE(dev_->Exists(u"\\mail.vol"));
  VolumeId again;
  // The path differs only in case and creation is off, so this has to find the volume already
  // mounted. It returns the same identifier and raises the count to two.
  ASSERT_EQ(store().MountVolume(u"\\MAIL.VOL", false, &again), 0u);
  EXPECT_EQ(again, id);
  const Oid db = Create(id, u"pmailMsgs");
  EXPECT_EQ(store().FlushVolume(&id), 0u);
  // A null pointer names no particular volume and is accepted, while an identifier that is no
  // longer mounted is refused further down.
  EXPECT_EQ(store().FlushVolume(nullptr), 0u);
  ASSERT_EQ(store().UnmountVolume(id), 0u);
  DatabaseInfo info;
  EXPECT_EQ(store().GetDatabaseInfo(id, db, &info), 0u);  // one mount is left
  // The second unmount brings the count to zero. From here the identifier is refused by
  // description, unmounting and flushing alike.
  ASSERT_EQ(store().UnmountVolume(id), 0u);
  EXPECT_EQ(store().GetDatabaseInfo(id, db, &info), err::kInvalidParameter);
  EXPECT_EQ(store().UnmountVolume(id), err::kInvalidParameter);
  EXPECT_EQ(store().FlushVolume(&id), err::kInvalidParameter);

  // What was written is in the file: a new device object reads it back.
  std::unique_ptr<Device> reopened;
  ASSERT_EQ(Device::Open(dev_->root(), &reopened), 0u);
  // The volume identifier is fetched anew by this mount, but the database identifier from the
  // first device object is used unchanged, so it must be stored in the file.
  ASSERT_EQ(reopened->objects().MountVolume(u"\\mail.vol", false, &id), 0u);
  ASSERT_EQ(reopened->objects().GetDatabaseInfo(id, db, &info), 0u);
  EXPECT_EQ(info.name, u"pmailMsgs");
}

TEST_F(ObjectStoreTest, DatabasesAreCreatedFoundDescribedAndDeleted) {
  const VolumeId volume = VolumeId::Default();
  DatabaseInfo info;
  info.name = u"Appointments Database";
  info.type = 0x15;
  info.flags = 0x00010000 | kDbValidName;  // a database flag and a validity bit
  info.num_sort_orders = 2;
  info.sort_orders[0].num_props = 1;
  info.sort_orders[0].props[0] = PropTag(0x4005, kPropFileTime);
  info.sort_orders[1].num_props = 2;
  // Two properties are in use; the third slot is filled with 0 because the array has three places
  // whatever num_props says.
  info.sort_orders[1].props = {PropTag(1, kPropString), PropTag(2, kPropInt32), 0};
  info.sort_orders[1].flags = {kSortDescending, 0, 0};
  Oid appointments = 0;
  ASSERT_EQ(store().CreateDatabase(volume, info, &appointments), 0u);
  Oid other = 0;
  EXPECT_EQ(store().CreateDatabase(volume, info, &other), err::kDupName);
  // Names are compared without case, so a different spelling still collides with the first
  // database.
  info.name = u"APPOINTMENTS database";
  EXPECT_EQ(store().CreateDatabase(volume, info, &other), err::kDupName);
  // A new name may be neither empty nor 32 characters long. The limit is tighter than the encoded
  // field, from which DecodeDatabaseInfo does read 32 characters.
  for (std::u16string bad : {std::u16string(), std::u16string(32, u'n')}) {
    info.name = bad;
    EXPECT_EQ(store().CreateDatabase(volume, info, &other), err::kInvalidParameter);
  }
  const Oid tasks = Create(volume, u"Tasks Database", 0x16);

  DatabaseInfo read;
  ASSERT_EQ(store().GetDatabaseInfo(volume, appointments, &read), 0u);
  EXPECT_EQ(read.name, u"Appointments Database");
  // The type was stored although the name's validity bit was the only one set at creation.
  EXPECT_EQ(read.type, 0x15u);
  // The database flag comes back as given, while the five low bits are all set in the answer,
  // whatever smaller set of validity bits was passed in.
  EXPECT_EQ(read.flags, 0x00010000u | 0x1F);
  EXPECT_EQ(read.num_sort_orders, 2);
  EXPECT_EQ(read.sort_orders[1].props[1], PropTag(2, kPropInt32));
  EXPECT_EQ(read.sort_orders[1].flags[0], kSortDescending);
  EXPECT_EQ(read.num_records, 0u);
  // Exact equality works only while the device clock gives the same time for the creation and for
  // this call.
  EXPECT_EQ(read.last_modified, dev_->device().clock().LocalNow());

  // Collects the identifiers for one type until Next returns a nonzero code. Type 0 matches
  // databases of both types here.
  const auto found = [&](uint32_t type) {
    std::vector<Oid> out;
    std::unique_ptr<DatabaseFind> find;
    EXPECT_EQ(store().FindFirstDatabase(volume, type, &find), 0u);
    Oid oid = 0;
    while (find->Next(&oid) == 0) out.push_back(oid);
    return out;
  };
  EXPECT_EQ(found(0), (std::vector<Oid>{appointments, tasks}));
  EXPECT_EQ(found(0x16), (std::vector<Oid>{tasks}));

  auto db = OpenByName(volume, u"tasks database");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->oid(), tasks);
  Oid record = 0;
  ASSERT_EQ(db->WriteRecord(0, {Property::String(1, u"call")}, &record), 0u);
  // The handle is closed before the database is deleted, so the deletion meets a record inside but
  // no open handle on it from this test.
  db.reset();
  ASSERT_EQ(store().DeleteDatabase(volume, tasks), 0u);
  EXPECT_EQ(found(0), (std::vector<Oid>{appointments}));
  EXPECT_EQ(store().GetDatabaseInfo(volume, tasks, &read), err::kInvalidParameter);
  EXPECT_EQ(store().DeleteDatabase(volume, tasks), err::kInvalidParameter);
  std::unique_ptr<OpenDatabase> none;
  // Opening reports a missing database as kFileNotFound, by name and by identifier, where
  // describing or deleting it gives kInvalidParameter.
  EXPECT_EQ(store().Open(volume, 0, u"Tasks Database", nullptr, true, &none), err::kFileNotFound);
  EXPECT_EQ(store().Open(volume, tasks, u"", nullptr, true, &none), err::kFileNotFound);
  // Its name is free again.
  EXPECT_NE(Create(volume, u"Tasks Database"), 0u);
}

TEST_F(ObjectStoreTest, RecordsAreWrittenReadUpdatedSoughtAndDeleted) {
  const VolumeId volume = VolumeId::Default();
  const Oid oid = Create(volume, u"Contacts Database");
  auto db = OpenByName(volume, u"Contacts Database");
  Oid none = 0;
  // On an empty database the two calls fail differently: a seek has no position to go to, and a
  // read is simply at the end.
  EXPECT_EQ(db->SeekIndex(0, &none), err::kSeek);
  std::vector<Property> props;
  EXPECT_EQ(db->ReadRecord(&props, nullptr), err::kNoMoreItems);

  // Number takes the raw bits, so the double is given as its 64-bit pattern and the 16-bit value
  // 0xFFFE is -2. Identifier 0x8001 stands second on purpose: records come back ordered by
  // identifier, which moves it to the end.
  const std::vector<Property> first = {
      Property::String(1, u"Anna"),
      Property::Number(0x8001, kPropUint32, 0xDEADBEEF),
      Property::Number(3, kPropInt16, 0xFFFE),
      Property::Number(4, kPropFileTime, 0x01D0000000000001ULL),
      Property::Blob(5, {1, 2, 3}),
      Property::Number(6, kPropBool, 1),
      Property::Number(7, kPropDouble, 0x400921FB54442D18ULL),
  };
  Oid a = 0, b = 0;
  ASSERT_EQ(db->WriteRecord(0, first, &a), 0u);
  ASSERT_EQ(db->WriteRecord(0, {Property::String(1, u"Bert")}, &b), 0u);
  // Zero must stay free, because WriteRecord takes 0 to mean a new record.
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
  EXPECT_NE(a, oid);

  ASSERT_EQ(db->SeekOid(a), 0u);
  Oid read = 0;
  ASSERT_EQ(db->ReadRecord(&props, &read), 0u);
  EXPECT_EQ(read, a);
  std::vector<Property> sorted = first;
  // The identifiers in the list are all different, so it does not matter that std::sort may
  // reorder equal elements.
  std::sort(sorted.begin(), sorted.end(), [](const Property& x, const Property& y) { return x.id() < y.id(); });
  EXPECT_EQ(props, sorted);
  EXPECT_EQ(props[0].text(), u"Anna");
  // Automatic advance: the next read gives the next record, then the end.
  ASSERT_EQ(db->ReadRecord(&props, &read), 0u);
  EXPECT_EQ(read, b);
  EXPECT_EQ(db->ReadRecord(&props, &read), err::kNoMoreItems);

  // An update replaces what it names (also with another type) and keeps the rest.
  ASSERT_EQ(db->WriteRecord(a, {Property::String(0x8001, u"now text"), Property::String(9, u"new")}, &read), 0u);
  EXPECT_EQ(read, a);
  ASSERT_EQ(db->SeekOid(a), 0u);
  ASSERT_EQ(db->ReadRecord(&props, nullptr), 0u);
  // Seven properties were there, 0x8001 was replaced and 9 was added, which makes eight. In order
  // of identifier they are 1, 3, 4, 5, 6, 7, 9 and 0x8001, so the new one is at index 6 and the
  // replaced one at 7.
  ASSERT_EQ(props.size(), 8u);
  EXPECT_EQ(props[6].text(), u"new");
  EXPECT_EQ(props[7].tag, PropTag(0x8001, kPropString));
  EXPECT_EQ(props[7].text(), u"now text");

  // Three malformed properties: a type the store does not accept, a 32-bit number with two bytes,
  // and a string with one byte, which is half a character.
  for (const Property& bad : {Property{PropTag(1, 0x99), {}}, Property{PropTag(1, kPropInt32), {1, 2}},
                              Property{PropTag(1, kPropString), {1}}}) {
    EXPECT_EQ(db->WriteRecord(0, {bad}, &read), err::kInvalidParameter);
  }
  const Oid other = Create(volume, u"Other");
  auto other_db = OpenByName(volume, u"Other");
  // A record identifier is good only through a handle on its own database, even within one volume.
  // Writing and deleting call it an invalid parameter; seeking reports a failed seek.
  EXPECT_EQ(other_db->WriteRecord(a, {Property::String(1, u"x")}, &read), err::kInvalidParameter);
  EXPECT_EQ(other_db->DeleteRecord(a), err::kInvalidParameter);
  EXPECT_EQ(other_db->SeekOid(a), err::kSeek);
  (void)other;

  DatabaseInfo info;
  ASSERT_EQ(store().GetDatabaseInfo(volume, oid, &info), 0u);
  // Still two: the update added no record, and the refused writes left nothing behind.
  EXPECT_EQ(info.num_records, 2u);
  EXPECT_GT(info.size, 30u);

  // Deleting while seeking from the beginning empties the database.
  Oid current = 0;
  size_t deleted = 0;
  // After a deletion the next record moves down to index 0. With an index that counted up, the
  // first record would go, the second would become number 0, and the seek to 1 would fail with one
  // record left.
  while (db->SeekIndex(0, &current) == 0) {
    // The ASSERT also ends the loop: if a deletion failed, the seek to 0 would keep succeeding.
    ASSERT_EQ(db->DeleteRecord(current), 0u);
    ++deleted;
  }
  EXPECT_EQ(deleted, 2u);
  ASSERT_EQ(store().GetDatabaseInfo(volume, oid, &info), 0u);
  EXPECT_EQ(info.num_records, 0u);
  EXPECT_EQ(db->DeleteRecord(a), err::kInvalidParameter);
}

TEST_F(ObjectStoreTest, ASortOrderDecidesTheOrderOfReading) {
  const VolumeId volume = VolumeId::Default();
  Create(volume, u"People");
  auto writer = OpenByName(volume, u"People");
  struct Row {
    const char16_t* name;
    int32_t age;
    // Tells a missing age from an age of 0. Where this is false the property is not written at
    // all, which is what the unknown-value cases below depend on.
    bool has_age;
  };
  for (const Row& r : {Row{u"carl", 30, true}, Row{u"Anna", -5, true}, Row{u"bert", 0, false},
                       Row{u"anna", 40, true}}) {
    std::vector<Property> props = {Property::String(1, r.name)};
    // The cast keeps the bits, so -5 is passed as 0xFFFFFFFB. The sort must read it as signed, or
    // Anna would come after the others.
    if (r.has_age) props.push_back(Property::Number(2, kPropInt32, static_cast<uint32_t>(r.age)));
    Oid oid = 0;
    ASSERT_EQ(writer->WriteRecord(0, props, &oid), 0u);
  }
  EXPECT_EQ(Names(*writer), (std::vector<std::u16string>{u"carl", u"Anna", u"bert", u"anna"}));

  SortOrderSpec by_name;
  by_name.num_props = 2;
  by_name.props = {PropTag(1, kPropString), PropTag(2, kPropInt32), 0};
  // Each flag belongs to the property at the same index. Without case, "Anna" and "anna" are
  // equal, so the age decides, highest first: anna with 40 comes before Anna with -5.
  by_name.flags = {kSortCaseInsensitive, kSortDescending, 0};
  auto db = OpenByName(volume, u"People", &by_name);
  EXPECT_EQ(Names(*db), (std::vector<std::u16string>{u"anna", u"Anna", u"bert", u"carl"}));

  SortOrderSpec by_age;
  by_age.num_props = 1;
  by_age.props[0] = PropTag(2, kPropInt32);
  db = OpenByName(volume, u"People", &by_age);
  // Ascending ages are -5, 30 and 40; bert has none and goes last when no flag says otherwise.
  EXPECT_EQ(Names(*db), (std::vector<std::u16string>{u"Anna", u"carl", u"anna", u"bert"}));
  // Both flags act together: the record without an age goes to the front, then the known ages run
  // 40, 30, -5.
  by_age.flags[0] = kSortUnknownFirst | kSortDescending;
  db = OpenByName(volume, u"People", &by_age);
  EXPECT_EQ(Names(*db), (std::vector<std::u16string>{u"bert", u"anna", u"carl", u"Anna"}));
  // A record written through another handle shows in the order at the next seek.
  Oid oid = 0;
  ASSERT_EQ(writer->WriteRecord(0, {Property::String(1, u"dora"), Property::Number(2, kPropInt32, 35)}, &oid), 0u);
  // Names seeks first, which brings the new record into the order on the handle already open: 35
  // falls between 40 and 30.
  EXPECT_EQ(Names(*db), (std::vector<std::u16string>{u"bert", u"anna", u"dora", u"carl", u"Anna"}));
}

TEST_F(ObjectStoreTest, IdentifiersAreNewOnEveryDeviceAndNeverReused) {
  // Both devices make the same first database, so identifiers counted from a fixed start would
  // come out equal.
  talvo::testing::TestDevice second;
  DatabaseInfo info;
  info.name = u"pmailFolders";
  Oid here = 0, there = 0;
  ASSERT_EQ(store().CreateDatabase(VolumeId::Default(), info, &here), 0u);
  ASSERT_EQ(second.device().objects().CreateDatabase(VolumeId::Default(), info, &there), 0u);
  EXPECT_NE(here, there);

  auto db = OpenByName(VolumeId::Default(), u"pmailFolders");
  Oid a = 0, b = 0;
  ASSERT_EQ(db->WriteRecord(0, {Property::String(1, u"Inbox")}, &a), 0u);
  // The newest record is deleted and an identical one written, the case in which taking the
  // highest identifier plus one would hand out the old number again.
  ASSERT_EQ(db->DeleteRecord(a), 0u);
  ASSERT_EQ(db->WriteRecord(0, {Property::String(1, u"Inbox")}, &b), 0u);
  EXPECT_NE(a, b);
}

TEST_F(ObjectStoreTest, EntropyIsBoundIntoProtectedData) {
  Device& device = dev_->device();
  const std::u16string entropy = u"a fixed entropy text";
  std::vector<uint8_t> blob;
  // The entropy length is in bytes: 20 characters of two bytes give 40.
  ASSERT_EQ(ProtectDeviceData(device, "pw", 2, entropy.data(), entropy.size() * 2, &blob), 0u);
  std::vector<uint8_t> plain;
  ASSERT_EQ(UnprotectDeviceData(device, blob.data(), blob.size(), entropy.data(), entropy.size() * 2, &plain), 0u);
  EXPECT_EQ(std::string(plain.begin(), plain.end()), "pw");
  // Two bytes are just the first character, so a matching beginning of the entropy is not enough;
  // it has to be the whole text.
  EXPECT_EQ(UnprotectDeviceData(device, blob.data(), blob.size(), entropy.data(), 2, &plain), err::kInvalidData);
  EXPECT_EQ(UnprotectDeviceData(device, blob.data(), blob.size(), nullptr, 0, &plain), err::kInvalidData);
  talvo::testing::TestDevice other;
  // The entropy is right this time and the device is wrong: the blob is tied to the device that
  // made it as well.
  EXPECT_EQ(UnprotectDeviceData(other.device(), blob.data(), blob.size(), entropy.data(), entropy.size() * 2, &plain),
            err::kInvalidData);
}

}  // namespace
}  // namespace talvo::platform
