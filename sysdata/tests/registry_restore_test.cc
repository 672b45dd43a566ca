// Restoring a root: a capture carried through a real archive onto a second device, cut
// and damaged captures, the removal of stale values and keys, the two skip rules, values
// named with backslashes, retries, stopping and progress.
#include "sysdata/registry_restore.h"

#include <algorithm>
#include <cstring>

#include "archive/memory_stream.h"
#include "archive/zip_archive.h"
#include "base/text.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "sysdata/registry_capture.h"
#include "sysdata/tests/registry_test_support.h"
#include "tests/support/run_tool.h"

namespace talvo::testing {
namespace {

using platform::kRegBinary;
using platform::kRegDword;
using platform::kRegMultiSz;
using platform::kRegSz;

// Builds captures, either from a live root or byte by byte, restores them into a simulated device
// and then inspects the registry and the trace log. A restore reads key records in stream order
// and writes as it goes; stale values and keys are removed only after the whole stream has been
// read without error. Many tests therefore plant a \Stale key first: its survival shows that a
// failed restore deleted nothing, its absence that a complete one cleaned up. Helpers act on the
// current device, which is the one constructed last, so the order in which devices are made
// matters.
constexpr RegRoot kHkcu = RegRoot::kCurrentUser;
constexpr RegRoot kHklm = RegRoot::kLocalMachine;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A registry with every kind of value, names outside ASCII and with backslashes, values
// larger than the restore's first data buffer, and enough keys for the order to matter.
void MakeRichRegistry(RegRoot root) {
  PutSz(root, u"", u"", u"default of the root");
  Put(root, u"", u"empty", kRegBinary, "");
  Put(root, u"\\Software\\Vendor", u"Dword", kRegDword, DwordData(0xDEADBEEF));
  // The explicit length keeps the embedded zeros, where a plain literal would end after "a". The
  // ten bytes are two one-letter strings, each with its terminator, and the zero that ends the
  // list.
  Put(root, u"\\Software\\Vendor", u"Multi", kRegMultiSz,
      std::string("a\0\0\0b\0\0\0\0\0", 10));
  // Three bytes under a type outside the named ones: type and data must travel unchanged, without
  // being interpreted.
  Put(root, u"\\Software\\Vendor", u"Odd type", 0x4000, "raw");
  Put(root, u"\\Software\\Vendor", u"with\\backslash", kRegSz, SzData(u"bs"));
  PutSz(root, u"\\Software\\Vendor\\\u00c9t\u00e9", u"\u65e5\u672c", u"\u00fcnic\u00f6de");
  std::string large(100000, '\0');
  // The pattern repeats only after 256 bytes, so a block that is lost, doubled or moved by another
  // distance changes the data.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7);
  Put(root, u"\\Software\\Large", u"blob", kRegBinary, large);
  for (int i = 0; i < 60; ++i) {
    // 37 and 60 share no factor, so i * 37 % 60 takes each number from 0 to 59 once but in
    // scattered order: 0, 37, 14, 51 and so on. The keys are thus created in an order unlike the
    // capture's.
    PutSz(root, u"\\Many\\K" + ToU16(i * 37 % 60) + u"\\Sub-" + ToU16(i), u"v", ToU16(i));
  }
}

// Writes the captures of two roots into a new archive on the current device.
void WriteCaptureArchive(std::u16string_view path) {
  std::unique_ptr<ZipArchive> zip;
  ASSERT_EQ(CreateZip(path, true, &zip), 0u);
  const std::pair<const char16_t*, RegRoot> entries[] = {{u"hkey_local_machine.reg", kHklm},
                                                         {u"hkey_current_user.reg", kHkcu}};
  for (const auto& [name, root] : entries) {
    ZipFileInfo info;
    info.size = 1;
    ZipEntryStream* stream = nullptr;
    ASSERT_EQ(zip->AddEntry(name, info, u"", 6, true, false, &stream), 0u);
    EntryCaptureWriter writer(stream);
    ASSERT_EQ(CaptureRegistryRoot(root, &writer, nullptr), 0u);
    ASSERT_EQ(zip->CloseEntry(stream), 0u);
  }
  // The archive object is handed over here, so the helper keeps no pointer to it afterwards.
  ASSERT_EQ(DestroyZip(std::move(zip), false), 0u);
}

ErrorCode RestoreEntry(ZipArchive* zip, std::u16string_view name, RegRoot root) {
  ZipEntryStream* stream = nullptr;
  if (ErrorCode e = zip->OpenEntry(name, u"", &stream)) return e;
  EntryCaptureReader reader(stream);
  const ErrorCode restored = RestoreRegistryRoot(root, &reader, true, nullptr);
  // The entry is closed even when the restore failed. The restore's error then takes precedence,
  // and a close error is reported only if the restore itself succeeded.
  const ErrorCode closed = zip->CloseEntry(stream);
  return restored != 0 ? restored : closed;
}

TEST(RegistryRoundTripTest, ArchivedCaptureRestoresOntoASecondDeviceByteForByte) {
  TestDevice first;
  MakeRichRegistry(kHklm);
  MakeRichRegistry(kHkcu);
  const std::string hklm = CaptureOf(kHklm);
  const std::string hkcu = CaptureOf(kHkcu);
  WriteCaptureArchive(u"\\regs.zip");
  // The archive has to be read into memory now, as the second device has a file system of its own.
  const std::string archive = first.ReadFile(u"\\regs.zip");

  // Info-ZIP reads the entries as the very capture bytes.
  const std::string unzip = FindTool({"unzip"});
  // On a machine without the unzip tool this check is passed over and the test goes on.
  if (!unzip.empty()) {
    std::string out;
    ASSERT_EQ(RunTool({unzip, "-p", first.HostPath(u"\\regs.zip"), "hkey_current_user.reg"}, &out), 0);
    EXPECT_TRUE(out == hkcu);
  }

  TestDevice second;  // now the current device
  second.WriteFile(u"\\regs.zip", archive);
  // Neither capture holds this chain of three keys, so the restore has to remove all of it, up to
  // \Only.
  PutSz(kHklm, u"\\Only\\On\\Second", u"v", u"stale");
  std::unique_ptr<ZipArchive> zip;
  ASSERT_EQ(CreateZip(u"\\regs.zip", false, &zip), 0u);
  ASSERT_EQ(RestoreEntry(zip.get(), u"hkey_local_machine.reg", kHklm), 0u);
  ASSERT_EQ(RestoreEntry(zip.get(), u"hkey_current_user.reg", kHkcu), 0u);
  // EXPECT_TRUE with == keeps a failure short; EXPECT_EQ would print two captures of over 100000
  // bytes.
  EXPECT_TRUE(CaptureOf(kHklm) == hklm);
  EXPECT_TRUE(CaptureOf(kHkcu) == hkcu);
  EXPECT_FALSE(HasKey(kHklm, u"\\Only"));

  // The stored entry compares equal to the restored root.
  ZipEntryStream* stream = nullptr;
  // The entry is opened a second time because the restore has used up the first stream.
  ASSERT_EQ(zip->OpenEntry(u"hkey_local_machine.reg", u"", &stream), 0u);
  EntryCaptureReader reader(stream);
  bool equal = false;
  EXPECT_EQ(CompareRegistryRoot(kHklm, &reader, &equal), 0u);
  EXPECT_TRUE(equal);
  EXPECT_EQ(zip->CloseEntry(stream), 0u);
  zip->Close();
}

// The stored capture of the cut tests, with the offsets where its pieces end.
struct CutCapture {
  // With the lengths worked out, root_end is 31 (8 for the key head, 12 for the value head, 1 for
  // the name, 10 for the data), a_head_end 41, a_first_value_end 58, a_end 79, b_name_head_end
  // 101, and the whole capture 111 bytes.
  std::string bytes;
  size_t root_end, a_head_end, a_first_value_end, a_end, b_name_head_end;
};

CutCapture MakeCutCapture() {
  CaptureBuilder b;
  CutCapture c;
  b.Key("", 1).Value("r", kRegSz, SzData(u"root"));
  c.root_end = b.bytes().size();
  b.Key("\\A", 2);
  c.a_head_end = b.bytes().size();
  b.Value("x", kRegDword, DwordData(5));
  c.a_first_value_end = b.bytes().size();
  b.Value("y", kRegSz, SzData(u"why"));
  c.a_end = b.bytes().size();
  // RawValue writes just the 12-byte head, announcing 4 name bytes and 6 data bytes, so that the
  // offset between head and name can be noted before the two follow.
  b.Key("\\B", 1).RawValue(4, kRegSz, 6, "");
  c.b_name_head_end = b.bytes().size();
  b.Raw("name").Raw(SzData(u"ab"));
  c.bytes = b.bytes();
  return c;
}

TEST_F(SystemDataTest, CapturesCutShortFailWith30AndDeleteNothing) {
  const CutCapture c = MakeCutCapture();
  struct Cut {
    size_t length;
    ErrorCode code;
    const char* log;
  };
  // Only a cut at the end of a complete key record, with all the values it announces, succeeds:
  // 31, 79 and 111. Such a cut looks just like a shorter capture. At 8 the root's head is whole
  // but promises a value, so the value head is what cannot be read. The lengths must stay in
  // rising order: values restored by one pass remain for the next, and the checks below expect r
  // and x to be absent until their cut is reached.
  const Cut cuts[] = {
      {0, err::kReadFault, "CantReadKeyHdr -> "},  // an empty capture is damage, not a root
      {1, err::kReadFault, "CantReadKeyHdr -> "},
      {7, err::kReadFault, "CantReadKeyHdr -> "},
      {8, err::kReadFault, "CantReadValHdr -> "},
      {8 + 11, err::kReadFault, "CantReadValHdr -> "},
      {8 + 12, err::kReadFault, "CantReadValName -> "},
      {c.root_end - 1, err::kReadFault, "CantReadValData -> "},
      {c.root_end, 0, ""},
      {c.root_end + 5, err::kReadFault, "CantReadKeyHdr -> "},
      {c.a_head_end - 1, err::kReadFault, "CantReadKeyHdr -> "},
      {c.a_head_end, err::kReadFault, "CantReadValHdr -> "},
      {c.a_first_value_end, err::kReadFault, "CantReadValHdr -> "},
      {c.a_end, 0, ""},
      {c.b_name_head_end + 2, err::kReadFault, "CantReadValName -> "},
      {c.bytes.size() - 1, err::kReadFault, "CantReadValData -> "},
      {c.bytes.size(), 0, ""},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.length);
    // Empties the log so that the search below sees this pass alone.
    TakeLog();
    // Planted again on each pass, because a cut that succeeds removes it.
    PutSz(kHkcu, u"\\Stale", u"s", u"device only");
    EXPECT_EQ(RestoreFrom(kHkcu, std::string_view(c.bytes).substr(0, cut.length), true), cut.code);
    EXPECT_EQ(HasKey(kHkcu, u"\\Stale"), cut.code != 0);
    // What was read before the cut is in the registry.
    EXPECT_EQ(HasValue(kHkcu, u"", u"r"), cut.length >= c.root_end);
    // A value is written once its data is complete, without waiting for the rest of its key: at 58
    // bytes \A still lacks y, yet x is already there.
    EXPECT_EQ(HasValue(kHkcu, u"\\A", u"x"), cut.length >= c.a_first_value_end);
    const std::string log = TakeLog();
    if (cut.code != 0) {
      EXPECT_TRUE(Contains(log, cut.log + std::string("ReadFault\n"))) << log;
    } else {
      EXPECT_FALSE(Contains(log, "Cant")) << log;
    }
  }
}

// Lengths beyond the writer's limits, or beyond what the stream holds, end the restore
// before anything is allocated for them.
TEST_F(SystemDataTest, LengthsBeyondTheLimitsEndTheRestoreWithAReadError) {
  // The loop adds components of 201 characters while they fit: 81 of them make 16281. The final
  // component is a backslash and 100 letters, which gives 16382. No component comes near the 255
  // characters a key name may have, so the path length alone is tested.
  const std::string at_limit_path = [] {
    std::string p;
    while (p.size() + 201 <= 16382) p += "\\" + std::string(200, 'k');
    return p + "\\" + std::string(16382 - p.size() - 1, 'e');
  }();
  ASSERT_EQ(at_limit_path.size(), 16382u);
  // These names take 49149 bytes, the largest byte length accepted. The case with 49150 is one
  // byte over.
  std::string e9_name;  // 16383 characters of three UTF-8 bytes each
  for (int i = 0; i < 16383; ++i) e9_name += "\xE6\x97\xA5";

  struct Case {
    const char* what;
    std::string capture;
    ErrorCode code;
    const char* log;
  };
  // Two limits apply to a value name. 16384 ASCII letters are far below the byte limit but one
  // over the character limit, and are refused too. The path with length 0x3000, 12288, is within
  // the path limit and fails because only two bytes follow. The overlong path of "a" has no
  // leading backslash either, but its length is checked first, hence CantReadKeyHdr and not
  // BadKeyPath. A huge value count is no error in itself: the restore fails when it looks for the
  // second value.
  const Case cases[] = {
      {"path over the limit", CaptureBuilder().Key(std::string(16383, 'a'), 0).bytes(),
       err::kReadFault, "CantReadKeyHdr"},
      {"path longer than the stream",
       CaptureBuilder().Raw(std::string("\x00\x30\x00\x00\x00\x00\x00\x00\\A", 10)).bytes(),
       err::kReadFault, "CantReadKeyHdr"},
      {"path length of 4 GB", CaptureBuilder().Raw(std::string(8, '\xFF')).bytes(),
       err::kReadFault, "CantReadKeyHdr"},
      {"name bytes over the limit", CaptureBuilder().Key("", 1).RawValue(49150, 1, 0, "ab").bytes(),
       err::kReadFault, "CantReadValName"},
      {"name of 16384 characters",
       CaptureBuilder().Key("", 1).Value(std::string(16384, 'n'), 1, "").bytes(),
       err::kReadFault, "CantReadValName"},
      {"data of 4 GB", CaptureBuilder().Key("", 1).RawValue(1, 3, 0xFFFFFFFF, "n0123456789").bytes(),
       err::kReadFault, "CantReadValData"},
      {"4 G values", CaptureBuilder().Key("", 0xFFFFFFFF).Value("v", 4, DwordData(1)).bytes(),
       err::kReadFault, "CantReadValHdr"},
      {"path of 16382 bytes", CaptureBuilder().Key(at_limit_path, 0).bytes(), 0, ""},
      {"name of 16383 wide characters", CaptureBuilder().Key("", 1).Value(e9_name, 4, "").bytes(),
       0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TakeLog();
    PutSz(kHkcu, u"\\Stale", u"s", u"device only");
    EXPECT_EQ(RestoreFrom(kHkcu, c.capture, true), c.code);
    EXPECT_EQ(HasKey(kHkcu, u"\\Stale"), c.code != 0);
    if (c.code != 0) {
      EXPECT_TRUE(Contains(TakeLog(), std::string(c.log) + " -> ReadFault\n"));
    }
  }
  // This holds because the case with the long name is the last. A later case that succeeded
  // without the name would delete it as stale.
  EXPECT_TRUE(HasValue(kHkcu, u"", FromUtf8(e9_name)));
}

TEST_F(SystemDataTest, NamesThatAreNotUtf8OrPathsOfTheWrongFormAreRefused) {
  struct Case {
    std::string capture;
    ErrorCode code;
    const char* log;
  };
  // The first two have text that cannot be converted: a lead byte without its continuation, and a
  // surrogate written in UTF-8. They give 1113. The other four convert but are badly formed: no
  // leading backslash, a lone backslash, a trailing one, and an empty component. The root is
  // written as the empty path, so "\" does not stand for it.
  const Case cases[] = {
      {CaptureBuilder().Key("\\A\xC3", 0).bytes(), 1113, "mb2wc failed -> "},
      {CaptureBuilder().Key("", 1).Value("\xED\xA0\x80", 1, "").bytes(), 1113,
       "mb2wc val name failed -> "},
      {CaptureBuilder().Key("A", 0).bytes(), err::kReadFault, "BadKeyPath -> "},
      {CaptureBuilder().Key("\\", 0).bytes(), err::kReadFault, "BadKeyPath -> "},
      {CaptureBuilder().Key("\\A\\", 0).bytes(), err::kReadFault, "BadKeyPath -> "},
      {CaptureBuilder().Key("\\A\\\\B", 0).bytes(), err::kReadFault, "BadKeyPath -> "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    TakeLog();
    PutSz(kHkcu, u"\\Stale", u"s", u"device only");
    EXPECT_EQ(RestoreFrom(kHkcu, c.capture, true), c.code);
    EXPECT_TRUE(HasKey(kHkcu, u"\\Stale"));
    EXPECT_TRUE(Contains(TakeLog(), c.log)) << c.log;
  }
}

// A stream that fails right after a whole key record is damaged, not at its end.
TEST_F(SystemDataTest, StreamErrorBetweenRecordsIsAReadErrorNotTheEnd) {
  const std::string capture = CaptureBuilder().Key("", 0).Key("\\A", 0).bytes();
  struct FailAfter final : CaptureReader {
    std::string data;
    size_t at = 0;
    ErrorCode Read(void* buffer, uint32_t size, uint32_t* read) override {
      // Never copies past the end of data; once at has reached the end, n is 0.
      const size_t n = std::min<size_t>(size, data.size() - at);
      std::memcpy(buffer, data.data() + at, n);
      at += n;
      *read = static_cast<uint32_t>(n);
      // A short read carries an error here. Without looking at that code the restore would see
      // zero bytes at a record boundary, exactly as at a proper end, and would go on to delete
      // \Stale.
      return n < size ? err::kZipCorrupted : err::kOk;
    }
  } reader;
  // The first 8 bytes are the complete record of the root, so the failure falls between two
  // records and not inside one.
  reader.data = capture.substr(0, 8);
  PutSz(kHkcu, u"\\Stale", u"s", u"device only");
  EXPECT_EQ(RestoreRegistryRoot(kHkcu, &reader, true, nullptr), err::kReadFault);
  EXPECT_TRUE(HasKey(kHkcu, u"\\Stale"));
  EXPECT_TRUE(Contains(TakeLog(), "CantReadKeyHdr -> ReadFault\n"));
}

TEST_F(SystemDataTest, StaleValuesAndKeysGoWhileSkippedSubtreesStay) {
  // Three of these subtrees, \System\State, \Drivers\Active and \Software\Talvo\Backup\Today, are
  // left out of the capture. \Drivers\BuiltIn is captured but not written back, so the two rules
  // can be told apart.
  PutSz(kHklm, u"", u"r", u"root");
  Put(kHklm, u"\\Keep", u"a", kRegDword, DwordData(1));
  PutSz(kHklm, u"\\Keep", u"b", u"bee");
  MakeKey(kHklm, u"\\Keep\\Child");
  PutSz(kHklm, u"\\System\\State\\Phone", u"Signal", u"3");
  PutSz(kHklm, u"\\Drivers\\Active\\01", u"Key", u"Drivers\\BuiltIn\\Serial");
  PutSz(kHklm, u"\\Drivers\\BuiltIn\\Serial", u"Dll", u"serial.dll");
  PutSz(kHklm, u"\\Software\\Talvo\\Backup\\Today", u"LDate", u"then");
  const std::string stored = CaptureOf(kHklm);

  // Changes after the backup.
  PutSz(kHklm, u"\\Keep", u"stale", u"s");
  // A value that is in the capture with other data: it has to be overwritten, not deleted.
  Put(kHklm, u"\\Keep", u"a", kRegDword, DwordData(2));
  platform::Registry& reg = dev_->device().registry();
  ASSERT_EQ(reg.DeleteKey(platform::RegKey::Root(kHklm), u"\\Keep\\Child"), 0u);
  PutSz(kHklm, u"\\New\\Sub\\Deeper", u"n", u"new");
  PutSz(kHklm, u"\\System\\State\\Later", u"x", u"1");
  PutSz(kHklm, u"\\System\\State\\Phone", u"Extra", u"1");
  PutSz(kHklm, u"\\Drivers\\Active\\02", u"Key", u"x");
  PutSz(kHklm, u"\\Drivers\\BuiltIn\\Serial", u"Extra", u"1");
  PutSz(kHklm, u"\\Drivers\\BuiltIn\\Added", u"Dll", u"added.dll");
  // The restore rule for \Drivers\BuiltIn goes by the start of the path, not by whole components,
  // so it covers this sibling as well.
  PutSz(kHklm, u"\\Drivers\\BuiltInX", u"v", u"1");
  PutSz(kHklm, u"\\Software\\Talvo\\Backup\\Today", u"LDate", u"now");
  PutSz(kHklm, u"\\Software\\Talvo\\Backup\\Today", u"Notif", u"n");
  TakeLog();

  ASSERT_EQ(RestoreFrom(kHklm, stored, true), 0u);
  EXPECT_FALSE(HasValue(kHklm, u"\\Keep", u"stale"));
  EXPECT_EQ(ValueData(kHklm, u"\\Keep", u"a"), DwordData(1));
  EXPECT_EQ(ValueData(kHklm, u"\\Keep", u"b"), SzData(u"bee"));
  EXPECT_TRUE(HasKey(kHklm, u"\\Keep\\Child"));
  EXPECT_FALSE(HasKey(kHklm, u"\\New"));
  // Never collected, so never deleted; the restore-skipped keys are not written either.
  EXPECT_TRUE(HasValue(kHklm, u"\\System\\State\\Later", u"x"));
  EXPECT_TRUE(HasValue(kHklm, u"\\System\\State\\Phone", u"Extra"));
  EXPECT_TRUE(HasKey(kHklm, u"\\Drivers\\Active\\02"));
  EXPECT_TRUE(HasValue(kHklm, u"\\Drivers\\BuiltIn\\Serial", u"Extra"));
  EXPECT_TRUE(HasValue(kHklm, u"\\Drivers\\BuiltIn\\Added", u"Dll"));
  EXPECT_TRUE(HasValue(kHklm, u"\\Drivers\\BuiltInX", u"v"));
  // The captured root held "then", but the key was left out of the capture, so the newer text
  // stays.
  EXPECT_EQ(ValueData(kHklm, u"\\Software\\Talvo\\Backup\\Today", u"LDate"), SzData(u"now"));
  EXPECT_TRUE(HasValue(kHklm, u"\\Software\\Talvo\\Backup\\Today", u"Notif"));

  const std::string log = TakeLog();
  EXPECT_TRUE(Contains(log, "Mark reg entries for delete\n"));
  // The log joins the root's name, a backslash and the path with its own leading backslash, which
  // gives two in a row. The name in brackets marks a deleted value.
  EXPECT_TRUE(Contains(log, "Del HKLM\\\\Keep[stale] -> 0x0\n")) << log;
  // What lies below a stale key goes first, then the key from its parent (here the root).
  const size_t deeper = log.find("Del HKLM\\\\New\\Sub\\Deeper[n] -> 0x0\n");
  // A line without brackets reports a deleted key and names the parent: this one is \New\Sub going
  // from \New, and the next is \New going from the root, whose path is empty.
  const size_t sub = log.find("Del HKLM\\\\New -> 0x0\n");
  const size_t top = log.find("Del HKLM\\ -> 0x0\n");
  // find gives npos, the largest value, for a line that is absent. The two comparisons and the
  // last test together therefore prove that all three lines exist as well as their order.
  EXPECT_TRUE(deeper < sub && sub < top && top != std::string::npos) << log;

  // Take away what the restore skip rule kept, and the root is the stored one again.
  platform::RegKey drivers;
  // What remains of the later changes, such as \Drivers\Active\02 and \System\State\Later, needs
  // no removal, since a capture leaves those subtrees out.
  ASSERT_EQ(reg.OpenKey(platform::RegKey::Root(kHklm), u"\\Drivers", true, &drivers), 0u);
  ASSERT_EQ(reg.DeleteKey(drivers, u"BuiltIn\\Added"), 0u);
  ASSERT_EQ(reg.DeleteKey(drivers, u"BuiltInX"), 0u);
  platform::RegKey serial;
  ASSERT_EQ(reg.OpenKey(drivers, u"BuiltIn\\Serial", true, &serial), 0u);
  ASSERT_EQ(reg.DeleteValue(serial, u"Extra"), 0u);
  EXPECT_TRUE(CaptureOf(kHklm) == stored);
}

// The keys that hold a skipped subtree survive a capture that lacks them, so that their
// deletion cannot take the subtree along; their own stale values still go.
TEST_F(SystemDataTest, KeysAboveSkippedSubtreesAreNeverDeleted) {
  PutSz(kHklm, u"\\System", u"v", u"stale");
  PutSz(kHklm, u"\\System\\State\\Phone", u"Signal", u"3");
  PutSz(kHklm, u"\\System\\Other", u"o", u"stale");
  PutSz(kHklm, u"\\Drivers\\BuiltIn\\Serial", u"Dll", u"serial.dll");
  PutSz(kHklm, u"\\Drivers\\Other", u"o", u"stale");
  PutSz(kHkcu, u"\\Performance\\Counters", u"c", u"1");
  PutSz(kHkcu, u"\\Gone", u"g", u"1");
  // A capture of just the root without values makes all else on the device stale, so whatever
  // survives is kept by a rule.
  const std::string only_root = CaptureBuilder().Key("", 0).bytes();

  ASSERT_EQ(RestoreFrom(kHklm, only_root, true), 0u);
  ASSERT_EQ(RestoreFrom(kHkcu, only_root, true), 0u);
  EXPECT_FALSE(HasValue(kHklm, u"\\System", u"v"));
  // Siblings of a skipped subtree have no such protection: \System itself must stay for the sake
  // of \System\State, but \System\Other goes.
  EXPECT_FALSE(HasKey(kHklm, u"\\System\\Other"));
  EXPECT_TRUE(HasValue(kHklm, u"\\System\\State\\Phone", u"Signal"));
  EXPECT_FALSE(HasKey(kHklm, u"\\Drivers\\Other"));
  EXPECT_TRUE(HasValue(kHklm, u"\\Drivers\\BuiltIn\\Serial", u"Dll"));
  EXPECT_TRUE(HasValue(kHkcu, u"\\Performance\\Counters", u"c"));
  EXPECT_FALSE(HasKey(kHkcu, u"\\Gone"));
}

TEST_F(SystemDataTest, RestoreSkipRulePassesOverDriverKeysOfTheMachineRootOnly) {
  // The \Drivers\BuiltIn path is in lower case, so the rule has to ignore case. That record holds
  // two values, which must be read past although they are not written; otherwise the reader would
  // take the first of them for the next key record and never reach \Other.
  const std::string capture = CaptureBuilder()
                                  .Key("", 0)
                                  .Key("\\Drivers", 1).Value("d", kRegSz, SzData(u"d"))
                                  .Key("\\Drivers\\Active\\07", 1).Value("a", kRegSz, SzData(u"a"))
                                  .Key("\\drivers\\builtin\\Serial", 2)
                                  .Value("Dll", kRegSz, SzData(u"serial.dll"))
                                  .Value("Order", kRegDword, DwordData(3))
                                  .Key("\\Drivers\\BuiltInX", 1).Value("x", kRegSz, SzData(u"x"))
                                  .Key("\\Other", 1).Value("o", kRegSz, SzData(u"o"))
                                  .bytes();
  ASSERT_EQ(RestoreFrom(kHklm, capture, false), 0u);
  // \Drivers lies above the skipped keys and is restored as usual.
  EXPECT_TRUE(HasValue(kHklm, u"\\Drivers", u"d"));
  EXPECT_FALSE(HasKey(kHklm, u"\\Drivers\\Active"));
  EXPECT_FALSE(HasKey(kHklm, u"\\Drivers\\BuiltIn"));
  EXPECT_FALSE(HasKey(kHklm, u"\\Drivers\\BuiltInX"));
  EXPECT_EQ(ValueData(kHklm, u"\\Other", u"o"), SzData(u"o"));

  // The same bytes in the user root restore completely, as the driver rule depends on the root and
  // not just on the path.
  ASSERT_EQ(RestoreFrom(kHkcu, capture, false), 0u);
  EXPECT_TRUE(HasValue(kHkcu, u"\\Drivers\\Active\\07", u"a"));
  EXPECT_TRUE(HasValue(kHkcu, u"\\Drivers\\BuiltIn\\Serial", u"Order"));
  EXPECT_TRUE(HasValue(kHkcu, u"\\Drivers\\BuiltInX", u"x"));
}

// A value name may hold a backslash: the stale one is deleted from its own key, not from
// a key named after part of its name - and the one kept is told apart likewise.
TEST_F(SystemDataTest, StaleValueNamedWithABackslashIsDeletedFromItsOwnKey) {
  struct Case {
    const char* what;
    // Both cases end in the same text when key and name are joined, \A\B\C. The restore must keep
    // the two parts separate to know which value is stored and which is stale.
    bool stored_in_parent;  // the capture holds \A "B\C"; otherwise \A\B "C"
  };
  for (const Case& c : {Case{"parent value kept", true}, Case{"child value kept", false}}) {
    SCOPED_TRACE(c.what);
    // Each case runs on its own device, made current here, and so the log is read from this
    // device's file further down.
    TestDevice dev;
    TraceLog::set_threshold(3);
    CaptureBuilder capture;
    if (c.stored_in_parent) {
      capture.Key("", 0).Key("\\A", 1).Value("B\\C", kRegSz, SzData(u"p")).Key("\\A\\B", 0);
    } else {
      capture.Key("", 0).Key("\\A", 0).Key("\\A\\B", 1).Value("C", kRegSz, SzData(u"c"));
    }
    // Both values are on the device in each case, with the same data as in the capture, so exactly
    // one of them is stale.
    PutSz(kHklm, u"\\A", u"B\\C", u"p");
    PutSz(kHklm, u"\\A\\B", u"C", u"c");
    ASSERT_EQ(RestoreFrom(kHklm, capture.bytes(), true), 0u);
    EXPECT_EQ(HasValue(kHklm, u"\\A", u"B\\C"), c.stored_in_parent);
    EXPECT_EQ(HasValue(kHklm, u"\\A\\B", u"C"), !c.stored_in_parent);
    const std::string log = dev.ReadFile(TraceLog::kPath);
    EXPECT_TRUE(Contains(log, c.stored_in_parent ? "Del HKLM\\\\A\\B[C] -> 0x0\n"
                                                 : "Del HKLM\\\\A[B\\C] -> 0x0\n"))
        << log;
  }
}

TEST_F(SystemDataTest, KeyThatCannotBeCreatedIsRetriedTenTimesThenEndsTheRestore) {
  PutSz(kHkcu, u"\\Stale", u"s", u"device only");
  const std::string name(256, 'n');  // one character over the registry's limit
  // The restore follows the stream's order and not the sorted one: \Fine comes before the key that
  // fails and is created, \Later comes after it and is never reached.
  const std::string capture =
      CaptureBuilder().Key("", 0).Key("\\Fine", 0).Key("\\" + name, 0).Key("\\Later", 0).bytes();
  const FileTime before = dev_->clock()->UtcNow();
  EXPECT_EQ(RestoreFrom(kHkcu, capture, true), err::kInvalidParameter);
  // File times count units of 100 ns, so 10 ms are 100000 units and ten waits make 1000000. The
  // exact match works because the test clock moves by the waits alone.
  EXPECT_EQ(dev_->clock()->UtcNow() - before, 10 * 10 * 10000ULL);  // ten waits of 10 ms
  EXPECT_TRUE(HasKey(kHkcu, u"\\Fine"));
  EXPECT_FALSE(HasKey(kHkcu, u"\\Later"));
  EXPECT_TRUE(HasKey(kHkcu, u"\\Stale"));
  EXPECT_TRUE(Contains(TakeLog(), "RegCreateKey(\\" + name + ") Err 0x57\n"));
}

TEST_F(SystemDataTest, RestoreStopsOnTheStopCodeAndAdvancesPerKey) {
  const std::string capture = CaptureBuilder()
                                  .Key("", 1).Value("r", kRegSz, SzData(u"r"))
                                  .Key("\\A", 1).Value("a", kRegBinary, std::string(1000, 'a'))
                                  .Key("\\B", 0)
                                  .bytes();
  PutSz(kHkcu, u"\\Stale", u"s", u"device only");
  ScriptedProgress stop;
  // Calls count from 0 and there is one before each key: the root passes, and the stop comes
  // before \A is created.
  stop.stop_from_call = 1;
  EXPECT_EQ(RestoreFrom(kHkcu, capture, true, &stop), err::kAborted);
  EXPECT_TRUE(HasValue(kHkcu, u"", u"r"));
  EXPECT_FALSE(HasKey(kHkcu, u"\\A"));
  EXPECT_TRUE(HasKey(kHkcu, u"\\Stale"));

  ScriptedProgress progress;
  ASSERT_EQ(RestoreFrom(kHkcu, capture, true, &progress), 0u);
  // One advance per key record, with the bytes of its head, path and values: 25 for the root, 1023
  // for \A and 10 for \B. Together they are 1058, the size of the capture.
  EXPECT_EQ(progress.advances, (std::vector<uint64_t>{8 + 12 + 1 + 4, 8 + 2 + 12 + 1 + 1000, 8 + 2}));
  EXPECT_FALSE(HasKey(kHkcu, u"\\Stale"));
}

}  // namespace
}  // namespace talvo::testing
