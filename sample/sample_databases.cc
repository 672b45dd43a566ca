/*
 * Fills a new device's object store with fixed sample records and writes the message files and
 * registry values that refer to them by identifier. VolumeWriter mounts one volume, keeps a
 * current database and stops writing after its first error, so the builders make many calls and
 * look at the error once per volume. Identifiers come back from the store as records are written,
 * so a record must exist before another record, a file name or a database name can hold its
 * identifier. The notification identifiers leave through NotificationIds and come back in
 * AddNotificationReferences once the rest of the registry is there.
 */
#include "sample/sample_databases.h"

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/filetime.h"
#include "base/format.h"
#include "base/text.h"
#include "platform/objstore/mounted_volume.h"
#include "platform/objstore/object_store.h"
#include "platform/protect/data_protection.h"
#include "platform/protect/messaging_entropy.h"

namespace talvo::sample {
namespace {

using platform::Oid;
using platform::Property;

constexpr uint16_t kStr = platform::kPropString;

Property Str(uint16_t id, std::u16string_view text) { return Property::String(id, text); }
Property U32(uint16_t id, uint32_t v) { return Property::Number(id, platform::kPropUint32, v); }
// The cast keeps the 32-bit pattern, so a negative value is not sign-extended on its way into a
// wider number: -1 is passed as 0xFFFFFFFF. I16 does the same with 16 bits, where -1 becomes
// 0xFFFF.
Property I32(uint16_t id, int32_t v) { return Property::Number(id, platform::kPropInt32, static_cast<uint32_t>(v)); }
Property I16(uint16_t id, int16_t v) { return Property::Number(id, platform::kPropInt16, static_cast<uint16_t>(v)); }
Property Bool(uint16_t id, bool v) { return Property::Number(id, platform::kPropBool, v ? 1 : 0); }
Property Time(uint16_t id, FileTime t) { return Property::Number(id, platform::kPropFileTime, t); }
Property Blob(uint16_t id, std::vector<uint8_t> bytes) { return Property::Blob(id, std::move(bytes)); }

// Fields that are not set here stay zero, because the structure is cleared first. The arguments
// must form a real calendar time, as no error leaves this function.
FileTime When(int year, int month, int day, int hour, int minute) {
  SystemTime st{};
  st.year = static_cast<uint16_t>(year);
  st.month = static_cast<uint16_t>(month);
  st.day = static_cast<uint16_t>(day);
  st.hour = static_cast<uint16_t>(hour);
  st.minute = static_cast<uint16_t>(minute);
  FileTime ft = 0;
  (void)SystemTimeToFileTime(st, &ft);
  return ft;
}


// Writes databases and records into one volume, remembering the first error.
class VolumeWriter {
 public:
  // volume_ is built from store_, so store_ must stay declared before it. A failed open is only
  // remembered: the calls that follow do nothing, and the caller learns of it from error().
  VolumeWriter(platform::Device& device, std::u16string_view path) : store_(device.objects()), volume_(store_) {
    Keep(volume_.Open(path, true));
  }
  ErrorCode error() const { return error_; }

  // Creates a database (sorted by `sort_tag` when not 0) and makes it current.
  VolumeWriter& Database(std::u16string_view name, uint32_t type, uint32_t sort_tag = 0, uint32_t sort_flags = 0) {
    if (error_) return *this;
    platform::DatabaseInfo info;
    info.name = std::u16string(name);
    info.type = type;
    if (sort_tag != 0) {
      info.num_sort_orders = 1;
      info.sort_orders[0].num_props = 1;
      info.sort_orders[0].props[0] = sort_tag;
      info.sort_orders[0].flags[0] = sort_flags;
    }
    Oid oid = 0;
    // On failure db_ still holds the previous database; it is the remembered error that keeps
    // Record and Update from writing into it.
    if (Keep(store_.CreateDatabase(volume_.id(), info, &oid))) return *this;
    Keep(store_.Open(volume_.id(), oid, u"", nullptr, true, &db_));
    return *this;
  }
  // Writes a record into the current database; its OID, 0 after an error.
  Oid Record(const std::vector<Property>& props) {
    // db_ is null until a first Database call has succeeded.
    if (error_ || db_ == nullptr) return 0;
    Oid oid = 0;
    // Identifier 0 asks the store for a new record, while Update passes the identifier of one that
    // exists.
    Keep(db_->WriteRecord(0, props, &oid));
    return oid;
  }
  // Adds properties to a record of the current database.
  void Update(Oid record, const std::vector<Property>& props) {
    if (error_ || db_ == nullptr) return;
    Oid oid = 0;
    Keep(db_->WriteRecord(record, props, &oid));
  }

 private:
  // Returns the error of this step, not the remembered one, so a caller can stop at once. Later
  // errors never replace the first.
  ErrorCode Keep(ErrorCode e) {
    if (e != 0 && error_ == 0) error_ = e;
    return e;
  }
  platform::ObjectStore& store_;
  platform::MountedVolume volume_;
  // Declared after volume_ and therefore destroyed before it, so the open database does not
  // outlive the volume it lies in.
  std::unique_ptr<platform::OpenDatabase> db_;
  ErrorCode error_ = 0;
};

// The entropy depends on `kind`, so whoever unprotects the data must use the same kind: AddMail
// takes 1 for the password and 2 for the credentials. The secret goes in by its length, without a
// terminating zero.
ErrorCode Protected(platform::Device& device, uint32_t kind, std::string_view secret, std::vector<uint8_t>* out) {
  const std::vector<uint8_t> entropy = platform::MessagingEntropy(kind);
  return platform::ProtectDeviceData(device, secret.data(), secret.size(), entropy.data(), entropy.size(), out);
}

// Fails if the file exists already. The times are set after the write, which would otherwise leave
// its own, and the file is closed explicitly so that an error of the close reaches the caller too.
ErrorCode WriteDeviceFile(platform::Device& device, std::u16string_view path, std::string_view bytes, FileTime when) {
  std::unique_ptr<platform::File> f;
  if (ErrorCode e = device.files().CreateFile(path, platform::kGenericWrite, platform::kShareNone,
                                              platform::CreateDisposition::kCreateNew, 0, &f)) {
    return e;
  }
  uint32_t written = 0;
  if (ErrorCode e = f->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written)) return e;
  if (ErrorCode e = f->SetTimes(&when, &when, &when)) return e;
  return f->Close();
}

// Each volume has its own block, so its writer is gone before the next volume is opened. `alarms`
// receives three identifiers, in the order in which AddNotificationReferences reads them.
ErrorCode AddSystemDatabases(platform::Device& device, NotificationIds* alarms) {
  {
    VolumeWriter v(device, device.objects().DefaultVolumePath());
    v.Database(u"SpeedDial", 0x30, platform::PropTag(1, platform::kPropInt16));
    v.Record({I16(1, 2), Str(2, u"Voice Mail"), Str(3, u"+44 20 7946 0000")});
    v.Record({I16(1, 3), Str(2, u"Home"), Str(3, u"+44 20 7946 0123")});
    v.Database(u"CallLog", 0x31);
    v.Record({Str(1, u"+44 20 7946 0123"), Time(2, When(2026, 3, 4, 18, 2)), I32(3, 184), Bool(4, true)});
    v.Record({Str(1, u"+44 161 496 0777"), Time(2, When(2026, 3, 5, 9, 40)), I32(3, 32), Bool(4, false)});
    if (v.error()) return v.error();
  }
  {
    VolumeWriter v(device, kNotifyVolume);
    v.Database(u"DB_notify_queue", 0x101);
    // Index 0 must be the clock's alarm; the two city records after it become indexes 1 and 2.
    alarms->push_back(v.Record({Str(1, u"\\Windows\\clock.exe"), Str(2, u"AppRunAtTime"),
                                Time(3, When(2026, 3, 9, 6, 30)), U32(4, 1)}));
    alarms->push_back(v.Record({Str(1, u"\\Windows\\WorldMate.exe"), Str(2, u"London"),
                                Time(3, When(2026, 3, 9, 7, 0)), U32(4, 2)}));
    alarms->push_back(v.Record({Str(1, u"\\Windows\\WorldMate.exe"), Str(2, u"New York"),
                                Time(3, When(2026, 3, 9, 12, 0)), U32(4, 2)}));
    // After an error Record has returned 0 and the list may hold such zeros, so the error has to
    // be returned before anyone uses them.
    if (v.error()) return v.error();
  }
  {
    VolumeWriter v(device, u"\\mxip_system.vol");
    v.Database(u"SystemSettings", 0x200);
    v.Record({Str(1, u"Backlight"), I32(2, 30)});
    v.Record({Str(1, u"Volume"), I32(2, 4)});
    if (v.error()) return v.error();
  }
  {
    VolumeWriter v(device, u"\\mxip_swmgmt.vol");
    v.Database(u"SWMgmtInstalled", 0x210);
    v.Record({Str(1, u"Notes Plus"), Str(2, u"1.4.2"), Time(3, When(2025, 2, 3, 10, 15))});
    if (v.error()) return v.error();
  }
  return err::kOk;
}

ErrorCode AddPim(platform::Device& device) {
  VolumeWriter v(device, kPimVolume);
  // Sorted by property 0x4013 without regard to case. The records go in as Shah, Becker,
  // Lindqvist, and the sort order lists them as Becker, Lindqvist, Shah.
  v.Database(u"Contacts Database", 0x19, platform::PropTag(0x4013, kStr), platform::kSortCaseInsensitive);
  v.Record({Str(0x3A06, u"Priya"), Str(0x3A11, u"Shah"), Str(0x4013, u"Shah, Priya"), Str(0x3A08, u"+44 20 7946 0456"),
            Str(0x8083, u"priya.shah@example.org")});
  v.Record({Str(0x3A06, u"Tom"), Str(0x3A11, u"Becker"), Str(0x4013, u"Becker, Tom"), Str(0x3A1C, u"+44 7700 900123")});
  v.Record({Str(0x3A06, u"Jo"), Str(0x3A11, u"Lindqvist"), Str(0x4013, u"Lindqvist, Jo"),
            Str(0x3A16, u"Harbour Books"), Time(0x3A42, When(1988, 6, 14, 0, 0))});
  // Sorted by the time in property 0x4005, which in both records is earlier than the one in
  // 0x4006.
  v.Database(u"Appointments Database", 0x15, platform::PropTag(0x4005, platform::kPropFileTime));
  v.Record({Str(0x0037, u"Dentist"), Time(0x4005, When(2026, 3, 12, 8, 30)), Time(0x4006, When(2026, 3, 12, 9, 0)),
            Str(0x8208, u"High Street")});
  v.Record({Str(0x0037, u"Catalogue review"), Time(0x4005, When(2026, 3, 16, 14, 0)),
            Time(0x4006, When(2026, 3, 16, 15, 30)), Str(0x8208, u"Office")});
  v.Database(u"Tasks Database", 0x16);
  v.Record({Str(0x0037, u"Renew passport"), Bool(0x8103, false), I32(0x0017, 2)});
  v.Record({Str(0x0037, u"Send spring figures"), Bool(0x8103, true), I32(0x0017, 1)});
  return v.error();
}

// Both secrets are protected before the volume is opened, so a failure there leaves no half-filled
// mail store. The databases then follow their references: service, folders, messages, attachments.
ErrorCode AddMail(platform::Device& device) {
  std::vector<uint8_t> password, credentials;
  if (ErrorCode e = Protected(device, 1, kMailPassword, &password)) return e;
  if (ErrorCode e = Protected(device, 2, "alex.morgan:smtp-token-7781", &credentials)) return e;
  VolumeWriter v(device, kMailVolume);
  v.Database(u"pmailServices", 0x9001);
  const Oid service = v.Record({Str(0x8002, u"POP3 Mail"), Str(0x8210, u"mail.example.org"),
                                Str(0x8213, u"alex.morgan"), Blob(0x8141, password), Blob(0x8125, credentials)});
  v.Database(u"pmailFolders", 0x9002);
  // Written without its list of children, whose identifiers do not exist yet; the Update below
  // adds the list.
  const Oid root = v.Record({Str(0x3001, u"POP3 Mail"), U32(0x8005, service)});
  const Oid inbox = v.Record({Str(0x3001, u"Inbox"), U32(0x8001, root), U32(0x8005, service)});
  const Oid sent = v.Record({Str(0x3001, u"Sent Items"), U32(0x8001, root), U32(0x8005, service)});
  const Oid deleted = v.Record({Str(0x3001, u"Deleted Items"), U32(0x8001, root), U32(0x8005, service)});
  // Must run while pmailFolders is the current database, since Update writes to whichever database
  // was opened last. The value is three little-endian 32-bit identifiers, 12 bytes, in the order
  // inbox, sent, deleted.
  v.Update(root, {Blob(0x0FFB, [&] {
             std::vector<uint8_t> children;
             for (Oid o : {inbox, sent, deleted}) AppendLe32(&children, o);
             return children;
           }())});
  v.Database(u"pmailMsgs", 0x9003);
  // The same property number means different things from one database to the next: 0x8001 holds
  // the service here, the parent folder in pmailFolders and the message in pmailAttachs.
  const Oid catalogue = v.Record({Str(0x0037, u"Spring catalogue figures"), Str(0x0C1A, u"Priya Shah"),
                                  Time(0x0E06, When(2026, 2, 11, 14, 30)), U32(0x0E09, inbox), U32(0x8001, service)});
  const Oid lunch = v.Record({Str(0x0037, u"Lunch on Friday?"), Str(0x0C1A, u"Tom Becker"),
                              Time(0x0E06, When(2026, 3, 4, 12, 5)), U32(0x0E09, inbox), U32(0x8001, service)});
  // Property 0x8006 ties the reply to the message it answers, so `lunch` must be written first.
  const Oid reply = v.Record({Str(0x0037, u"Re: Lunch on Friday?"), Str(0x0C1A, u"Alex Morgan"),
                              Time(0x0E06, When(2026, 3, 4, 12, 40)), U32(0x0E09, sent), U32(0x8001, service),
                              U32(0x8006, lunch)});
  v.Database(u"pmailAttachs", 0x9004);
  const Oid attachment = v.Record({Str(0x3707, u"figures.txt"), U32(0x8001, catalogue), I32(0x0E20, 71)});
  v.Database(u"pmailMsgClasses", 0x9005);
  v.Record({Str(0x001A, u"IPM.Note"), U32(0x8001, service)});
  v.Database(u"pmailNamedProps", 0x9006);
  v.Record({Str(0x0001, u"X-Mailer"), U32(0x8001, service)});
  // The POP account's own databases carry the service's identifier in their names.
  const std::u16string pop = u"POP:" + Format(u"%016llx", uint64_t{service} << 32 | 1);
  // With a service identifier of 0x31000005 the name is "POP:3100000500000001:DelItems".
  v.Database(pop + u":DelItems", 0x9007);
  v.Record({U32(0x0001, lunch), Str(0x0002, u"UIDL-4471")});
  v.Database(pop + u":AgedMsgs", 0x9008);
  v.Record({Str(0x0002, u"UIDL-4402")});
  // The file names below are made from identifiers, which are 0 after an error, so no file may be
  // written before this check.
  if (v.error()) return v.error();

  // The message bodies, named after their messages; the attachment after its message
  // and its own record.
  platform::FileSystem& files = device.files();
  // When the sample's files were written first the folder is there already, which is no error.
  const ErrorCode made = files.CreateDirectory(u"\\Windows\\Messaging");
  if (made != err::kOk && made != err::kAlreadyExists) return made;
  struct Body {
    Oid message;
    const char* text;
    FileTime when;
  };
  for (const Body& b : {Body{catalogue, "Hi Alex, the figures are attached. Regards, Priya\r\n", When(2026, 2, 11, 14, 30)},
                        Body{lunch, "Are you free for lunch on Friday? Tom\r\n", When(2026, 3, 4, 12, 5)},
                        Body{reply, "Friday suits me. Alex\r\n", When(2026, 3, 4, 12, 40)}}) {
    // The low byte of the identifier moves to the front before it becomes the upper half of the
    // number: message 0x31000007 turns into 0x07310000, and its file is "0731000000000001.mpb".
    // Widening to 64 bits comes before the shift, as a 32-bit value cannot be shifted by 32.
    const uint64_t number = uint64_t{std::rotr(b.message, 8)} << 32 | 0x00000001u;
    if (ErrorCode e = WriteDeviceFile(device, u"\\Windows\\Messaging\\" + Format(u"%016llx", number) + u".mpb", b.text, b.when)) {
      return e;
    }
  }
  // Here the identifiers are not rotated: message 0x31000007 with attachment 0x3100000C gives
  // "31000007_3100000c.att". The Attachments folder is not created here; in PopulateSampleDevice,
  // AddWindows has made it by now.
  return WriteDeviceFile(device,
                         u"\\Windows\\Messaging\\Attachments\\" + Format(u"%08x", catalogue) + u"_" + Format(u"%08x", attachment) + u".att",
                         "Region,Units\r\nNorth,1200\r\nSouth,950\r\n", When(2026, 2, 11, 14, 30));
}

}  // namespace

ErrorCode AddNotificationReferences(platform::Device& device, const NotificationIds& notifications) {
  // Indexes 0, 1 and 2 are read below.
  if (notifications.size() < 3) return err::kInvalidParameter;
  platform::Registry& registry = device.registry();
  using platform::RegRoot;
  platform::RegValue alarm;
  // Reads the value that AddRegistry wrote and changes only the identifier in it, so the other
  // bytes stay as they were. Without that value the call fails.
  if (ErrorCode e = registry.GetValue(RegRoot::kLocalMachine, u"Software\\Microsoft\\Clock\\0", u"AlarmHandle", &alarm)) {
    return e;
  }
  // Makes room for the four bytes at offsets 16 to 19; longer data is never cut.
  if (alarm.data.size() < 20) alarm.data.resize(20);
  PutLe32(&alarm.data[16], notifications[0]);
  if (ErrorCode e = registry.PutValue(RegRoot::kLocalMachine, u"Software\\Microsoft\\Clock\\0", u"AlarmHandle",
                                      platform::kRegBinary, alarm.data.data(), alarm.data.size())) {
    return e;
  }
  const std::u16string cities = u"Software\\MobiMate\\WorldMatePro\\Clocks\\City";
  // City1 gets notifications[1], the London record, and City2 gets notifications[2], the New York
  // one.
  for (int i = 0; i < 2; ++i) {
    const std::vector<uint8_t> data = platform::RegDwordData(notifications[1 + i]);
    if (ErrorCode e = registry.PutValue(RegRoot::kLocalMachine, cities, u"City" + ToU16(uint64_t(i + 1)),
                                        platform::kRegDword, data.data(), data.size())) {
      return e;
    }
  }
  // Both keys lie under the local machine root, and the flush at the end of AddRegistry came
  // before these changes.
  return registry.Flush(platform::RegKey::Root(RegRoot::kLocalMachine));
}

// The list should be empty on entry: identifiers are appended, and AddNotificationReferences finds
// them by index.
ErrorCode AddSampleDatabases(platform::Device& device, NotificationIds* notifications) {
  if (ErrorCode e = AddSystemDatabases(device, notifications)) return e;
  if (ErrorCode e = AddPim(device)) return e;
  return AddMail(device);
}

}  // namespace talvo::sample
