// Restores run as the program runs them: the sample device backed up and restored onto a
// fresh device, partial restores, files in use, the exact copy, damaged sets, names that
// point outside the device, cancelling.
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <map>
#include <filesystem>
#include <set>

#include "archive/zip_archive.h"
#include "base/byte_order.h"
#include "base/text.h"
#include "core/card_list.h"
#include "core/trace_log.h"
#include "core/device_paths.h"
#include "engine/backup_operation.h"
#include "engine/move_file_aside.h"
#include "platform/device.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/folder_tree.h"
#include "project/project_file.h"
#include "project/set_checksum.h"
#include "project/selection.h"
#include "project/set_archives.h"
#include "restore/tests/restore_test_support.h"
#include "sample/sample_device.h"
#include "platform/objstore/mounted_volume.h"
#include "platform/objstore/object_store.h"
#include "sysdata/oid_reference_table.h"
#include "sysdata/protected_values.h"
#include "tests/support/held_file.h"
#include "tests/support/run_tool.h"
#include "tests/support/scripted_prompter.h"

namespace talvo::testing {
namespace {

using platform::RegRoot;

// FileTime counts 100-nanosecond units, so 20,000,000 of them make two seconds. The full restore
// test rounds the source time down by it: a last write of 50,000,000 is expected back as
// 40,000,000.
constexpr FileTime kTwoSeconds = 20000000;

// The keys a restore leaves as the device has them: never captured, or never written.
const std::vector<std::u16string> kMachineKeysNotRestored = {u"\\System\\State", u"\\Drivers\\Active",
                                                             u"\\Drivers\\BuiltIn", u"\\Software\\Talvo\\Backup\\Today"};
const std::vector<std::u16string> kUserKeysNotRestored = {u"\\System\\State", u"\\Performance"};

// What the last backup stored (copies: the next operation frees the backup's items).
std::vector<BackupItem> StoredItems(OperationDriver& driver) {
  std::vector<BackupItem> out;
  // Items with another status did not reach the set. Counting them would make the tests expect
  // files and databases that no restore can bring back.
  for (const auto& item : driver.operation_as<BackupOperation>()->items) {
    if (item->status == err::kItemDone) out.push_back(*item);
  }
  return out;
}

// Tells which items are compared as whole files. The kKindPim category is included, so such an
// item is looked up by path and compared byte for byte like an ordinary file.
bool IsFileItem(const BackupItem& item) {
  const uint32_t category = KindCategory(item.kind);
  return category == kKindFile || category == kKindPim;
}

// The sample device: every kind of file the program meets, the four registry roots and
// a card, backed up as a user would and brought back onto a device that has nothing.
class SampleRestoreTest : public RestoreTest, public ::testing::WithParamInterface<int> {
 protected:
  // The parameter picks the encryption of the sample project: 0 plain, 1 traditional, 2 AES.
  // DeviceTest::SetUp is called directly, and the project must be in place before the backup runs.
  void SetUp() override {
    DeviceTest::SetUp();
    UseSampleProject(GetParam());
    ASSERT_EQ(RunBackup(false), err::kOk);
    set_ = NewestSet();
    // Has to be taken before a test starts its restore, because the restore is run by the same
    // driver and the backup operation is then gone.
    stored_ = StoredItems(*driver_);
  }

  // Has to agree with the project set up for the same parameter: the plain set gets an empty
  // password, both encrypted ones the same phrase.
  std::u16string Password() const { return GetParam() > 0 ? u"pass word" : u""; }

  // The set made by the backup in SetUp. The tests restore it onto a second device, while dev_
  // stays as the source to compare with.
  std::u16string set_;
  std::vector<BackupItem> stored_;
};

// The object store's volumes of the sample and their databases, record by record.
const std::vector<std::u16string> kSampleVolumes = {u"\\Documents and Settings\\default.vol", u"\\mxip_notify.vol",
                                                    u"\\mxip_system.vol", u"\\mxip_swmgmt.vol", u"\\pim.vol",
                                                    u"\\cemail.vol"};

// The identifier is kept apart from the properties because it is expected to change in a restore,
// while the properties must stay the same apart from references.
struct StoredRecord {
  platform::Oid oid = 0;
  std::vector<platform::Property> props;
};
using VolumeContent = std::map<std::u16string, std::vector<StoredRecord>>;  // database name -> records

// Mounts the volume, walks its databases and reads each one's records in the order they come after
// seeking to index 0. That order matters: the caller pairs records of two devices by position.
// *dbs receives the name of each database under its identifier. A volume without databases gives
// an empty map.
VolumeContent ReadVolume(platform::Device& device, std::u16string_view path, std::map<uint32_t, std::u16string>* dbs) {
  VolumeContent out;
  platform::ObjectStore& store = device.objects();
  platform::MountedVolume volume(store);
  EXPECT_EQ(volume.Open(path, false), 0u) << ToUtf8(path);
  std::unique_ptr<platform::DatabaseFind> find;
  if (store.FindFirstDatabase(volume.id(), 0, &find) != 0) return out;
  platform::Oid oid = 0;
  while (find->Next(&oid) == 0) {
    platform::DatabaseInfo info;
    EXPECT_EQ(store.GetDatabaseInfo(volume.id(), oid, &info), 0u);
    (*dbs)[oid] = info.name;
    std::unique_ptr<platform::OpenDatabase> db;
    EXPECT_EQ(store.Open(volume.id(), oid, u"", nullptr, true, &db), 0u);
    // The map entry is created before the seek, so a database without records still appears, with
    // an empty list. A restore that dropped an empty database would therefore show up in the
    // caller's count of databases.
    std::vector<StoredRecord>& records = out[info.name];
    platform::Oid first = 0;
    // A seek that fails is taken as a database with nothing to read, and the walk goes on with the
    // next one.
    if (db->SeekIndex(0, &first) != 0) continue;
    StoredRecord r;
    while (db->ReadRecord(&r.props, &r.oid) == 0) records.push_back(r);
  }
  return out;
}

// Compares the object store of two devices record by record. Records correspond by their
// place in their database; a 32-bit or blob value that names a record of the source must
// name the corresponding record on the target; protected values must open to the same
// plain value on each device. *maps gets the correspondence of the identifiers, per volume.
using OidCorrespondence = std::map<std::u16string, std::map<uint32_t, uint32_t>>;
// Works in two passes per volume. The first pairs old and new identifiers of databases (by name)
// and records (by position); the second compares the properties, translating references through
// those pairs. The passes can't be merged, since a record may refer to one in a database that
// comes later in the map.
void ExpectSameObjectStore(platform::Device& source, platform::Device& target, OidCorrespondence* maps) {
  for (const std::u16string& volume : kSampleVolumes) {
    SCOPED_TRACE(ToUtf8(volume));
    std::map<uint32_t, std::u16string> source_dbs, target_dbs;
    const VolumeContent before = ReadVolume(source, volume, &source_dbs);
    const VolumeContent after = ReadVolume(target, volume, &target_dbs);
    EXPECT_FALSE(before.empty());
    std::map<uint32_t, uint32_t>& map = (*maps)[volume];
    // Databases have identifiers of their own which a property may also hold, so they go into the
    // same map as the records.
    for (const auto& [oid, name] : source_dbs) {
      for (const auto& [new_oid, new_name] : target_dbs) {
        if (new_name == name) map[oid] = new_oid;
      }
    }
    // The counts are asserted, not just expected, because the code below indexes the target's
    // databases and records by the source's names and positions.
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, records] : before) {
      ASSERT_TRUE(after.count(name)) << ToUtf8(name);
      ASSERT_EQ(after.at(name).size(), records.size()) << ToUtf8(name);
      for (size_t i = 0; i < records.size(); ++i) map[records[i].oid] = after.at(name)[i].oid;
    }
    for (const auto& [name, records] : before) {
      for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(ToUtf8(name) + " record " + std::to_string(i));
        const std::vector<platform::Property>& was = records[i].props;
        const std::vector<platform::Property>& now = after.at(name)[i].props;
        ASSERT_EQ(now.size(), was.size());
        for (size_t k = 0; k < was.size(); ++k) {
          EXPECT_EQ(now[k].tag, was[k].tag);
          std::vector<uint8_t> expected = was[k].data;
          // Looked up by property identifier, and just for blobs of this one volume; 0 means the
          // value is stored unprotected and is compared directly further down.
          const uint16_t protection = volume == u"\\cemail.vol" && was[k].type() == platform::kPropBlob
                                          ? ProtectionKindOf(was[k].id())
                                          : 0;
          if (protection != 0) {
            std::vector<uint8_t> plain_was, plain_now;
            // Each value is opened on the device it was read from, since the two protected forms
            // differ even when the content is the same. The plain values are what must match.
            ASSERT_EQ(UnprotectValue(source, protection, was[k].data, &plain_was), 0u);
            ASSERT_EQ(UnprotectValue(target, protection, now[k].data, &plain_now), 0u);
            EXPECT_EQ(plain_now, plain_was);
            EXPECT_NE(now[k].data, was[k].data);  // protected again with the new device's key
            continue;
          }
          // The expected bytes start as the source's and have their references replaced, so that
          // afterwards one plain comparison covers both the references and the data around them.
          if (was[k].type() == platform::kPropUint32 || was[k].type() == platform::kPropBlob) {
            // Steps through whole 32-bit words and leaves a shorter tail untouched. For a blob of
            // 10 bytes the words at 0 and 4 are examined and the last two bytes are compared as
            // they were.
            for (size_t at = 0; at + 4 <= expected.size(); at += 4) {
              const auto it = map.find(GetLe32(&expected[at]));
              // A word is replaced when it equals a known identifier and the database's name
              // matches a row of the reference table. Without the second condition an ordinary
              // number that happens to equal an identifier would be translated, and a correct
              // restore would fail here.
              if (it != map.end() && MatchOidReferenceRow(name) != nullptr) PutLe32(&expected[at], it->second);
            }
          }
          EXPECT_EQ(now[k].data, expected) << "property 0x" << std::hex << was[k].id();
        }
      }
    }
  }
}

// Checks the restored device in layers: files byte by byte, then that nothing extra appeared, then
// the object store, the message files and the registry. The object store comes before the last two
// because its comparison yields the identifier maps they need.
TEST_P(SampleRestoreTest, AFullRestoreOntoAFreshDeviceGivesTheSameFilesRegistryDatabasesAndMessages) {
  platform::Device& fresh = MakeFreshDeviceWithSet(set_);
  ASSERT_EQ(RunRestore(set_, {}, false, nullptr, {}, nullptr, Password()), err::kOk);
  const RestoreOperation* op = Restored();
  EXPECT_TRUE(op->full);
  EXPECT_EQ(op->FailedCount(), 0u);
  EXPECT_TRUE(op->problems.empty());
  // Every item the backup stored has to be picked up again from the set, whatever its kind, so the
  // two counts must agree.
  EXPECT_EQ(op->restore_list.size(), stored_.size());

  // The project folder holds the backup sets themselves. It is there on both devices without
  // having been restored, so it is left out of both walks.
  const std::vector<std::u16string> skip = {std::u16string(kProjectFolder)};
  const auto before = WalkDevice(dev_->device(), u"\\", skip);
  const auto after = WalkDevice(fresh, u"\\", skip);
  std::set<std::u16string> expected;
  size_t files = 0, databases = 0;
  for (const BackupItem& item : stored_) {
    // The condition adds 0 or 1. The database categories are tested as bits of a mask, the message
    // database kind by equality.
    databases += (KindCategory(item.kind) & kCategoryDatabases) != 0 || KindCategory(item.kind) == kKindMessageDatabase;
    if (!IsFileItem(item)) continue;
    ++files;
    // Lower case, because the later lookup must match paths without regard to case, while a
    // std::set compares them exactly.
    expected.insert(ToLower(item.path));
    SCOPED_TRACE(ToUtf8(item.path));
    const auto source = before.find(item.path);
    const auto restored = after.find(item.path);
    ASSERT_NE(source, before.end());
    ASSERT_NE(restored, after.end());
    EXPECT_TRUE(restored->second.bytes == source->second.bytes);
    // The archive keeps times in two-second steps.
    EXPECT_EQ(restored->second.last_write, source->second.last_write - source->second.last_write % kTwoSeconds);
    // Compares the attribute bits selected by 0x27 (bits 0, 1, 2 and 5); a difference in another
    // bit does not fail the test.
    EXPECT_EQ(restored->second.attributes & 0x27, source->second.attributes & 0x27);
  }
  // The lower bounds keep the loop above from passing on a backup that stored little or nothing.
  EXPECT_GT(files, 40u);
  EXPECT_GE(databases, 13u);
  EXPECT_TRUE(after.count(u"\\Storage Card\\Documents\\Packing List.txt"));
  // Beside the files only the object store's volumes and the message store are there.
  for (const auto& [path, file] : after) {
    const bool store_volume = std::any_of(kSampleVolumes.begin(), kSampleVolumes.end(),
                                          [&](const std::u16string& v) { return EqualsNoCase(v, path); });
    // \pim.vol is the one volume that is not passed over: it is expected among the restored files.
    // The others are compared by record below, as their bytes carry new identifiers.
    if ((store_volume && !EqualsNoCase(path, u"\\pim.vol")) || StartsWithNoCase(path, u"\\Windows\\Messaging\\")) {
      continue;
    }
    EXPECT_EQ(expected.count(ToLower(path)), 1u) << ToUtf8(path);
  }

  // Contacts, appointments and tasks, the system databases and the mail store, record by
  // record; the identifiers are new, and the references follow them.
  OidCorrespondence maps;
  ExpectSameObjectStore(dev_->device(), fresh, &maps);
  const std::map<uint32_t, uint32_t>& mail = maps[u"\\cemail.vol"];
  const std::map<uint32_t, uint32_t>& notify = maps[u"\\mxip_notify.vol"];
  ASSERT_FALSE(mail.empty());
  // If an identifier stayed the same, a reference that was never translated would look correct.
  // That all of them changed gives the reference checks their force.
  for (const auto& [from, to] : mail) EXPECT_NE(from, to);

  // Message files are named after the new identifiers of their messages, and their content
  // is what it was.
  size_t renamed = 0;
  // For each message file of the source, works out the name it must have on the target and looks
  // for it in the same folder. Files with neither extension must keep their name.
  for (const auto& [path, file] : before) {
    if (!StartsWithNoCase(path, u"\\Windows\\Messaging\\")) continue;
    const size_t cut = path.rfind(u'\\');
    const std::u16string name = path.substr(cut + 1);
    std::u16string now = name;
    if (EndsWithNoCase(name, u".mpb")) {
      // The first 16 characters are a 64-bit hexadecimal number. Its upper half holds the message
      // identifier rotated by a byte; the lower half is carried over unchanged.
      const uint64_t number = std::stoull(ToUtf8(name.substr(0, 16)), nullptr, 16);
      // Rotating right by 24 undoes the rotation right by 8 used in the name. An upper half of
      // 12345678 gives the identifier 34567812, and rotating that right by 8 gives 12345678 again.
      const uint32_t message = std::rotr(static_cast<uint32_t>(number >> 32), 24);
      ASSERT_TRUE(mail.count(message)) << ToUtf8(name);
      // Room for 16 digits and the terminating zero.
      char text[17];
      std::snprintf(text, sizeof text, "%08x%08x", std::rotr(mail.at(message), 8), static_cast<uint32_t>(number));
      now = FromUtf8(text) + u".mpb";
    } else if (EndsWithNoCase(name, u".att")) {
      // These names hold two identifiers without rotation: eight digits for the message, a
      // separator at position 8, and eight digits for the attachment from position 9. Both have to
      // be translated.
      const uint32_t message = static_cast<uint32_t>(std::stoul(ToUtf8(name.substr(0, 8)), nullptr, 16));
      const uint32_t attachment = static_cast<uint32_t>(std::stoul(ToUtf8(name.substr(9, 8)), nullptr, 16));
      char text[18];
      std::snprintf(text, sizeof text, "%08x_%08x", mail.at(message), mail.at(attachment));
      now = FromUtf8(text) + u".att";
    }
    // Counts the names that really changed. The exact total below shows that both renaming
    // branches together did some work and that the loop did not merely compare equal names.
    renamed += now != name;
    const auto restored = after.find(path.substr(0, cut + 1) + now);
    ASSERT_NE(restored, after.end()) << ToUtf8(path);
    EXPECT_EQ(restored->second.bytes, file.bytes);
  }
  EXPECT_EQ(renamed, 4u);

  // The registry is back; the alarm and the world-clock cities name the new notification
  // records; the crypto user keys were removed before the messages came back.
  const std::vector<std::u16string> oid_keys = {u"\\Software\\Microsoft\\Clock", u"\\Software\\MobiMate"};
  // Values under the two extra keys hold notification identifiers and so differ rightly between
  // the devices. They are left out of the whole-tree comparison and checked one by one below.
  std::vector<std::u16string> machine_skip = kMachineKeysNotRestored;
  machine_skip.insert(machine_skip.end(), oid_keys.begin(), oid_keys.end());
  const auto machine = DumpRegistry(dev_->device(), RegRoot::kLocalMachine, machine_skip);
  EXPECT_GT(machine.size(), 30u);
  EXPECT_EQ(DumpRegistry(fresh, RegRoot::kLocalMachine, machine_skip), machine);
  platform::RegValue was, now;
  ASSERT_EQ(dev_->device().registry().GetValue(RegRoot::kLocalMachine, u"Software\\Microsoft\\Clock\\0",
                                               u"AlarmHandle", &was), 0u);
  ASSERT_EQ(fresh.registry().GetValue(RegRoot::kLocalMachine, u"Software\\Microsoft\\Clock\\0", u"AlarmHandle", &now),
            0u);
  ASSERT_EQ(now.data.size(), was.data.size());
  // Makes sure the identifier is known before at() is used on it, which would throw for a missing
  // key.
  ASSERT_TRUE(notify.count(GetLe32(&was.data[16])));
  // The alarm's value holds the record identifier as a little-endian 32-bit number at byte 16. It
  // must name the new record, while the 16 bytes before it stay as they were.
  EXPECT_EQ(GetLe32(&now.data[16]), notify.at(GetLe32(&was.data[16])));
  EXPECT_EQ(std::vector<uint8_t>(now.data.begin(), now.data.begin() + 16),
            std::vector<uint8_t>(was.data.begin(), was.data.begin() + 16));
  for (const char16_t* city : {u"City1", u"City2"}) {
    const std::u16string key = u"Software\\MobiMate\\WorldMatePro\\Clocks\\City";
    ASSERT_EQ(dev_->device().registry().GetValue(RegRoot::kLocalMachine, key, city, &was), 0u);
    ASSERT_EQ(fresh.registry().GetValue(RegRoot::kLocalMachine, key, city, &now), 0u);
    // Here the identifier stands at the very start of the value, so no offset is needed.
    EXPECT_EQ(GetLe32(now.data.data()), notify.at(GetLe32(was.data.data())));
  }
  std::vector<std::u16string> user_skip = kUserKeysNotRestored;
  // The user keys exist on the source but are expected to be missing on the target, so the
  // comparison leaves them out; the lookup below checks their absence.
  user_skip.push_back(u"\\Comm\\Security\\Crypto\\UserKeys");
  EXPECT_EQ(DumpRegistry(fresh, RegRoot::kCurrentUser, user_skip),
            DumpRegistry(dev_->device(), RegRoot::kCurrentUser, user_skip));
  platform::RegValue key;
  EXPECT_EQ(fresh.registry().GetValue(RegRoot::kCurrentUser, u"Comm\\Security\\Crypto\\UserKeys\\SymbolSecurity",
                                      u"EPvK", &key),
            err::kFileNotFound);
  EXPECT_EQ(DumpRegistry(fresh, RegRoot::kClassesRoot), DumpRegistry(dev_->device(), RegRoot::kClassesRoot));
  EXPECT_EQ(DumpRegistry(fresh, RegRoot::kUsers), DumpRegistry(dev_->device(), RegRoot::kUsers));
}

TEST_P(SampleRestoreTest, APartialRestoreOfOneFolderRestoresExactlyThatFolder) {
  platform::Device& fresh = MakeFreshDeviceWithSet(set_);
  const auto registry_before = DumpRegistry(fresh, RegRoot::kLocalMachine);
  // The folder is given in lower case although the stored paths are not, so the test also covers
  // picking items without regard to case.
  ASSERT_EQ(RunRestore(set_, {u"\\my documents\\personal"}, false, nullptr, {}, nullptr, Password()), err::kOk);
  EXPECT_FALSE(Restored()->full);
  EXPECT_EQ(Restored()->FailedCount(), 0u);

  std::set<std::u16string> expected;
  for (const BackupItem& item : stored_) {
    // The closing backslash limits the match to what lies inside the folder; a neighbour such as
    // "\My Documents\Personal2" would otherwise count as well.
    if (IsFileItem(item) && StartsWithNoCase(item.path, u"\\My Documents\\Personal\\")) expected.insert(item.path);
  }
  std::set<std::u16string> got;
  for (const auto& [path, file] : WalkDevice(fresh, u"\\", {std::u16string(kProjectFolder)})) got.insert(path);
  // The fresh device has no other files outside the project folder, so equality shows both that
  // the folder came back whole and that nothing else was written.
  EXPECT_EQ(got, expected);
  EXPECT_GE(expected.size(), 3u);
  EXPECT_EQ(ReadDeviceFile(fresh, sample::kReadOnlyPath), ReadDeviceFile(dev_->device(), sample::kReadOnlyPath));
  // A partial restore of files must leave the registry alone, so the dump taken before it has to
  // match.
  EXPECT_EQ(DumpRegistry(fresh, RegRoot::kLocalMachine), registry_before);
}

// Runs both sample tests once per kind of encryption. The names follow the parameter values that
// SetUp and Password rely on.
INSTANTIATE_TEST_SUITE_P(Encryption, SampleRestoreTest, ::testing::Values(0, 1, 2), [](const auto& param_info) {
  return std::string(param_info.param == 0 ? "Plain" : param_info.param == 1 ? "Traditional" : "Aes");
});

TEST_F(RestoreTest, AFileInUseIsReplacedThroughTheDeletionFolderAndAsksForAReset) {
  Write(u"\\Data\\plugin.dll", "backed up");
  Write(u"\\Data\\notes.txt", "notes");
  ASSERT_EQ(RunBackup(false), err::kOk);
  // Written after the backup, so that the old content can be told from the restored one, and
  // before the handle below is opened, which shares the file with nobody.
  Write(u"\\Data\\plugin.dll", "changed since");
  HeldFile peer(dev_->root(), "\\Data\\plugin.dll", platform::kGenericRead | platform::kGenericWrite,
                platform::kShareNone);
  ASSERT_TRUE(peer.held());

  ASSERT_EQ(RunRestore(NewestSet()), err::kOk);
  EXPECT_EQ(StatusOf(u"\\Data\\plugin.dll"), err::kItemDone);
  EXPECT_EQ(StatusOf(u"\\Data\\notes.txt"), err::kItemDone);
  EXPECT_TRUE(Restored()->reset_needed);
  // Read while the other program still has its file open: the restored content must be at the path
  // at once, not just after the reset.
  EXPECT_EQ(dev_->ReadFile(u"\\Data\\plugin.dll"), "backed up");
  // The file moved aside is still the one held without sharing, so the handle must be released
  // before the walk can read its content.
  peer.Release();
  const auto aside = WalkDevice(dev_->device(), DeletionFolder());
  // Exactly one file: notes.txt was not in use and must be replaced without going through the
  // deletion folder.
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(aside.begin()->second.bytes, "changed since");
  EXPECT_TRUE(StartsWithNoCase(aside.begin()->first, u"\\Windows\\FilesToBeDeleted\\REXP"));
}

TEST_F(RestoreTest, ExactCopyDeletesWhatOnlyTheDeviceHoldsAndKeepsTheKeepListRomAndCards) {
  MakeProject(kProjectFolder, {});  // the whole device, so that an exact copy is allowed
  Write(u"\\Data\\kept.txt", "in the set");
  Write(u"\\Windows\\coredll.dll", "rom");
  ASSERT_EQ(dev_->device().files().SetInRom(u"\\Windows\\coredll.dll", true), err::kOk);
  for (std::u16string_view kept : {u"\\pim.vol", u"\\cemail.vol", u"\\Documents and Settings\\system.hv",
                                   u"\\Documents and Settings\\default.vol", u"\\mxip_notify.vol",
                                   u"\\TalvoBackup.log"}) {
    Write(kept, "system");
  }
  dev_->AddCard(u"Card");
  RefreshCardList();
  Write(u"\\Card\\photo.jpg", "on the card");
  ASSERT_EQ(RunBackup(false), err::kOk);
  const std::u16string set = NewestSet();
  ASSERT_TRUE(ExactCopyAllowed(set));

  // These four are created after the backup, so the set does not know them. The first three are
  // what the exact copy must delete; the fourth lies on a card and must stay.
  Write(u"\\Data\\only here.txt", "device only");
  Write(u"\\Extra\\Deeper\\gone.txt", "device only");
  Write(u"\\Application Data\\Volatile\\scratch.tmp", "device only");
  Write(u"\\Card\\new on card.jpg", "card only");
  ASSERT_EQ(RunRestore(set, {}, true), err::kOk);

  // \Extra is listed as well, because a folder left empty by the deletion has to go too.
  // \Application Data\Volatile is the contrast: its file goes, but the folder itself is among
  // those kept below.
  for (std::u16string_view gone : {u"\\Data\\only here.txt", u"\\Extra\\Deeper\\gone.txt", u"\\Extra",
                                   u"\\Application Data\\Volatile\\scratch.tmp"}) {
    EXPECT_FALSE(dev_->Exists(gone)) << ToUtf8(gone);
  }
  for (std::u16string_view kept :
       {u"\\Data\\kept.txt", u"\\Windows\\coredll.dll", u"\\pim.vol", u"\\cemail.vol",
        u"\\Documents and Settings\\system.hv", u"\\Documents and Settings\\default.vol", u"\\mxip_notify.vol",
        u"\\TalvoBackup.log", u"\\Application Data\\Volatile", u"\\Card\\photo.jpg", u"\\Card\\new on card.jpg"}) {
    EXPECT_TRUE(dev_->Exists(kept)) << ToUtf8(kept);
  }
  // The set is on the device being cleaned and is not among its own items, so the deletion must
  // spare it explicitly.
  EXPECT_TRUE(dev_->Exists(JoinPath(set, kSetChecksumFileName)));
}

TEST_F(RestoreTest, TheSetSurvivesAnExactCopyWhereverItLies) {
  ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Backups"), err::kOk);
  // The project lies in a folder of the test's own choosing, so a rule that spared just the usual
  // project folder would lose the set being restored.
  MakeProject(u"\\Backups\\Mine\\", {});
  Write(u"\\Data\\a.txt", "a");
  ASSERT_EQ(RunBackup(false), err::kOk);
  const std::u16string set = NewestSet();
  ASSERT_EQ(RunRestore(set, {}, true), err::kOk);
  EXPECT_TRUE(dev_->Exists(JoinPath(set, kSetChecksumFileName)));
  EXPECT_TRUE(dev_->Exists(u"\\Backups\\Mine\\project.tbprj"));
  EXPECT_EQ(Restored()->FailedCount(), 0u);
}

// Finds where the first entry's data begins in an archive and its name.
size_t FirstEntryData(const std::string& archive, std::string* name) {
  // Reads the ZIP local file header: 30 fixed bytes, with the name length at 26 and the extra
  // field's length at 28, then the name, the extra field and the data. A name of 20 bytes and no
  // extra field put the data at 50. The archive must hold at least the fixed part.
  const auto* bytes = reinterpret_cast<const uint8_t*>(archive.data());
  const size_t name_length = GetLe16(bytes + 26);
  const size_t extra_length = GetLe16(bytes + 28);
  *name = archive.substr(30, name_length);
  return 30 + name_length + extra_length;
}

TEST_F(RestoreTest, ADamagedSetRestoresEveryOtherItemAndReportsTheDamage) {
  // Media files are stored as they are, two of them to a cluster.
  for (int i = 0; i < 10; ++i) Write(u"\\Data\\photo" + ToU16(i) + u".jpg", NoiseData(30000, i));
  ASSERT_EQ(RunBackup(false), err::kOk);
  const std::u16string set = NewestSet();
  ASSERT_GE(Clusters(set).size(), 4u);
  const std::u16string cluster_folder = JoinPath(set, kClusterFolderName);

  // One cluster loses its directory, another has a flipped byte in its first entry.
  const std::u16string cut = JoinPath(cluster_folder, ArchiveName(2));
  std::string bytes = dev_->ReadFile(cut);
  // A ZIP archive's directory is at its end, so keeping the first half makes the archive
  // impossible to open and neither of its photos can be named.
  dev_->WriteFile(cut, bytes.substr(0, bytes.size() / 2));
  const std::u16string flipped = JoinPath(cluster_folder, ArchiveName(3));
  bytes = dev_->ReadFile(flipped);
  std::string damaged_name;
  // Flips one bit well inside the 30,000 bytes of the first photo. The size and the directory stay
  // right, so the damage is found by the CRC-32 alone.
  bytes[FirstEntryData(bytes, &damaged_name) + 1000] ^= 0x20;
  dev_->WriteFile(flipped, bytes);
  std::u16string damaged_path;
  ASSERT_NE(ParseEntryName(FromUtf8(damaged_name), &damaged_path), 0u);

  // Removes the originals, so that a photo found afterwards must have come from the set.
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(dev_->device().files().DeleteFile(u"\\Data\\photo" + ToU16(i) + u".jpg"), err::kOk);
  }
  // Damage to single items or archives does not fail the operation as a whole; it is reported
  // through the problems and the item states.
  ASSERT_EQ(RunRestore(set), err::kOk);
  const RestoreOperation* op = Restored();
  ASSERT_EQ(op->problems.size(), 1u);
  EXPECT_EQ(op->problems[0].name, u"smll\\" + ArchiveName(2));
  EXPECT_EQ(op->problems[0].error, err::kZipCorrupted);
  EXPECT_EQ(StatusOf(damaged_path), err::kCrc);
  EXPECT_FALSE(dev_->Exists(damaged_path));
  // Ten photos less the two in the archive that can't be opened leave 8 items. One of them fails
  // its checksum, so 7 are restored, and the failures are that item and the one archive: 2.
  EXPECT_EQ(op->restore_list.size(), 8u);
  EXPECT_EQ(op->restored, 7u);
  EXPECT_EQ(op->FailedCount(), 2u);
  for (int i = 0; i < 10; ++i) {
    const std::u16string path = u"\\Data\\photo" + ToU16(i) + u".jpg";
    if (StatusOf(path) == err::kItemDone) {
      EXPECT_EQ(dev_->ReadFile(path), NoiseData(30000, i));
    }
  }
}

// A set written by hand: one cluster whose entries have the given names, each file
// holding "data".
constexpr std::u16string_view kCraftedSet = u"\\My Documents\\TalvoBackup\\Test\\Crafted 26-03-07 09-05\\";

// A failed ASSERT here ends this helper but not the test that called it, so a set that was not
// written also shows up as failures in the caller.
void WriteCraftedSet(const std::vector<std::u16string_view>& names) {
  ASSERT_EQ(CreateFolderPath(JoinPath(kCraftedSet, kClusterFolderName)), err::kOk);
  std::unique_ptr<ZipArchive> zip;
  ASSERT_EQ(CreateZip(JoinPath(JoinPath(kCraftedSet, kClusterFolderName), ArchiveName(1)), true, &zip), err::kOk);
  for (std::u16string_view name : names) {
    // A trailing backslash marks a folder entry, which gets size 0 and no data. The names must not
    // be empty, since back() needs at least one character.
    const bool folder = name.back() == u'\\';
    ZipFileInfo info;
    // The size is declared before the data is written, so it must agree with the four bytes of
    // "data" below.
    info.size = folder ? 0 : 4;
    ZipEntryStream* stream = nullptr;
    ASSERT_EQ(zip->AddEntry(name, info, u"", 6, true, false, &stream), err::kOk) << ToUtf8(name);
    if (!folder) {
      ASSERT_EQ(stream->Write("data", 4), err::kOk);
    }
    ASSERT_EQ(zip->CloseEntry(stream), err::kOk);
  }
  ASSERT_EQ(DestroyZip(std::move(zip), false), err::kOk);
}

// Answers the old-format question with `answer`, everything else as the scripted prompter.
class OldFormatAnswer final : public ScriptedPrompter {
 public:
  explicit OldFormatAnswer(int answer) : answer_(answer) {}
  int ShowMessage(std::u16string_view text, std::u16string_view caption, uint32_t style) override {
    // Recognised by its exact text. The flag lets a test tell a question that never came up from
    // one that was answered.
    if (text == kOldFormatQuestion) {
      asked = true;
      return answer_;
    }
    return ScriptedPrompter::ShowMessage(text, caption, style);
  }
  bool asked = false;

 private:
  int answer_;
};

TEST_F(RestoreTest, OldFormatMessagesWithTheHiveKeysAreLeftForARestoreOfTheirOwn) {
  WriteCraftedSet({u"FI\\Data\\ok.txt", u"FI\\Windows\\system.mky", u"ED\\mail.vol\\Mail Store", u"EI\\Mail\\one.msg"});
  // Cancel: nothing is restored.
  OldFormatAnswer cancel(kIdCancel);
  EXPECT_EQ(RunRestore(kCraftedSet, {}, false, &cancel), err::kCancelledBeforeStart);
  EXPECT_TRUE(cancel.asked);
  EXPECT_EQ(Restored()->result, err::kCancelledBeforeStart);
  EXPECT_FALSE(dev_->Exists(u"\\Data\\ok.txt"));
  EXPECT_FALSE(dev_->Exists(u"\\Windows\\system.mky"));
  // OK: everything else is restored, the messaging items are passed over as done.
  OldFormatAnswer ok(kIdOk);
  ASSERT_EQ(RunRestore(kCraftedSet, {}, false, &ok), err::kOk);
  EXPECT_TRUE(ok.asked);
  // The ordinary file is really restored and has kItemDone, whereas the messaging items keep kOk:
  // not a failure, but not written either, as the missing one.msg confirms.
  EXPECT_EQ(StatusOf(u"\\Data\\ok.txt"), err::kItemDone);
  EXPECT_EQ(dev_->ReadFile(u"\\Windows\\system.mky"), "data");
  EXPECT_EQ(StatusOf(u"\\mail.vol\\Mail Store"), err::kOk);
  EXPECT_EQ(StatusOf(u"\\Mail\\one.msg"), err::kOk);
  EXPECT_FALSE(dev_->Exists(u"\\Mail\\one.msg"));
  // Without the hive keys the question does not come up.
  ASSERT_EQ(dev_->device().files().DeleteFile(JoinPath(JoinPath(kCraftedSet, kClusterFolderName), ArchiveName(1))),
            err::kOk);
  WriteCraftedSet({u"FI\\Data\\ok.txt", u"EI\\Mail\\one.msg"});
  OldFormatAnswer unasked(kIdCancel);
  // Just the cancelling result is ruled out. The prompter would answer Cancel if it were asked, so
  // any other result, together with the flag, shows that the question was skipped.
  EXPECT_NE(RunRestore(kCraftedSet, {}, false, &unasked), err::kCancelledBeforeStart);
  EXPECT_FALSE(unasked.asked);
  EXPECT_EQ(StatusOf(u"\\Data\\ok.txt"), err::kItemDone);
}

TEST_F(RestoreTest, EntryNamesThatPointOutsideTheDeviceWriteNothingOutside) {
  namespace fs = std::filesystem;
  const std::string outside = MakeTempDir("outside");
  const std::string host_root = Host(u"\\");
  // Made directly on the host, because the link has to lead from inside the device's root to a
  // folder outside it.
  ASSERT_EQ(symlink(outside.c_str(), (host_root + "/Link").c_str()), 0);
  dev_->AddCard(u"Storage Card");
  RefreshCardList();

  const std::u16string set(kCraftedSet);
  WriteCraftedSet({u"FI\\Data\\ok.txt", u"FI\\..\\escape.txt", u"FI\\Data\\..\\..\\up.txt",
                   u"CI\\Storage Card\\..\\..\\card.txt", u"FI\\C:\\drive.txt", u"FO\\..\\", u"FI\\Link\\evil.txt",
                   u"FI\\Link\\..\\..\\twice.txt"});

  // Refused names do not stop the restore; the harmless entry still has to be written.
  ASSERT_EQ(RunRestore(set), err::kOk);
  const RestoreOperation* op = Restored();
  EXPECT_EQ(StatusOf(u"\\Data\\ok.txt"), err::kItemDone);
  EXPECT_EQ(dev_->ReadFile(u"\\Data\\ok.txt"), "data");
  std::set<std::u16string> refused;
  for (const SetProblem& p : op->problems) {
    EXPECT_EQ(p.error, err::kBadPathname) << ToUtf8(p.name);
    refused.insert(p.name);
  }
  // Six names are refused from their text alone and never become items. "Link\evil.txt" is not
  // among them: nothing in its text points outside, so it becomes an item and fails when it is
  // written.
  EXPECT_EQ(refused, (std::set<std::u16string>{u"FI\\..\\escape.txt", u"FI\\Data\\..\\..\\up.txt",
                                               u"CI\\Storage Card\\..\\..\\card.txt", u"FI\\C:\\drive.txt",
                                               u"FO\\..\\", u"FI\\Link\\..\\..\\twice.txt"}));
  // The link leads out of the device: the platform refuses to follow it.
  EXPECT_EQ(StatusOf(u"\\Link\\evil.txt"), err::kAccessDenied);
  EXPECT_TRUE(fs::is_empty(outside));
  for (const char* name : {"escape.txt", "up.txt", "card.txt", "drive.txt", "evil.txt", "twice.txt"}) {
    // Looks in the device's root, in the folder above it and in the host folder of "\", so that a
    // file that climbed one level too far is found as well.
    for (const std::string& folder : {dev_->root(), fs::path(dev_->root()).parent_path().string(), host_root}) {
      EXPECT_FALSE(fs::exists(folder + "/" + name)) << folder << "/" << name;
    }
  }
  fs::remove_all(outside);
}

TEST_F(RestoreTest, ACancelledRestoreLeavesNoPartialFileAndItsItemsNotDone) {
  Write(u"\\Data\\big.bin", NoiseData(300000, 1));
  Write(u"\\Data\\small.txt", "small");
  ASSERT_EQ(RunBackup(false), err::kOk);
  Write(u"\\Data\\big.bin", "current");
  ASSERT_EQ(dev_->device().files().DeleteFile(u"\\Data\\small.txt"), err::kOk);
  ProgressDisplay cancelled;
  // The cancel is already pending when the restore starts, so no item can be finished. One file
  // exists with newer content and the other is missing, which covers both replacing and creating.
  cancelled.RequestCancel(err::kAborted);
  EXPECT_EQ(RunRestore(NewestSet(), {}, false, nullptr, {}, &cancelled), err::kAborted);
  EXPECT_TRUE(Restored()->aborted);
  for (const BackupItem* item : Restored()->restore_list) EXPECT_EQ(item->status, err::kAborted);
  // The existing file must not be opened for overwriting or moved away before the cancel is
  // noticed, or its current content would be lost.
  EXPECT_EQ(dev_->ReadFile(u"\\Data\\big.bin"), "current");
  EXPECT_FALSE(dev_->Exists(u"\\Data\\small.txt"));
}

}  // namespace
}  // namespace talvo::testing
