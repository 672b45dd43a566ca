// Database captures: the bytes a capture holds, a database captured on one device and
// restored onto another (records, references, protected values), a database that is
// already there, comparisons that pass the identifiers over, damaged captures.
#include <gtest/gtest.h>

#include "archive/memory_stream.h"
#include "base/byte_order.h"
#include "base/text.h"
#include "platform/objstore/mounted_volume.h"
#include "platform/objstore/object_store.h"
#include "platform/protect/data_protection.h"
#include "project/database_size.h"
#include "sysdata/capture_stream.h"
#include "sysdata/database_capture.h"
#include "sysdata/database_references.h"
#include "sysdata/oid_reference_table.h"
#include "sysdata/protected_values.h"
#include "sysdata/tests/database_test_support.h"
#include "tests/support/test_device.h"

namespace talvo::testing {
namespace {

constexpr std::u16string_view kMail = u"\\cemail.vol";

std::vector<uint8_t> Bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Returns the first property with the identifier, whatever its type, or null. The pointer refers
// into `props` and must not outlive it.
const Property* Find(const std::vector<Property>& props, uint16_t id) {
  for (const Property& p : props) {
    if (p.id() == id) return &p;
  }
  return nullptr;
}

// A missing property reads as 0, so an expected non-zero identifier also fails when the property
// is absent.
uint32_t U32Of(const Record& r, uint16_t id) {
  const Property* p = Find(r.props, id);
  return p != nullptr ? static_cast<uint32_t>(p->number()) : 0;
}

// In the tests that restore elsewhere, device() is the old device, and the test makes a second one
// for the target.
class DatabaseCaptureTest : public DeviceTest {
 protected:
  platform::Device& device() { return dev_->device(); }
};

// The capture is checked against bytes put together by hand: a version word, the database's
// identifier and 220 bytes of database information make a header of 4 + 4 + 220 = 228 bytes, and
// the records follow directly.
TEST_F(DatabaseCaptureTest, TheCaptureHoldsTheHeaderAndTheRecordsByteForByte) {
  const std::u16string volume = device().objects().DefaultVolumePath();
  Oid db = 0;
  // The properties are given out of order (0x4013, 2, 5, 1), so the expected bytes below also show
  // that the capture sorts them by identifier.
  const std::vector<Oid> records = MakeDatabase(
      device(), volume, u"Contacts Database",
      {{Str(0x4013, u"Anna"), U32(2, 0xA1B2C3D4), Blob(5, {1, 2, 3}),
        Property::Number(1, platform::kPropInt16, 0xFFFE)}},
      &db, 0x19);
  const std::string capture = CaptureBytes(device(), volume, u"Contacts Database", false);
  const auto* p = reinterpret_cast<const uint8_t*>(capture.data());
  ASSERT_GE(capture.size(), 228u);
  EXPECT_EQ(GetLe32(p), 2u);
  EXPECT_EQ(GetLe32(p + 4), db);
  platform::DatabaseInfo info;
  ASSERT_EQ(device().objects().GetDatabaseInfo(platform::VolumeId::Default(), db, &info), 0u);
  const auto info_bytes = platform::EncodeDatabaseInfo(info);
  EXPECT_EQ(std::string(capture, 8, 220), std::string(info_bytes.begin(), info_bytes.end()));

  // The record: its head, then the properties by identifier.
  DatabaseCaptureBuilder expected;
  // The head declares 4 properties and 13 variable bytes: "Anna" with its terminator takes 10, the
  // blob 3, and the numbers are not counted. The string's own length field says 8, without the
  // terminator. A blob has one more word before its length, 0 when it is not protected.
  expected.RecordHead(records[0], 4, (4 + 1) * 2 + 3)
      .Le32(platform::PropTag(1, platform::kPropInt16)).Le32(2).Le16(0xFFFE)
      .Le32(platform::PropTag(2, platform::kPropUint32)).Le32(4).Le32(0xA1B2C3D4)
      .Le32(platform::PropTag(5, platform::kPropBlob)).Le32(0).Le32(3).Bytes(std::string("\1\2\3", 3))
      .Le32(platform::PropTag(0x4013, platform::kPropString)).Le32(8).Utf16(u"Anna");
  EXPECT_EQ(capture.substr(228), expected.bytes());
  uint64_t estimate = 0;
  ASSERT_EQ(EstimateDatabaseSize(device(), platform::VolumeId::Default(), db, &estimate), 0u);
  // The estimate has to equal the written length to the byte, not just come near it.
  EXPECT_EQ(estimate, capture.size());

  // An empty database is its header alone.
  Oid empty = 0;
  MakeDatabase(device(), volume, u"Empty", {}, &empty);
  EXPECT_EQ(CaptureBytes(device(), volume, u"Empty", false).size(), 228u);
  ASSERT_EQ(EstimateDatabaseSize(device(), platform::VolumeId::Default(), empty, &estimate), 0u);
  EXPECT_EQ(estimate, 228u);
}

// The mail store of one device: folders that point at each other and at their service,
// messages in the folders, a service with its protected secrets.
struct MailStore {
  // The identifiers are those of the device that made the store, and the two byte vectors are its
  // protected forms. The tests compare both with what a restore produces.
  Oid root = 0, inbox = 0, sent = 0, service = 0, message = 0;
  std::vector<uint8_t> password, token;
};

MailStore MakeMailStore(platform::Device& device) {
  MailStore m;
  // The number given here belongs to the secret: 1 goes with property 0x8141 and 2 with 0x8125.
  // Opening a value with the other number is expected to fail.
  EXPECT_EQ(ProtectValue(device, 1, Bytes("secret password"), &m.password), 0u);
  EXPECT_EQ(ProtectValue(device, 2, Bytes("smtp token"), &m.token), 0u);
  // The service is made first, since each folder record needs its identifier.
  m.service = MakeDatabase(device, kMail, u"pmailServices",
                           {{Str(0x8002, u"POP3"), Blob(0x8141, m.password), Blob(0x8125, m.token),
                             Blob(0x8212, Bytes("never protected"))}})[0];
  const std::vector<Oid> folders =
      MakeDatabase(device, kMail, u"pmailFolders",
                   {{Str(0x3001, u"Root"), U32(0x8005, m.service)},
                    {Str(0x3001, u"Inbox"), U32(0x8005, m.service)},
                    {Str(0x3001, u"Sent"), U32(0x8005, m.service)}});
  m.root = folders[0];
  m.inbox = folders[1];
  m.sent = folders[2];
  // References written once the identifiers are known, as the device's programs do.
  platform::ObjectStore& store = device.objects();
  platform::MountedVolume volume(store);
  EXPECT_EQ(volume.Open(kMail, false), 0u);
  std::unique_ptr<platform::OpenDatabase> db;
  EXPECT_EQ(store.Open(volume.id(), 0, u"pmailFolders", nullptr, true, &db), 0u);
  Oid written = 0;
  // The links go into records that exist already, because root and children name each other. No
  // record made here has the identifier 0x77 on purpose; it stands for one the map will not know.
  EXPECT_EQ(db->WriteRecord(m.root, {Blob(0x0FFB, OidBlob({m.inbox, m.sent, 0x77}))}, &written), 0u);
  EXPECT_EQ(db->WriteRecord(m.inbox, {U32(0x8001, m.root)}, &written), 0u);
  // Property 0x8006 holds the root's identifier as a signed number. The restore is expected to
  // leave it alone for its type, although the map knows the value.
  EXPECT_EQ(db->WriteRecord(m.sent, {U32(0x8001, m.root), I32(0x8006, static_cast<int32_t>(m.root))}, &written), 0u);
  m.message = MakeDatabase(device, kMail, u"pmailMsgs",
                           {{Str(0x0037, u"Hello"), U32(0x0E09, m.inbox), U32(0x8011, 0x77)}})[0];
  return m;
}

// Restores three databases into one shared map and only then rewrites their references. A single
// pass would not do: the folders come first in the list and refer to the services, which come last
// and have no new identifiers until then.
TEST_F(DatabaseCaptureTest, ADatabaseRestoredOnAFreshDeviceHasItsRecordsWithReferencesAndSecretsRenewed) {
  const MailStore old = MakeMailStore(device());
  std::vector<std::pair<std::u16string, std::string>> captures;
  for (std::u16string name : {u"pmailFolders", u"pmailMsgs", u"pmailServices"}) {
    captures.emplace_back(name, CaptureBytes(device(), kMail, name, true));
  }

  TestDevice fresh;
  OidMapList maps;
  // One map serves the whole volume, so a reference from one database into another can be
  // resolved.
  OidMap* map = maps.FindOrAdd(kMail, true);
  for (const auto& [name, bytes] : captures) {
    ASSERT_EQ(RestoreBytes(fresh.device(), bytes, kMail, map), 0u) << ToUtf8(name);
  }
  for (const auto& [name, bytes] : captures) {
    ASSERT_EQ(UpdateDatabaseReferences(fresh.device(), kMail, name, *map), 0u);
  }
  // The databases and every record have new identifiers, which the map knows.
  EXPECT_EQ(map->Find(DatabaseOid(device(), kMail, u"pmailMsgs")), DatabaseOid(fresh.device(), kMail, u"pmailMsgs"));
  const std::vector<Record> folders = ReadDatabase(fresh.device(), kMail, u"pmailFolders");
  ASSERT_EQ(folders.size(), 3u);
  // Records are told apart by position, which relies on their coming back in the order they were
  // made; the check of the name "Inbox" confirms it.
  const Oid root = folders[0].oid, inbox = folders[1].oid, sent = folders[2].oid;
  EXPECT_NE(root, old.root);
  EXPECT_EQ(map->Find(old.root), root);
  EXPECT_EQ(map->Find(old.inbox), inbox);
  EXPECT_EQ(Find(folders[1].props, 0x3001)->text(), u"Inbox");

  // Every property is back; those of the table that hold identifiers now name the new
  // records, elements of a blob too; a value the map does not know, and one of another
  // type, stay as they were.
  const std::vector<Record> before = ReadDatabase(device(), kMail, u"pmailFolders");
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(folders[i].props.size(), before[i].props.size());
  EXPECT_EQ(U32Of(folders[1], 0x8001), root);
  EXPECT_EQ(Find(folders[0].props, 0x0FFB)->data, OidBlob({inbox, sent, 0x77}));
  EXPECT_EQ(static_cast<uint32_t>(Find(folders[2].props, 0x8006)->number()), old.root);
  // The services were restored last: references to them were rewritten afterwards.
  const std::vector<Record> services = ReadDatabase(fresh.device(), kMail, u"pmailServices");
  ASSERT_EQ(services.size(), 1u);
  EXPECT_EQ(U32Of(folders[0], 0x8005), services[0].oid);
  const std::vector<Record> messages = ReadDatabase(fresh.device(), kMail, u"pmailMsgs");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(U32Of(messages[0], 0x0E09), inbox);
  EXPECT_EQ(U32Of(messages[0], 0x8011), 0x77u);
  EXPECT_EQ(Find(messages[0].props, 0x0037)->text(), u"Hello");

  // The secrets are protected again with the new device's key, each with its entropy.
  const Property* password = Find(services[0].props, 0x8141);
  ASSERT_NE(password, nullptr);
  // Different bytes alone would not show which key was used, so the value is also opened on both
  // devices below.
  EXPECT_NE(password->data, old.password);
  std::vector<uint8_t> plain;
  ASSERT_EQ(UnprotectValue(fresh.device(), 1, password->data, &plain), 0u);
  EXPECT_EQ(plain, Bytes("secret password"));
  // The old device cannot open the new form, which shows that the value was protected anew and not
  // copied.
  EXPECT_NE(UnprotectValue(device(), 1, password->data, &plain), 0u);
  ASSERT_EQ(UnprotectValue(fresh.device(), 2, Find(services[0].props, 0x8125)->data, &plain), 0u);
  EXPECT_EQ(plain, Bytes("smtp token"));
  // The second secret does not open with the first one's number, so the two were not mixed up on
  // the way.
  EXPECT_NE(UnprotectValue(fresh.device(), 1, Find(services[0].props, 0x8125)->data, &plain), 0u);
  // A value that could not be opened was stored as it was and comes back as it was.
  EXPECT_EQ(Find(services[0].props, 0x8212)->data, Bytes("never protected"));
}

// The capture has to carry the protected bytes just as the old device stored them, since the fresh
// device could not make them with its own key. The last argument of RestoreBytes turns the renewed
// protection off.
TEST_F(DatabaseCaptureTest, WithoutReprotectionTheStoredProtectedFormsComeBack) {
  const MailStore old = MakeMailStore(device());
  const std::string capture = CaptureBytes(device(), kMail, u"pmailServices", true);
  TestDevice fresh;
  OidMap map(std::u16string(kMail), true);
  ASSERT_EQ(RestoreBytes(fresh.device(), capture, kMail, &map, false), 0u);
  const std::vector<Record> services = ReadDatabase(fresh.device(), kMail, u"pmailServices");
  ASSERT_EQ(services.size(), 1u);
  EXPECT_EQ(Find(services[0].props, 0x8141)->data, old.password);
  EXPECT_EQ(Find(services[0].props, 0x8125)->data, old.token);
}

// A restore onto a database of the same name has to keep its identifier and replace its contents,
// and the map must lead from the captured identifier to the existing one.
TEST_F(DatabaseCaptureTest, ADatabaseThatIsThereKeepsItsIdentityAndOnlyTheCapturedRecords) {
  MakeDatabase(device(), kMail, u"pmailMsgs", {{Str(1, u"first")}, {Str(1, u"second")}});
  const std::string capture = CaptureBytes(device(), kMail, u"pmailMsgs", true);
  const Oid old_db = DatabaseOid(device(), kMail, u"pmailMsgs");

  TestDevice other;
  Oid existing = 0;
  // The name differs only in case, so it must still be found. Three records are there and two are
  // captured: adding to them would leave five and overwriting in place three, so a count of two
  // proves the replacement.
  MakeDatabase(other.device(), kMail, u"PMAILMSGS", {{Str(1, u"a")}, {Str(1, u"b")}, {Str(1, u"c")}}, &existing);
  OidMap map(std::u16string(kMail), true);
  ASSERT_EQ(RestoreBytes(other.device(), capture, kMail, &map), 0u);
  EXPECT_EQ(DatabaseOid(other.device(), kMail, u"pmailMsgs"), existing);
  EXPECT_EQ(map.Find(old_db), existing);
  const std::vector<Record> records = ReadDatabase(other.device(), kMail, u"pmailMsgs");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].props, (std::vector<Property>{Str(1, u"first")}));
  EXPECT_EQ(records[1].props, (std::vector<Property>{Str(1, u"second")}));

  // Restored under another name, as a renamed message database is, it is made anew.
  ASSERT_EQ(RestoreBytes(other.device(), capture, kMail, &map, true, true, u"POP:renamed"), 0u);
  EXPECT_EQ(ReadDatabase(other.device(), kMail, u"POP:renamed").size(), 2u);
}

TEST_F(DatabaseCaptureTest, ACaptureOfTheSecondVariantHasNoVersionAndAlwaysProtectsAgain) {
  std::vector<uint8_t> plain = Bytes("old secret");
  // This variant carries the secret scrambled, not protected by a device key, so the restore has
  // to unscramble it before it can protect it.
  ScrambleValue(&plain);
  DatabaseCaptureBuilder b;
  // The declared variable bytes are 4 for "P" with its terminator plus the length of the scrambled
  // secret.
  b.Header(u"pmailServices", 1, true)
      .RecordHead(0x100, 2, static_cast<uint32_t>(2 * 2 + plain.size()))
      .Le32(platform::PropTag(0x8141, platform::kPropBlob)).Le32(1).Le32(static_cast<uint32_t>(plain.size()))
      .Bytes(std::string(plain.begin(), plain.end()))
      .Le32(platform::PropTag(0x8002, platform::kPropString)).Le32(2).Utf16(u"P");
  OidMap map(std::u16string(kMail), true);
  // The first false asks for no renewed protection, as in the test before the last; the checks
  // below expect it to have no effect on this variant.
  ASSERT_EQ(RestoreBytes(device(), b.bytes(), kMail, &map, false, false), 0u);
  const std::vector<Record> services = ReadDatabase(device(), kMail, u"pmailServices");
  ASSERT_EQ(services.size(), 1u);
  std::vector<uint8_t> opened;
  ASSERT_EQ(UnprotectValue(device(), 1, Find(services[0].props, 0x8141)->data, &opened), 0u);
  EXPECT_EQ(opened, Bytes("old secret"));
  EXPECT_EQ(Find(services[0].props, 0x8002)->text(), u"P");
  EXPECT_EQ(map.Find(0x100), services[0].oid);
}

// Each case builds a capture with one defect, restores it onto a device of its own and checks both
// the error and how many whole records remain in the database.
TEST_F(DatabaseCaptureTest, DamagedCapturesEndWithTheirErrorAndKeepWhatCameBefore) {
  // A complete record with one string: "a" and its terminator make the 4 declared bytes, while the
  // string's own length says 2.
  const auto one_record = [](DatabaseCaptureBuilder& b) {
    b.RecordHead(0x10, 1, 4).Le32(platform::PropTag(1, platform::kPropString)).Le32(2).Utf16(u"a");
  };
  // The last field counts the records written before the defect was met.
  struct Case {
    const char* what;
    std::string bytes;
    ErrorCode expected;
    size_t records_left;
  };
  std::vector<Case> cases;
  const auto add = [&](const char* what, ErrorCode expected, size_t left, auto&& build) {
    DatabaseCaptureBuilder b;
    build(b);
    cases.push_back({what, b.bytes(), expected, left});
  };
  // With no data at all the very first read must fail.
  add("nothing", err::kReadFault, 0, [](DatabaseCaptureBuilder&) {});
  // Two words and 100 bytes make 108, short of the 228 of a full header.
  add("header cut", err::kReadFault, 0, [](DatabaseCaptureBuilder& b) { b.Le32(2).Le32(1).Bytes(std::string(100, 'x')); });
  // Version 3 is one above the 2 that a capture writes.
  add("newer version", err::kNeedsNewerVersion, 0, [](DatabaseCaptureBuilder& b) { b.Header(u"d", 0, false, 3); });
  // The header counts three records and one follows. An end exactly between two records is
  // accepted, so the count does not bind.
  add("ends before its records", err::kOk, 1, [&](DatabaseCaptureBuilder& b) { one_record(b.Header(u"d", 3)); });
  // Two stray bytes are half of a record's identifier, which tells a cut capture from one that
  // ends between records.
  add("record identifier cut", err::kReadFault, 1,
      [&](DatabaseCaptureBuilder& b) { one_record(b.Header(u"d", 3)); b.Le16(7); });
  // The second record announces three properties and holds one. It must not be written in part, so
  // only the first record remains.
  add("fewer properties than counted", err::kReadFault, 1, [&](DatabaseCaptureBuilder& b) {
    one_record(b.Header(u"d", 2));
    b.RecordHead(0x11, 3, 4).Le32(platform::PropTag(1, platform::kPropString)).Le32(2).Utf16(u"b");
  });
  // The type 0x99 is not known, so the reader cannot tell how the data that follow are laid out.
  add("unknown type", err::kReadFault, 0, [](DatabaseCaptureBuilder& b) {
    b.Header(u"d", 1).RecordHead(0x10, 1, 0).Le32(platform::PropTag(1, 0x99)).Le32(0);
  });
  // All 40 bytes of the string are present, so only the comparison with the 4 bytes declared by
  // the record can refuse it.
  add("string longer than the record declares", err::kReadFault, 0, [](DatabaseCaptureBuilder& b) {
    b.Header(u"d", 1).RecordHead(0x10, 1, 4).Le32(platform::PropTag(1, platform::kPropString)).Le32(40)
        .Utf16(std::u16string(20, u'x'));
  });
  // The same rule for a blob, missed by one byte: 3 against the declared 2.
  add("blob longer than the record declares", err::kReadFault, 0, [](DatabaseCaptureBuilder& b) {
    b.Header(u"d", 1).RecordHead(0x10, 1, 2).Le32(platform::PropTag(1, platform::kPropBlob)).Le32(0).Le32(3)
        .Bytes("abc");
  });
  // The blob's 0x7FFFFFFF lies within the declared 0xFFFFFFFF, so comparing the two does not catch
  // it.
  add("variable bytes beyond the limit", err::kReadFault, 0, [](DatabaseCaptureBuilder& b) {
    b.Header(u"d", 1).RecordHead(0x10, 1, 0xFFFFFFFF).Le32(platform::PropTag(1, platform::kPropBlob)).Le32(0)
        .Le32(0x7FFFFFFF);
  });
  // Record and blob agree on 52,428,800 bytes, but only five follow; the error has to come from
  // the end of the data.
  add("a long blob the data does not hold", err::kReadFault, 0, [](DatabaseCaptureBuilder& b) {
    b.Header(u"d", 1).RecordHead(0x10, 1, 50u << 20).Le32(platform::PropTag(1, platform::kPropBlob)).Le32(0)
        .Le32(50u << 20).Bytes("short");
  });
  // A 32-bit number has 4 bytes. All 8 stated bytes are there, so it is the length that is refused
  // and not a short read.
  add("number of the wrong size", err::kReadFault, 0, [](DatabaseCaptureBuilder& b) {
    b.Header(u"d", 1).RecordHead(0x10, 1, 0).Le32(platform::PropTag(1, platform::kPropInt32)).Le32(8)
        .Bytes(std::string(8, '\0'));
  });
  // The sound captures in these tests use 0 and 1 in this word; 7 must be refused rather than
  // passed through as plain data.
  add("unknown protection kind", err::kReadFault, 0, [](DatabaseCaptureBuilder& b) {
    b.Header(u"d", 1).RecordHead(0x10, 1, 1).Le32(platform::PropTag(0x8141, platform::kPropBlob)).Le32(7).Le32(1)
        .Bytes("z");
  });
  // Three bytes cannot be a whole number of UTF-16 units.
  add("odd string length", err::kReadFault, 0, [](DatabaseCaptureBuilder& b) {
    b.Header(u"d", 1).RecordHead(0x10, 1, 6).Le32(platform::PropTag(1, platform::kPropString)).Le32(3).Bytes("abc");
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new device for each case keeps records of an earlier case out of the count.
    TestDevice target;
    OidMap map(u"\\v.vol", false);
    EXPECT_EQ(RestoreBytes(target.device(), c.bytes, u"\\v.vol", &map), c.expected);
    EXPECT_EQ(ReadDatabase(target.device(), u"\\v.vol", u"d").size(), c.records_left);
  }
}

// One capture is compared with the unchanged database, then altered copies of it, and at last the
// changed database. Only differences in identifiers may pass as equal.
TEST_F(DatabaseCaptureTest, ComparingPassesTheIdentifiersOverAndFindsEveryOtherChange) {
  MakeMailStore(device());
  const std::u16string_view name = u"pmailFolders";
  const std::string capture = CaptureBytes(device(), kMail, name, true);
  platform::MountedVolume volume(device().objects());
  ASSERT_EQ(volume.Open(kMail, false), 0u);
  DatabaseAddress where{kMail, {}, DatabaseOid(device(), kMail, name)};
  // The four 32-bit words of the volume's identifier fill the address in little-endian order, 16
  // bytes in all.
  for (size_t i = 0; i < 4; ++i) PutLe32(where.volume_id.data() + 4 * i, volume.id().words[i]);
  // Each call reads the stored bytes from their start. The comparison itself must succeed every
  // time; `equal` begins as true, so a false has to come from the comparison.
  const auto compare = [&](const std::string& stored) {
    MemoryStream in(stored);
    ByteStreamCaptureReader reader(&in);
    bool equal = true;
    EXPECT_EQ(CompareDatabase(device(), &reader, where, true, &equal), 0u);
    return equal;
  };
  EXPECT_TRUE(compare(capture));
  std::string other_oids = capture;
  // Offset 5 lies in the database's identifier at 4 to 7, and 229 in the first record's at 228 to
  // 231. An exclusive or with a non-zero value is sure to change the byte.
  other_oids[5] ^= 0x55;    // the database's identifier
  other_oids[229] ^= 0x55;  // the first record's
  EXPECT_TRUE(compare(other_oids));
  std::string changed = capture;
  // The last byte belongs to the last record's properties, which are not passed over, so a single
  // changed bit has to count.
  changed[capture.size() - 1] ^= 1;
  EXPECT_FALSE(compare(changed));
  // One byte too many or too few is a difference too, even though the bytes in common agree.
  EXPECT_FALSE(compare(capture + "x"));
  EXPECT_FALSE(compare(capture.substr(0, capture.size() - 1)));
  // Another database in the same volume must not affect the result for this one.
  MakeDatabase(device(), kMail, u"unrelated", {{Str(1, u"x")}});
  EXPECT_TRUE(compare(capture));
  std::unique_ptr<platform::OpenDatabase> db;
  ASSERT_EQ(device().objects().Open(volume.id(), where.oid, u"", nullptr, true, &db), 0u);
  Oid record = 0;
  // The identifier 0 adds a record instead of rewriting one, so the live side now holds more than
  // the capture.
  ASSERT_EQ(db->WriteRecord(0, {Str(1, u"new")}, &record), 0u);
  EXPECT_FALSE(compare(capture));
}

// A name matches a row when it begins with the prefix and ends with the suffix, without regard to
// case. "POP::DelItems" shows that nothing needs to stand between them, and "POP:1:Other" that the
// prefix is not enough when the row has a suffix.
TEST(DatabaseNamesTest, TheReferenceTableMatchesByPrefixAndSuffix) {
  struct Case {
    std::u16string_view name;
    std::u16string_view prefix;  // of the row matched; empty: none
    std::u16string_view suffix;
  } cases[] = {
      {u"fldr0000002a", u"fldr", u""},        {u"POP:0123:DelItems", u"POP:", u":DelItems"},
      {u"pop:1:agedmsgs", u"POP:", u":AgedMsgs"}, {u"POP::DelItems", u"POP:", u":DelItems"},
      {u"POP:1:Other", u"", u""},             {u"PMAILFOLDERS", u"pmailFolders", u""},
      {u"pmailMsgClasses", u"pmailMsgClasses", u""}, {u"pmailMsgs", u"pmailMsgs", u""},
      {u"Appointments Database", u"Appointments Database", u""}, {u"Contacts Database", u"", u""},
      {u"DB_notify_queue", u"DB_notify_queue", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    const OidReferenceRow* row = MatchOidReferenceRow(c.name);
    // An empty prefix in a case means that no row may be found.
    if (c.prefix.empty()) {
      EXPECT_EQ(row, nullptr);
    } else {
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->prefix, c.prefix);
      EXPECT_EQ(row->suffix, c.suffix);
    }
  }
  // The suffix alone is no match: the name must be longer.
  EXPECT_EQ(MatchOidReferenceRow(u"POP:"), nullptr);
}

TEST(DatabaseNamesTest, ScrambledValuesUnscrambleAndDependOnTheirLength) {
  for (std::string_view text : {"", "a", "password", "a much longer secret value of the mail account"}) {
    std::vector<uint8_t> bytes = Bytes(text);
    ScrambleValue(&bytes);
    // An empty value has nothing to scramble, so only the round trip is checked for it.
    if (!text.empty()) {
      EXPECT_NE(bytes, Bytes(text));
    }
    UnscrambleValue(&bytes);
    EXPECT_EQ(bytes, Bytes(text));
  }
  std::vector<uint8_t> a = Bytes("ab"), b = Bytes("abc");
  ScrambleValue(&a);
  ScrambleValue(&b);
  // Both texts begin with the same letter, so a scramble that looked at nothing but each byte and
  // its position would give equal first bytes.
  EXPECT_NE(a[0], b[0]);
}

TEST(DatabaseNamesTest, OidMapsStaySortedAndAreFoundByVolume) {
  OidMapList maps;
  OidMap* notify = maps.FindOrAdd(u"\\mxip_notify.vol", false);
  OidMap* mail = maps.FindOrAdd(u"\\cemail.vol", true);
  // The request differs in case and in its flag and still gets the existing map, so the flag does
  // not make a second one.
  EXPECT_EQ(maps.FindOrAdd(u"\\CEMAIL.VOL", false), mail);
  EXPECT_EQ(maps.MessageMap(), mail);
  EXPECT_EQ(maps.Find(u"\\other.vol"), nullptr);
  // Added out of order, so the lookups below work only if the map sorts its pairs or searches them
  // all.
  for (uint32_t from : {50u, 10u, 30u, 20u, 40u}) ASSERT_EQ(notify->Add(from, from + 1000), 0u);
  // Adding 30 again replaces its target 1030 with 7, and the size stays at 5.
  ASSERT_EQ(notify->Add(30, 7), 0u);
  EXPECT_EQ(notify->size(), 5u);
  EXPECT_EQ(notify->Find(30), 7u);
  EXPECT_EQ(notify->Find(50), 1050u);
  EXPECT_EQ(notify->Find(10), 1010u);
  // 35 lies between 30 and 40; the search must report 0 and not a neighbour's target.
  EXPECT_EQ(notify->Find(35), 0u);
}

}  // namespace
}  // namespace talvo::testing
