// The sample content of a new device, made by `talvo-device create --sample`: what the
// backup, restore and exclusion work relies on is there, and it is the same every time.

#include <algorithm>
#include <zlib.h>

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/device.h"
#include "platform/registry/registry.h"
#include "sample/sample_device.h"
#include "platform/fs/shell_folders.h"
#include "tests/support/run_tool.h"
#include "tools/tests/tool_test_support.h"

namespace talvo::testing {
namespace {

namespace fs = std::filesystem;
using platform::Device;
using platform::RegRoot;

// The border belongs to the small side: a file of exactly this size is small, one byte more makes
// it large.
constexpr uint64_t kSmallLimit = 45000;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Has a leading backslash and none at the end, so callers append parts such as "\Music\" with
// their own.
std::u16string CardRoot() { return u"\\" + std::u16string(sample::kCardName); }

// The device is created once for the suite, and each test opens its own Device object on the same
// directory. Tests must therefore leave the content as it is; the deletes and the write access
// tried below are ones the device is expected to refuse.
class SampleContentTest : public ::testing::Test {
 protected:
  // One sample device for the tests that only look.
  static void SetUpTestSuite() {
    // The path is stored before the first assertion, so the teardown has a valid pointer even if
    // creating the device fails.
    dir_ = new std::string(MakeTempDir("sample"));
    const ToolResult r = RunDeviceTool({"create", *dir_ + "/device", "--sample"});
    ASSERT_EQ(r.code, 0) << r.output;
    ASSERT_TRUE(Contains(r.output, "Created a device with sample content at")) << r.output;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    // The error_code form does not throw on a failed removal, so a leftover directory does not
    // fail the tests.
    fs::remove_all(*dir_, ec);
    delete dir_;
  }
  void SetUp() override { ASSERT_EQ(Device::Open(*dir_ + "/device", &device_), 0u); }

  // Folders are dropped, as the tests count and read files. The storage card has its own walk in
  // CardFiles, and a test that needs both joins the two lists. Moving the entries out is fine
  // because the walked list is a temporary.
  std::vector<WalkedEntry> InternalFiles() {
    std::vector<WalkedEntry> out;
    for (WalkedEntry& e : WalkFiles(*device_, u"\\")) {
      if (!(e.data.attributes & platform::kAttrDirectory)) out.push_back(std::move(e));
    }
    return out;
  }
  std::vector<WalkedEntry> CardFiles() {
    std::vector<WalkedEntry> out;
    for (WalkedEntry& e : WalkFiles(*device_, CardRoot())) {
      if (!(e.data.attributes & platform::kAttrDirectory)) out.push_back(std::move(e));
    }
    return out;
  }
  // A failed search gives an empty list, the same as no match, so a caller that expects names must
  // check for that. FindFirst already delivers the first entry, hence the loop that tests at its
  // end. Folders are not filtered out.
  std::vector<std::u16string> Names(const std::u16string& pattern) {
    std::vector<std::u16string> names;
    std::unique_ptr<platform::FindHandle> h;
    platform::FindData d;
    if (device_->files().FindFirst(pattern, &h, &d) != 0) return names;
    do {
      names.push_back(d.name);
    } while (h->Next(&d) == 0);
    return names;
  }
  uint32_t Attributes(std::u16string_view path) {
    uint32_t a = platform::kInvalidAttributes;
    // A missing path marks the test as failed here, whatever the caller then makes of the returned
    // bits.
    EXPECT_EQ(device_->files().GetAttributes(path, &a), 0u) << ToUtf8(path);
    return a;
  }
  std::u16string StringValue(RegRoot root, std::u16string_view key, std::u16string_view name) {
    platform::RegValue v;
    EXPECT_EQ(device_->registry().GetValue(root, key, name, &v), 0u) << ToUtf8(key) << " " << ToUtf8(name);
    // The type must be a plain string; an expandable string with the same text would fail.
    EXPECT_EQ(v.type, platform::kRegSz) << ToUtf8(key) << " " << ToUtf8(name);
    return platform::RegDataToString(v.data);
  }

  static std::string* dir_;
  std::unique_ptr<Device> device_;
};

std::string* SampleContentTest::dir_ = nullptr;

TEST_F(SampleContentTest, MyDocumentsHoldsDocumentsPicturesMusicAndOneHugeVideo) {
  for (const char16_t* pattern : {u"\\My Documents\\*.doc", u"\\My Documents\\*.txt", u"\\My Documents\\*.xls",
                                  u"\\My Documents\\*.pdf", u"\\My Documents\\My Pictures\\*.jpg",
                                  u"\\My Documents\\My Music\\*.mp3", u"\\My Documents\\Personal\\*"}) {
    EXPECT_FALSE(Names(pattern).empty()) << ToUtf8(pattern);
  }
  // The first bytes are compared so that a file with the right name but filler inside does not
  // pass. The expected text is a C string that ends at its first zero byte, so a prefix used here
  // must not contain one.
  EXPECT_EQ(ReadDeviceFile(*device_, u"\\My Documents\\My Pictures\\Beach.jpg").substr(0, 4), "\xFF\xD8\xFF\xE0");
  EXPECT_EQ(ReadDeviceFile(*device_, std::u16string(sample::kSongPath)).substr(0, 3), "ID3");
  EXPECT_EQ(ReadDeviceFile(*device_, std::u16string(sample::kReportPath)).substr(0, 8), "%PDF-1.4");
  EXPECT_EQ(ReadDeviceFile(*device_, u"\\My Documents\\Business Plan 2026.doc").substr(0, 4), "\xD0\xCF\x11\xE0");
  EXPECT_TRUE(Contains(ReadDeviceFile(*device_, u"\\My Documents\\Meeting Notes.txt"), "Spring catalogue"));

  std::vector<WalkedEntry> files = InternalFiles();
  const std::vector<WalkedEntry> card = CardFiles();
  files.insert(files.end(), card.begin(), card.end());
  std::vector<std::u16string> huge;
  size_t large = 0, small = 0;
  for (const WalkedEntry& e : files) {
    // The limit is 10,485,760 bytes. The list is compared as a whole below, so a second file above
    // it fails the test as much as a missing video does. The video is counted as large as well.
    if (e.data.size > 10 * 1024 * 1024) huge.push_back(e.path);
    if (e.data.size > kSmallLimit) ++large;
    if (e.data.size <= kSmallLimit) ++small;
  }
  EXPECT_EQ(huge, std::vector<std::u16string>{std::u16string(sample::kVideoPath)});
  platform::FindData video;
  ASSERT_EQ(device_->files().GetInfo(sample::kVideoPath, &video), 0u);
  EXPECT_EQ(video.size, sample::kVideoSize);
  EXPECT_GE(large, 6u);
  EXPECT_GE(small, 60u);
  // These files are checked by name, because the count of large files above could still be reached
  // by others if one of them shrank.
  for (const std::u16string_view path : {sample::kReportPath, sample::kPanoramaPath, sample::kSongPath}) {
    platform::FindData d;
    ASSERT_EQ(device_->files().GetInfo(path, &d), 0u);
    EXPECT_GT(d.size, kSmallLimit) << ToUtf8(path);
  }
}

TEST_F(SampleContentTest, SmallFilesAreSomeCompressibleSomeNot) {
  size_t compressible = 0, incompressible = 0;
  for (const WalkedEntry& e : InternalFiles()) {
    // Very short files are skipped because the fixed overhead of packing would decide their
    // result, and large and ROM files are not what this test is about.
    if (e.data.size < 512 || e.data.size > kSmallLimit || (e.data.attributes & platform::kAttrInRom)) continue;
    const std::string bytes = ReadDeviceFile(*device_, e.path);
    // compress2 reads packed as the room in the buffer and writes the packed size back into it.
    // compressBound gives the worst case, so the buffer cannot be too small.
    uLongf packed = compressBound(bytes.size());
    std::vector<Bytef> out(packed);
    ASSERT_EQ(compress2(out.data(), &packed, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 6), Z_OK);
    // Compressible means less than half the size is left, incompressible more than 99 percent. For
    // 1000 bytes, 499 counts as the first and 991 as the second, while 500 to 990 counts as
    // neither. Multiplying instead of dividing avoids rounding.
    if (packed * 2 < bytes.size()) ++compressible;
    if (packed * 100 > bytes.size() * 99) ++incompressible;
  }
  EXPECT_GE(compressible, 8u);
  EXPECT_GE(incompressible, 15u);
}

TEST_F(SampleContentTest, HiddenReadOnlyAndRomFilesAreWhatTheySay) {
  // Both bits are masked, so the hidden file must not be read-only as well, nor the read-only one
  // hidden. Each attribute can then be tested on its own.
  EXPECT_EQ(Attributes(sample::kHiddenPath) & (platform::kAttrHidden | platform::kAttrReadOnly), platform::kAttrHidden);
  EXPECT_EQ(Attributes(sample::kReadOnlyPath) & (platform::kAttrHidden | platform::kAttrReadOnly), platform::kAttrReadOnly);
  EXPECT_EQ(device_->files().DeleteFile(sample::kReadOnlyPath), err::kAccessDenied);
  std::unique_ptr<platform::File> f;
  // Opening an existing file for writing must be refused just as deleting is. kOpenExisting makes
  // sure the attempt cannot create anything.
  EXPECT_EQ(device_->files().CreateFile(sample::kReadOnlyPath, platform::kGenericWrite, 0,
                                        platform::CreateDisposition::kOpenExisting, 0, &f),
            err::kAccessDenied);

  EXPECT_TRUE(Attributes(sample::kRomFilePath) & platform::kAttrInRom);
  EXPECT_EQ(device_->files().DeleteFile(sample::kRomFilePath), err::kAccessDenied);
  size_t rom = 0, windows_not_rom = 0;
  for (const WalkedEntry& e : InternalFiles()) {
    // The closing backslash in the prefix keeps out a folder whose name merely begins with
    // Windows.
    const bool in_windows = StartsWithNoCase(e.path, u"\\Windows\\");
    // Each ROM file must lie below \Windows and be a system file, but not the other way round: the
    // second count shows that the folder also holds ordinary files.
    if (e.data.attributes & platform::kAttrInRom) {
      ++rom;
      EXPECT_TRUE(in_windows) << ToUtf8(e.path);
      EXPECT_TRUE(e.data.attributes & platform::kAttrSystem) << ToUtf8(e.path);
    } else if (in_windows) {
      ++windows_not_rom;
    }
  }
  EXPECT_GE(rom, 15u);
  EXPECT_GE(windows_not_rom, 10u);
}

TEST_F(SampleContentTest, SystemFoldersHoldWhatADeviceHolds) {
  const std::vector<std::u16string> shortcuts = Names(u"\\Windows\\Start Menu\\Programs\\*.lnk");
  EXPECT_GE(shortcuts.size(), 5u);
  EXPECT_EQ(Attributes(u"\\Windows\\Start Menu\\Programs\\Notes Plus.lnk") & platform::kAttrInRom, 0u);
  // The number before the # is the length of what follows: \Windows\calc.exe has 17 characters and
  // the two quotes make 19. A changed target needs a changed number.
  EXPECT_EQ(ReadDeviceFile(*device_, u"\\Windows\\Start Menu\\Programs\\Calculator.lnk"), "19#\"\\Windows\\calc.exe\"");
  for (const char16_t* pattern :
       {u"\\Windows\\Temp\\*", u"\\Windows\\Messaging\\Attachments\\*", u"\\Windows\\Favorites\\*.url",
        u"\\Windows\\*.ttf", u"\\Windows\\Fonts\\*.ttf", u"\\Program Files\\Notes Plus\\*.exe",
        u"\\Application Data\\Notes Plus\\*", u"\\Temp\\*"}) {
    EXPECT_FALSE(Names(pattern).empty()) << ToUtf8(pattern);
  }
  // The shell's special folders exist, and so do the folders named in the registry.
  for (const int id : {platform::kFolderDesktop, platform::kFolderPrograms, platform::kFolderPersonal,
                       platform::kFolderFavorites, platform::kFolderStartup, platform::kFolderRecent,
                       platform::kFolderStartMenu, platform::kFolderMyMusic, platform::kFolderFonts,
                       platform::kFolderAppData, platform::kFolderMyPictures, platform::kFolderWindows,
                       platform::kFolderProgramFiles}) {
    std::u16string path;
    // An assertion that ends the test, since path is used in the next line and would hold nothing
    // useful after a failure.
    ASSERT_EQ(platform::GetSpecialFolder(*device_, id, &path), 0u) << id;
    EXPECT_TRUE(Attributes(path) & platform::kAttrDirectory) << ToUtf8(path);
  }
  const std::u16string shell = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  for (const char16_t* value : {u"Cache", u"Cookies", u"History", u"Personal", u"Favorites", u"Startup", u"Desktop",
                                u"Recent", u"Programs", u"Fonts", u"AppData", u"My Music", u"My Pictures", u"My Video"}) {
    // Each value must hold a full path from the root, and that folder must exist, so the registry
    // and the file system of the sample are checked against each other.
    const std::u16string path = StringValue(RegRoot::kCurrentUser, shell, value);
    EXPECT_TRUE(StartsWithNoCase(path, u"\\")) << ToUtf8(path);
    EXPECT_TRUE(Attributes(path) & platform::kAttrDirectory) << ToUtf8(path);
  }
  EXPECT_EQ(StringValue(RegRoot::kCurrentUser, shell, u"Cache"), u"\\Windows\\Profiles\\guest\\Temporary Internet Files");
  for (const char16_t* value : {u"AttachPath", u"PropertyPath"}) {
    EXPECT_TRUE(Attributes(StringValue(RegRoot::kLocalMachine, u"System\\Inbox\\Settings", value)) &
                platform::kAttrDirectory);
  }
  EXPECT_EQ(StringValue(RegRoot::kLocalMachine, u"System\\ObjectStore", u"DefaultDBVol"),
            u"\\Documents and Settings\\default.vol");
  // The default database volume is in its folder.
  EXPECT_TRUE(Attributes(u"\\Documents and Settings") & platform::kAttrDirectory);
  // The comparison covers the whole folder, so an extra file fails it too. The volume is the one
  // that the DefaultDBVol value above names.
  EXPECT_EQ(Names(u"\\Documents and Settings\\*"), (std::vector<std::u16string>{u"default.vol"}));
  // The name is kept in the device's configuration and in the registry, and both must agree.
  EXPECT_EQ(StringValue(RegRoot::kLocalMachine, u"Ident", u"Name"),
            FromUtf8(device_->config().GetString("device", "name")));
}

TEST_F(SampleContentTest, TheOwnerAndTheRegistryRoots) {
  EXPECT_EQ(StringValue(RegRoot::kCurrentUser, u"ControlPanel\\Owner", u"Owner"), sample::kOwnerName);
  // Types and flags are gathered over all four roots, so each kind of value needs to occur just
  // once somewhere.
  std::set<uint32_t> types;
  bool default_value = false, name_with_backslash = false;
  for (const RegRoot root : {RegRoot::kClassesRoot, RegRoot::kCurrentUser, RegRoot::kLocalMachine, RegRoot::kUsers}) {
    const std::vector<std::string> lines = DumpRegistry(*device_, root);
    size_t keys = 0;
    for (const std::string& line : lines) {
      if (line.rfind("key|", 0) == 0) {
        ++keys;
        continue;
      }
      // value|path|name|type|hex
      const size_t name_at = line.find('|', 6) + 1;
      // The search for the name starts at 6, the length of "value|", and so skips the path. In
      // "value|A|N|1|00" name_at is 8 and type_at is 10, which gives the name "N" and the type 1.
      // This relies on a | not occurring inside a path or a name.
      const size_t type_at = line.find('|', name_at) + 1;
      const std::string name = line.substr(name_at, type_at - 1 - name_at);
      types.insert(static_cast<uint32_t>(std::stoul(line.substr(type_at, line.find('|', type_at) - type_at))));
      // An empty name stands for the default value of a key, which is read the same way with an
      // empty name below.
      default_value = default_value || name.empty();
      name_with_backslash = name_with_backslash || Contains(name, "\\");
    }
    EXPECT_GE(keys, 3u) << static_cast<uint32_t>(root);
  }
  for (const uint32_t type : {platform::kRegNone, platform::kRegSz, platform::kRegExpandSz, platform::kRegBinary,
                              platform::kRegDword, platform::kRegMultiSz}) {
    EXPECT_TRUE(types.count(type)) << type;
  }
  EXPECT_TRUE(default_value);
  EXPECT_TRUE(name_with_backslash);
  EXPECT_EQ(StringValue(RegRoot::kClassesRoot, u".txt", u""), u"txtfile");
  EXPECT_FALSE(StringValue(RegRoot::kClassesRoot, u"txtfile\\Shell\\Open\\Command", u"").empty());
  platform::RegValue v;
  // Read directly, because StringValue accepts strings only and this value is compared with the
  // bytes of a DWORD.
  EXPECT_EQ(device_->registry().GetValue(RegRoot::kLocalMachine, u"System\\State\\Phone", u"Status", &v), 0u);
  EXPECT_EQ(v.data, platform::RegDwordData(0));
  platform::RegKey key;
  for (const char16_t* path : {u"Drivers\\BuiltIn\\SDHC", u"Drivers\\Active\\01", u"Software\\Microsoft\\Today"}) {
    EXPECT_EQ(device_->registry().OpenKey(platform::RegKey::Root(RegRoot::kLocalMachine), path, false, &key), 0u)
        << ToUtf8(path);
  }
}

TEST_F(SampleContentTest, TheStorageCardIsInsertedAndHoldsFiles) {
  const std::vector<platform::CardConfig> cards = device_->cards();
  // Ends the test when the count is wrong, since cards[0] is read right after.
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].folder_name, sample::kCardName);
  EXPECT_TRUE(cards[0].inserted);
  EXPECT_EQ(cards[0].manufacturer_id, sample::kCardManufacturer);
  EXPECT_EQ(cards[0].serial_number, sample::kCardSerial);
  ASSERT_EQ(device_->FindFlashCards().size(), 1u);
  std::vector<uint8_t> id;
  // Only success is checked here; the maker and serial number are compared through the card's
  // configuration above.
  EXPECT_EQ(device_->QueryStorageId(CardRoot() + u"\\Vol:", 256, &id), 0u);
  size_t photos = 0, music = 0, documents = 0, large = 0;
  for (const WalkedEntry& e : CardFiles()) {
    // The comparisons are added as 0 or 1. In the music line the whole && expression is worked out
    // before it is added, so an mp3 outside the Music folder does not count.
    photos += EndsWithNoCase(e.path, u".jpg");
    music += StartsWithNoCase(e.path, CardRoot() + u"\\Music\\") && EndsWithNoCase(e.path, u".mp3");
    documents += EndsWithNoCase(e.path, u".doc") || EndsWithNoCase(e.path, u".txt");
    large += e.data.size > kSmallLimit;
  }
  EXPECT_GE(photos, 3u);
  EXPECT_GE(music, 1u);
  EXPECT_GE(documents, 1u);
  EXPECT_GE(large, 1u);
}

TEST_F(SampleContentTest, TheToolShowsTheSample) {
  const std::string root = *dir_ + "/device";
  ToolResult r = RunDeviceTool({"--device", root, "ls", "\\Windows\\*.dll"});
  EXPECT_EQ(r.code, 0);
  // The whole line is compared, with its spacing and line end, so a change to the columns of ls
  // must be made here too.
  EXPECT_TRUE(Contains(r.output, "--hs-R-        49152  2009-10-14 12:00:00  coredll.dll\n")) << r.output;
  r = RunDeviceTool({"--device", root, "rm", "\\Windows\\coredll.dll"});
  // The tool must report the refusal with exit code 1 and the system's access denied number. The
  // file is still there afterwards, so the other tests are not affected.
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Contains(r.output, "error 5")) << r.output;
  r = RunDeviceTool({"--device", root, "info"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(Contains(r.output, "Owner:          Alex Morgan")) << r.output;
  EXPECT_TRUE(Contains(r.output, "  Storage Card     inserted, id \"SanDisk\" / \"3A7F21C4\"")) << r.output;
  EXPECT_TRUE(Contains(r.output, "\n  \\Storage Card    ")) << r.output;
}

// Everything of a device that a backup would see, with the bytes of the files.
std::vector<std::string> Snapshot(Device& device) {
  // Builds one line of text for each file, folder and registry entry, so that two devices can be
  // compared line by line. What is bound to differ between devices is replaced by something stable
  // or left out before the lines are sorted.
  std::vector<std::string> out;
  std::vector<WalkedEntry> entries = WalkFiles(device, u"\\");
  const std::vector<WalkedEntry> card = WalkFiles(device, CardRoot());
  entries.insert(entries.end(), card.begin(), card.end());
  for (const WalkedEntry& e : entries) {
    // The object identifiers are each device's own: the volume files differ with them and
    // so do the names of the message files (their content does not).
    if (EndsWithNoCase(e.path, u".vol")) {
      // The path alone is recorded, so a missing volume is still noticed although its content is
      // not compared.
      out.push_back(ToUtf8(e.path) + " volume");
      continue;
    }
    if (EndsWithNoCase(e.path, u".mpb") || EndsWithNoCase(e.path, u".att")) {
      const std::string bytes = ReadDeviceFile(device, e.path);
      // The name is left out and the time and checksum are kept. Two files with equal time and
      // content give two equal lines, so a lost one still shows in the count.
      out.push_back("message file " + std::to_string(e.data.last_write_time) + " " +
                    std::to_string(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()))));
      continue;
    }
    const bool folder = (e.data.attributes & platform::kAttrDirectory) != 0;
    // The attribute alone decides this, and entries that have it are compared without their times.
    const bool card_root = (e.data.attributes & platform::kAttrTemporary) != 0;
    std::string line = Concat({ToUtf8(e.path), " ", std::to_string(e.data.attributes), " ", std::to_string(e.data.size)});
    if (!card_root) {
      line += Concat({" ", std::to_string(e.data.last_write_time)});
      // The read-only file keeps the creation time of its making.
      if (e.path != sample::kReadOnlyPath) line += Concat({" ", std::to_string(e.data.creation_time)});
    }
    if (!folder) {
      const std::string bytes = ReadDeviceFile(device, e.path);
      // A checksum stands for the bytes, which keeps the lines short enough to print when they
      // differ.
      line += Concat({" ", std::to_string(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())))});
    }
    out.push_back(std::move(line));
  }
  for (const RegRoot root : {RegRoot::kClassesRoot, RegRoot::kCurrentUser, RegRoot::kLocalMachine, RegRoot::kUsers}) {
    for (const std::string& line : DumpRegistry(device, root)) {
      // The values that hold identifiers of notification records.
      if (line.find("AlarmHandle") != std::string::npos || line.find("\\City") != std::string::npos) continue;
      // Reached only by lines without the two skipped texts. The search covers the whole line, so
      // a key path that contains one of them is left out as well.
      out.push_back(line);
    }
  }
  // Sorting comes last, because names that differ between devices can change the order of the
  // walk; after it, equal content stands at equal positions.
  std::sort(out.begin(), out.end());
  return out;
}

// Uses no fixture, as it needs two fresh devices made by separate runs of the tool and not the
// shared one.
TEST(SampleContentRepeatTest, TwoSampleDevicesHoldTheSameContent) {
  const std::string dir = MakeTempDir("samples");
  std::vector<std::vector<std::string>> snapshots;
  for (const char* name : {"/first", "/second"}) {
    const ToolResult r = RunDeviceTool({"create", dir + name, "--sample"});
    ASSERT_EQ(r.code, 0) << r.output;
    std::unique_ptr<Device> device;
    ASSERT_EQ(Device::Open(dir + name, &device), 0u);
    snapshots.push_back(Snapshot(*device));
  }
  // Without a lower limit two empty snapshots would pass as equal.
  EXPECT_GE(snapshots[0].size(), 300u);
  // Ends the test on different sizes, because the loop below uses the same index for both lists
  // and would read past the end of a shorter second one.
  ASSERT_EQ(snapshots[0].size(), snapshots[1].size());
  // Goes on after a mismatch so that all of them are printed. A single changed line can sort to
  // another place and then shows up as several mismatches.
  for (size_t i = 0; i < snapshots[0].size(); ++i) EXPECT_EQ(snapshots[0][i], snapshots[1][i]);
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace talvo::testing
