// talvo-device, run as the real binary against fresh device folders; what it did is
// checked through a Device opened here, as another program of the device would see it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/clock/clock.h"
#include "platform/device.h"
#include "platform/power/sim_card.h"
#include "platform/shell/shell_service.h"
#include "platform/registry/registry.h"
#include "platform/process/process_table.h"
#include "tests/support/device_programs.h"
#include "tests/support/run_tool.h"
#include "tools/tests/tool_test_support.h"
#include "tests/support/error_matchers.h"

namespace talvo::testing {
namespace {

namespace fs = std::filesystem;
using platform::Device;

// An empty part is found in any text, so callers pass the piece of output they really expect.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Gives each test a temp folder of its own, with root_ naming a device inside it that is not
// created yet. Tests act through the tool, by On or RunDeviceTool, and check through Open, so a
// result counts only once it can be read back from outside the tool's process.
class DeviceToolTest : public ::testing::Test {
 protected:
  // Only the path of the device is formed here. Tests that need a device call Create first; the
  // others rely on root_ being absent, to see that a failing command leaves nothing there.
  void SetUp() override {
    dir_ = MakeTempDir("devtool");
    root_ = dir_ + "/device";
  }
  // Runs after the test body has returned, so Device objects local to the body are already
  // destroyed when their folder goes. The error_code overload keeps a failed removal from
  // throwing.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs the tool on this test's device.
  ToolResult On(std::vector<std::string> args) {
    // --device is a global option and has to stand before the command word: {"info"} becomes
    // {"--device", root_, "info"}. args is a copy, so the caller's list stays as it was and can be
    // used again in failure messages.
    args.insert(args.begin(), {"--device", root_});
    return RunDeviceTool(args);
  }
  void Create() {
    const ToolResult r = RunDeviceTool({"create", root_});
    // ASSERT_EQ returns from Create alone, not from the test that called it; the failure is
    // recorded and the test body goes on.
    ASSERT_EQ(r.code, 0) << r.output;
  }
  std::unique_ptr<Device> Open() {
    std::unique_ptr<Device> d;
    // EXPECT, because an ASSERT cannot be used in a function that returns a value. After a failed
    // open the caller gets whatever d holds, so a test that wants to stop there checks the pointer
    // itself.
    EXPECT_EQ(Device::Open(root_, &d), 0u);
    return d;
  }
  std::string WriteHostFile(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // tool can read the whole file as soon as the path is returned. A file of the same name is
    // replaced.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // A file that cannot be opened reads as an empty string, the same as an empty file. Comparing
  // with non-empty content therefore also proves that the file exists.
  static std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Host files, output folders and the device all lie below this folder, so the one removal in
  // TearDown covers them.
  std::string dir_;
  std::string root_;
};

TEST_F(DeviceToolTest, CreateMakesAnEmptyDeviceAndRefusesAnExistingOne) {
  ToolResult r = RunDeviceTool({"create", root_});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(Contains(r.output, "Created a device at")) << r.output;
  {
    std::unique_ptr<Device> d = Open();
    ASSERT_TRUE(d);
    std::unique_ptr<platform::FindHandle> h;
    platform::FindData first;
    // A search for everything in the root ends at once with "no more files", which shows that
    // plain create adds no folders either.
    EXPECT_EQ(d->files().FindFirst(u"\\*", &h, &first), err::kNoMoreFiles);
    EXPECT_TRUE(d->cards().empty());
    platform::RegValue v;
    EXPECT_EQ(d->registry().GetValue(platform::RegRoot::kCurrentUser, u"ControlPanel\\Owner", u"Owner", &v),
              err::kFileNotFound);
  }
  // The same refusal is expected for the folder given as an argument, for a request with sample
  // content, and for the folder named by --device. The first element spells out its type so that
  // the braced list can be deduced.
  for (const auto& again : {std::vector<std::string>{"create", root_}, {"create", root_, "--sample"},
                            {"--device", root_, "create"}}) {
    r = RunDeviceTool(again);
    // Exit code 1 means the command line was well formed but the device could not do it; malformed
    // command lines exit with 2. Error 183 is the Win32 code for "already exists".
    EXPECT_EQ(r.code, 1) << r.output;
    EXPECT_TRUE(Contains(r.output, "error 183")) << r.output;
  }
  // Nothing of the sample was written into the device that was there.
  std::unique_ptr<Device> d = Open();
  EXPECT_TRUE(d->cards().empty());
}

TEST_F(DeviceToolTest, CommandsOnAMissingDeviceFailAndCreateNothing) {
  const ToolResult r = On({"info"});
  EXPECT_EQ(r.code, 1) << r.output;
  EXPECT_TRUE(Contains(r.output, "no device at " + root_)) << r.output;
  // A mistyped folder must not turn into a new, empty device just because a command was run on it.
  EXPECT_FALSE(Device::Exists(root_));
}

TEST_F(DeviceToolTest, TheDefaultDeviceIsCreatedWithSampleContentOnFirstUse) {
  // The per-user default lives below $XDG_DATA_HOME; only it is created on demand.
  const char* old_device = std::getenv("TALVO_DEVICE");
  // Copied at once, because the pointer getenv returns may no longer be valid after the setenv and
  // unsetenv calls below.
  const std::string saved_device = old_device ? old_device : "";
  const char* old_xdg = std::getenv("XDG_DATA_HOME");
  const std::string saved_xdg = old_xdg ? old_xdg : "";
  // A device named by this variable would be used instead of the per-user default, so it has to be
  // gone before the first run.
  unsetenv("TALVO_DEVICE");
  setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  const std::string default_root = dir_ + "/talvo-backup/device";
  // The first run has to create the device and the second has to find it. Only the pair shows that
  // creation happens once.
  const ToolResult first = RunDeviceTool({"info"});
  const ToolResult second = RunDeviceTool({"info"});
  setenv("TALVO_DEVICE", (dir_ + "/elsewhere").c_str(), 1);
  const ToolResult named = RunDeviceTool({"info"});
  // The environment is put back before anything is checked, since later tests in this process
  // share it. A variable that was unset is unset again rather than set to an empty string, which
  // is why the pointers are tested and not the saved copies.
  if (old_device) setenv("TALVO_DEVICE", saved_device.c_str(), 1); else unsetenv("TALVO_DEVICE");
  if (old_xdg) setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1); else unsetenv("XDG_DATA_HOME");

  EXPECT_EQ(first.code, 0) << first.output;
  EXPECT_TRUE(Contains(first.output, "created a new device with sample content at " + default_root)) << first.output;
  EXPECT_TRUE(Contains(first.output, "Owner:          Alex Morgan")) << first.output;
  EXPECT_EQ(second.code, 0) << second.output;
  EXPECT_FALSE(Contains(second.output, "created a new device")) << second.output;
  // A device named in the environment must exist.
  EXPECT_EQ(named.code, 1) << named.output;
  EXPECT_TRUE(Contains(named.output, "no device at " + dir_ + "/elsewhere")) << named.output;
  EXPECT_FALSE(Device::Exists(dir_ + "/elsewhere"));
}

TEST_F(DeviceToolTest, SettingsRoundTrip) {
  Create();
  // The values cover the accepted notations: a negative offset, sizes with an M suffix, a size in
  // hex (0x100000 is 1048576 bytes) and UTF-8 text beyond ASCII. memory takes the total first,
  // then the available part.
  const std::vector<std::vector<std::string>> settings = {
      {"set", "os-version", "4.21.1088"},    {"set", "oem", "HTC Wizard"},
      {"set", "language", "German"},         {"set", "time-zone", "Europe/Berlin"},
      {"set", "clock-offset", "-3600"},      {"set", "memory", "64M", "16M"},
      {"set", "store-capacity", "0x100000"}, {"set", "owner", "Zo\xC3\xAB \xC3\x85gren"},
  };
  // Each setting is written by a separate run of the tool, so the checks below also show that a
  // later run keeps what earlier ones stored.
  for (const auto& s : settings) {
    const ToolResult r = On(s);
    EXPECT_EQ(r.code, 0) << s[1] << ": " << r.output;
  }
  std::unique_ptr<Device> d = Open();
  const platform::OsVersion v = d->os_version();
  EXPECT_EQ(v.major, 4u);
  EXPECT_EQ(v.minor, 21u);
  EXPECT_EQ(v.build, 1088u);
  EXPECT_EQ(d->oem_info(), u"HTC Wizard");
  EXPECT_EQ(d->default_language(), u"German");
  EXPECT_EQ(d->config().GetString("device", "time_zone"), "Europe/Berlin");
  EXPECT_EQ(d->config().GetInt("device", "clock_offset_seconds", 0), -3600);
  // 64M has to come back as 64 << 20 = 67108864 bytes: the suffix counts in units of 1024 * 1024,
  // not in millions.
  EXPECT_EQ(d->memory_status().total_physical, 64u << 20);
  EXPECT_EQ(d->memory_status().available_physical, 16u << 20);
  platform::DiskSpace space;
  // The store capacity is seen by programs as the size of the volume at the root.
  ASSERT_EQ(d->files().GetDiskFreeSpace(u"\\", &space), 0u);
  EXPECT_EQ(space.total_bytes, 1u << 20);
  platform::RegValue owner;
  ASSERT_EQ(d->registry().GetValue(platform::RegRoot::kCurrentUser, u"ControlPanel\\Owner", u"Owner", &owner), 0u);
  EXPECT_EQ(owner.type, platform::kRegSz);
  // The owner was given in UTF-8 but is stored as registry string data, so it is compared with the
  // same text built from a UTF-16 literal.
  EXPECT_EQ(owner.data, platform::RegStringData(u"Zo\u00EB \u00C5gren"));

  const ToolResult info = On({"info"});
  ASSERT_EQ(info.code, 0) << info.output;
  // The load follows from the two sizes: 64M - 16M = 48M in use, and 48 / 64 is 75%. The device
  // time is checked for its label only, since its value moves on between runs.
  for (const char* shown : {"OS version:     4.21.1088", "OEM:            HTC Wizard", "Language:       German",
                            "Time zone:      Europe/Berlin", "Clock offset:   -3600 s",
                            "Owner:          Zo\xC3\xAB \xC3\x85gren", "Object store:   1048576 bytes",
                            "67108864 bytes (64.00 MB) total, 16777216 bytes (16.00 MB) available (75% in use)",
                            "Device time:    ", "Free space:\n  \\"}) {
    EXPECT_TRUE(Contains(info.output, shown)) << shown << "\n" << info.output;
  }
}

TEST_F(DeviceToolTest, BadSettingsAreRefusedAndChangeNothing) {
  Create();
  // The configuration is kept as raw bytes, so even a rewrite with the same meaning but another
  // layout would show up in the comparison at the end.
  const std::string before = ReadHostFile(root_ + "/device.conf");
  // Besides unknown names and missing values, the list has time zones given as paths, which must
  // not reach files outside the zone database, available memory larger than the total (16M, 64M),
  // and a line break that would split a line of text.
  const std::vector<std::vector<std::string>> bad = {
      {"set", "time-zone", "Mars/Olympus_Mons"}, {"set", "time-zone", "../../../etc/passwd"},
      {"set", "time-zone", "/etc/localtime"},    {"set", "memory", "16M", "64M"},
      {"set", "memory", "64M"},                  {"set", "clock-offset", "12x"},
      {"set", "os-version", "five"},             {"set", "os-version", "5"},
      {"set", "store-capacity", "-1"},           {"set", "oem", "two\nlines"},
      {"set", "colour", "red"},                  {"set", "owner"},
  };
  for (const auto& args : bad) {
    const ToolResult r = On(args);
    // Code 2 rather than 1: the value is rejected as a usage error, although the device exists and
    // could be opened.
    EXPECT_EQ(r.code, 2) << args[1] << ": " << r.output;
  }
  EXPECT_EQ(ReadHostFile(root_ + "/device.conf"), before);
}

TEST_F(DeviceToolTest, CardsAreAddedEjectedInsertedAndRemoved) {
  Create();
  const std::string host = dir_ + "/sd-host";
  ToolResult r = On({"card", "add", "SD Card", "--manufacturer", "Kingston", "--serial", "00A1B2", "--capacity",
                     "2M", "--host-folder", host});
  ASSERT_EQ(r.code, 0) << r.output;
  // A device that is open meanwhile, as another program of the device.
  std::unique_ptr<Device> watcher = Open();
  {
    // A device opened afresh sees what the tool stored. It is closed at the end of the block,
    // while watcher stays open through the steps that follow.
    std::unique_ptr<Device> d = Open();
    const std::vector<platform::CardConfig> cards = d->cards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].folder_name, u"SD Card");
    EXPECT_EQ(cards[0].host_folder, host);
    EXPECT_EQ(cards[0].capacity, 2u << 20);
    EXPECT_TRUE(cards[0].inserted);
    std::vector<uint8_t> id;
    ASSERT_EQ(d->QueryStorageId(u"\\SD Card\\Vol:", 256, &id), 0u);
    const std::string reply(id.begin(), id.end());
    // The length 9 keeps the zero byte after the eight letters; without it the literal would be
    // cut at the zero. The serial is thus expected directly behind the manufacturer's terminator.
    EXPECT_TRUE(Contains(reply, std::string("Kingston\0", 9) + "00A1B2")) << reply;
    platform::DiskSpace space;
    ASSERT_EQ(d->files().GetDiskFreeSpace(u"\\SD Card", &space), 0u);
    // The card reports its own capacity, 2M = 2097152 bytes, and not that of the object store.
    EXPECT_EQ(space.total_bytes, 2u << 20);
  }
  // A target that ends in a backslash is a folder, and the file keeps its host name there. The
  // device path then maps straight to a file in the card's host folder, which the next check reads
  // without the device.
  r = On({"put", WriteHostFile("photo.jpg", "\xFF\xD8\xFF\xE0 not much of a photo"), "\\SD Card\\"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(ReadHostFile(host + "/photo.jpg"), "\xFF\xD8\xFF\xE0 not much of a photo");
  uint32_t attributes = 0;
  EXPECT_EQ(watcher->files().GetAttributes(u"\\SD Card\\photo.jpg", &attributes), 0u);

  // The name is given in lower case on purpose: cards are matched without regard to case.
  r = On({"card", "eject", "sd card"});
  ASSERT_EQ(r.code, 0) << r.output;
  // "Path not found" rather than "file not found": with the card out, its folder is gone too, not
  // just the file. watcher was opened before the eject, so an open device must notice the change
  // made by another process.
  EXPECT_EQ(watcher->files().GetAttributes(u"\\SD Card\\photo.jpg", &attributes), err::kPathNotFound);
  EXPECT_TRUE(watcher->FindFlashCards().empty());
  // Ejecting keeps the card's entry and only clears inserted. That is what lets "card insert"
  // bring it back by name alone, without its host folder or capacity.
  EXPECT_FALSE(Open()->cards()[0].inserted);
  r = On({"card", "list"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(Contains(r.output, "SD Card\tejected\tmanufacturer=Kingston\tserial=00A1B2\tcapacity=2097152\t" + host))
      << r.output;

  r = On({"card", "insert", "SD Card"});
  ASSERT_EQ(r.code, 0) << r.output;
  // The same path works again in the device that stayed open throughout, with no reopening needed
  // after the insert.
  EXPECT_EQ(watcher->files().GetAttributes(u"\\SD Card\\photo.jpg", &attributes), 0u);
  ASSERT_EQ(watcher->FindFlashCards().size(), 1u);
  // A card's folder is told from an ordinary one by the temporary attribute next to the directory
  // attribute.
  EXPECT_EQ(watcher->FindFlashCards()[0].attributes, platform::kAttrDirectory | platform::kAttrTemporary);

  // Three refusals with their Win32 codes: 183 for a name already taken, 2 for a card that does
  // not exist, and 123 for a name that cannot be a folder name because of its backslash. All are
  // well-formed requests, hence exit code 1.
  r = On({"card", "add", "SD Card"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Contains(r.output, "error 183")) << r.output;
  r = On({"card", "eject", "No Such Card"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Contains(r.output, "error 2")) << r.output;
  r = On({"card", "add", "Bad\\Name"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Contains(r.output, "error 123")) << r.output;

  r = On({"card", "remove", "SD Card"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(Open()->cards().empty());
  EXPECT_EQ(ReadHostFile(host + "/photo.jpg"), "\xFF\xD8\xFF\xE0 not much of a photo");  // content stays
}

// One registry value seen from three sides: the words that set it, the type and raw bytes that
// must be stored, and the text that must come back.
struct RegCase {
  std::vector<std::string> set;  // TYPE and VALUEs
  uint32_t type;
  // The stored bytes exactly, with string terminators included.
  std::vector<uint8_t> data;
  std::string text;  // what `reg get` prints
};

// UTF-16LE bytes of a literal, embedded zeros included, plus a terminator.
template <size_t N>
std::vector<uint8_t> Utf16(const char16_t (&literal)[N]) {
  // N counts the literal's own terminator, so u"" gives {0, 0}. A multi-string literal that ends
  // in an explicit \0 therefore yields two zero units: the end of the last string and the end of
  // the list.
  std::vector<uint8_t> out;
  for (size_t i = 0; i < N; ++i) {
    // Low byte first, whatever the byte order of the host: U+00F6 becomes F6 00.
    out.push_back(static_cast<uint8_t>(literal[i]));
    out.push_back(static_cast<uint8_t>(literal[i] >> 8));
  }
  return out;
}

TEST_F(DeviceToolTest, RegistryValuesOfEveryTypeRoundTripByteExact) {
  Create();
  // Where text and bytes differ: -2 wraps to 0xFFFFFFFE and prints as 4294967294; dword stores its
  // low byte first and dword_be its high byte first; binary takes several values and ignores
  // separators. A single multi_sz value is split at "|", but with two or more values each is one
  // string, so "x|y" and "z" stay two strings. An empty list is one zero unit. A type can also be
  // given by number, here 11, with its data in hex.
  const std::vector<RegCase> cases = {
      {{"sz", "Hello, W\xC3\xB6rld"}, platform::kRegSz, Utf16(u"Hello, W\u00F6rld"), "Hello, W\xC3\xB6rld"},
      {{"sz", ""}, platform::kRegSz, {0, 0}, ""},
      {{"expand_sz", "%ProgramFiles%\\Common"}, platform::kRegExpandSz, Utf16(u"%ProgramFiles%\\Common"),
       "%ProgramFiles%\\Common"},
      {{"dword", "4294967295"}, platform::kRegDword, {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
      {{"dword", "0x12345678"}, platform::kRegDword, {0x78, 0x56, 0x34, 0x12}, "305419896"},
      {{"dword", "-2"}, platform::kRegDword, {0xFE, 0xFF, 0xFF, 0xFF}, "4294967294"},
      {{"dword_be", "0x01020304"}, platform::kRegDwordBigEndian, {1, 2, 3, 4}, "16909060"},
      {{"binary", "00ff10", "20"}, platform::kRegBinary, {0x00, 0xFF, 0x10, 0x20}, "00ff1020"},
      {{"binary", "DE:ad be,EF"}, platform::kRegBinary, {0xDE, 0xAD, 0xBE, 0xEF}, "deadbeef"},
      {{"multi_sz", "a|b|\xC3\x9Cn"}, platform::kRegMultiSz, Utf16(u"a\0b\0\u00DCn\0"), "a\nb\n\xC3\x9Cn"},
      {{"multi_sz", "x|y", "z"}, platform::kRegMultiSz, Utf16(u"x|y\0z\0"), "x|y\nz"},
      {{"multi_sz"}, platform::kRegMultiSz, {0, 0}, ""},
      {{"none"}, platform::kRegNone, {}, ""},
      {{"none", "0102"}, platform::kRegNone, {1, 2}, "0102"},
      {{"11", "0807060504030201"}, 11, {8, 7, 6, 5, 4, 3, 2, 1}, "0807060504030201"},
  };
  const std::string key = "HKLM\\Software\\Test Values";
  for (size_t i = 0; i < cases.size(); ++i) {
    // The names v0, v1 and so on tie each stored value to its index in cases. The loop further
    // down builds them the same way.
    std::vector<std::string> args = {"reg", "set", key, Concat({"v", std::to_string(i)})};
    args.insert(args.end(), cases[i].set.begin(), cases[i].set.end());
    const ToolResult r = On(args);
    ASSERT_EQ(r.code, 0) << i << ": " << r.output;
  }
  // The default value, and a name that is a path.
  ASSERT_EQ(On({"reg", "set", "HKEY_CURRENT_USER\\Software\\Names", "", "sz", "the default"}).code, 0);
  ASSERT_EQ(On({"reg", "set", "hkcu\\Software\\Names", "\\My Documents\\a.doc", "dword", "7"}).code, 0);

  std::unique_ptr<Device> d = Open();
  // This registry object stays open while the tool is run again and again below, so it also shows
  // that changes by another process become visible in it.
  platform::Registry& registry = d->registry();
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string name = Concat({"v", std::to_string(i)});
    platform::RegValue v;
    ASSERT_EQ(registry.GetValue(platform::RegRoot::kLocalMachine, u"Software\\Test Values", FromUtf8(name), &v), 0u);
    EXPECT_EQ(v.type, cases[i].type) << i;
    // The bytes are compared, not the text, because text alone would not show a missing terminator
    // or the wrong byte order.
    EXPECT_EQ(v.data, cases[i].data) << i;
    ToolResult r = On({"reg", "get", key, name});
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output, cases[i].text + "\n") << i;
    r = On({"reg", "get", "--type", key, name});
    // The printed type is the very word used to set it, so a type given as "11" comes back as "11"
    // and the output can be fed to "reg set" again.
    EXPECT_EQ(r.output, cases[i].set[0] + "\n") << i;
  }
  ToolResult r = On({"reg", "get", "--hex", key, "v0"});
  // The hex form shows what is stored, terminator included: 12 characters and one zero unit of 2
  // bytes each make 26 bytes, or 52 digits.
  EXPECT_EQ(r.output, "480065006c006c006f002c0020005700f60072006c0064000000\n");
  platform::RegValue v;
  ASSERT_EQ(registry.GetValue(platform::RegRoot::kCurrentUser, u"Software\\Names", u"", &v), 0u);
  EXPECT_EQ(v.data, Utf16(u"the default"));
  ASSERT_EQ(registry.GetValue(platform::RegRoot::kCurrentUser, u"Software\\Names", u"\\My Documents\\a.doc", &v), 0u);
  EXPECT_EQ(v.data, (std::vector<uint8_t>{7, 0, 0, 0}));
  // Without a value name, "reg get" reads the key's default value, the one set above under an
  // empty name.
  r = On({"reg", "get", "HKCU\\Software\\Names"});
  EXPECT_EQ(r.output, "the default\n");

  r = On({"reg", "list", "HKCU\\Software\\Names"});
  EXPECT_EQ(r.code, 0);
  // The default value is listed as @, since its name is empty. A name that looks like a path is
  // printed as it is and is not taken for a subkey.
  EXPECT_EQ(r.output,
            "HKEY_CURRENT_USER\\Software\\Names\n"
            "  @ = sz \"the default\"\n"
            "  \"\\My Documents\\a.doc\" = dword 0x00000007 (7)\n");
  // Subkeys stand in brackets, and the listing does not descend: the values of Names do not
  // appear.
  r = On({"reg", "list", "HKCU\\Software"});
  EXPECT_EQ(r.output, "HKEY_CURRENT_USER\\Software\n  [Names]\n");

  r = On({"reg", "delete", "HKCU\\Software\\Names", "\\My Documents\\a.doc"});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(registry.GetValue(platform::RegRoot::kCurrentUser, u"Software\\Names", u"\\My Documents\\a.doc", &v),
            err::kFileNotFound);
  r = On({"reg", "get", "HKCU\\Software\\Names", "\\My Documents\\a.doc"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Contains(r.output, "error 2")) << r.output;
  // Deleting a key takes its subkeys with it. Names still held its default value and must be gone
  // as well.
  r = On({"reg", "delete", "HKCU\\Software"});
  EXPECT_EQ(r.code, 0) << r.output;
  platform::RegKey gone;
  EXPECT_EQ(registry.OpenKey(platform::RegKey::Root(platform::RegRoot::kCurrentUser), u"Software\\Names", false, &gone),
            err::kFileNotFound);
  r = On({"reg", "list", "HKCU\\Software"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Contains(r.output, "error 2")) << r.output;
}

TEST_F(DeviceToolTest, MalformedRegistryRequestsAreUsageErrors) {
  Create();
  // Some of the less obvious cases: 4294967296 is one more than 32 bits can hold; size suffixes
  // such as K do not apply to a dword; "abc" has an odd number of hex digits; "a||b" holds an
  // empty string, which would end a multi-string early; --hex and --type exclude each other; and a
  // root such as HKLM cannot be deleted.
  const std::vector<std::vector<std::string>> bad = {
      {"reg", "set", "HKXX\\Software", "n", "sz", "v"},
      {"reg", "set", "HKLM\\Software", "n", "qword2", "v"},
      {"reg", "set", "HKLM\\Software", "n", "dword", "4294967296"},
      {"reg", "set", "HKLM\\Software", "n", "dword", "12K"},
      {"reg", "set", "HKLM\\Software", "n", "dword", "1", "2"},
      {"reg", "set", "HKLM\\Software", "n", "binary", "abc"},
      {"reg", "set", "HKLM\\Software", "n", "binary"},
      {"reg", "set", "HKLM\\Software", "n", "sz"},
      {"reg", "set", "HKLM\\Software", "n", "multi_sz", "a||b"},
      {"reg", "set", "HKLM\\Software", "n"},
      {"reg", "get", "--hex", "--type", "HKLM\\Software", "n"},
      {"reg", "delete", "HKLM"},
      {"reg", "frob", "HKLM"},
  };
  for (const auto& args : bad) {
    const ToolResult r = On(args);
    // The sixth argument is shown only where there is one, since several of the lists are shorter.
    EXPECT_EQ(r.code, 2) << args[1] << " " << (args.size() > 5 ? args[5] : "") << ": " << r.output;
  }
  platform::RegKey key;
  // The requests must be rejected before the key is created. Not even an empty Software key may be
  // left behind.
  EXPECT_EQ(Open()->registry().OpenKey(platform::RegKey::Root(platform::RegRoot::kLocalMachine), u"Software", false, &key),
            err::kFileNotFound);
}

TEST_F(DeviceToolTest, FilesGoInAndOutThroughTheDevice) {
  Create();
  // Random bytes contain zeros, line ends and values above 127, so any text conversion on the way
  // would show. The fixed seed gives the same content in every run.
  std::string bytes(100000, '\0');
  std::mt19937 gen(7);
  for (char& c : bytes) c = static_cast<char>(gen());
  const std::string host = WriteHostFile("report.bin", bytes);
  // 2024-05-06 12:00:00 UTC: the same day in every time zone.
  const auto host_time = std::chrono::file_clock::from_sys(
      std::chrono::sys_seconds{std::chrono::seconds{1714996800}});
  fs::last_write_time(host, host_time);

  ToolResult r = On({"mkdir", "-p", "\\A\\B\\C"});
  ASSERT_EQ(r.code, 0) << r.output;
  // With -p an existing folder counts as success; the plain form below reports 183 for it, and 3,
  // path not found, when the parent is missing.
  EXPECT_EQ(On({"mkdir", "-p", "\\A\\B"}).code, 0);
  r = On({"mkdir", "\\A"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Contains(r.output, "error 183")) << r.output;
  r = On({"mkdir", "\\X\\Y"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Contains(r.output, "error 3")) << r.output;

  r = On({"put", host, "\\A\\B\\"});
  ASSERT_EQ(r.code, 0) << r.output;
  {
    std::unique_ptr<Device> d = Open();
    // The file is read under a name in other letter case than it was stored with: the device's
    // paths ignore case.
    EXPECT_EQ(ReadDeviceFile(*d, u"\\a\\b\\REPORT.BIN"), bytes);
    platform::FindData info;
    ASSERT_EQ(d->files().GetInfo(u"\\A\\B\\report.bin", &info), 0u);
    // The host time is turned from Unix seconds into a UTC file time and then into local time,
    // because the device keeps its file times in local time. Comparing with utc directly would
    // hold only where the zone's offset is zero.
    const FileTime utc = UnixSecondsToFileTime(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(host_time).time_since_epoch())
            .count());
    EXPECT_EQ(info.last_write_time, platform::UtcToLocal(utc));
  }
  r = On({"ls", "\\A\\B"});
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(Contains(r.output, "d------        <DIR>")) << r.output;
  // Only the date is checked. The time of day that follows depends on the time zone in effect.
  EXPECT_TRUE(Contains(r.output, "----a--       100000  2024-05-06 ")) << r.output;
  EXPECT_TRUE(Contains(r.output, "  report.bin\n")) << r.output;
  r = On({"ls", "-R", "\\A"});
  EXPECT_TRUE(Contains(r.output, "  \\A\\B\\C\n")) << r.output;
  EXPECT_TRUE(Contains(r.output, "  \\A\\B\\report.bin\n")) << r.output;

  // Replacing a file: the new content in place, no temporary left beside it.
  r = On({"put", WriteHostFile("small.txt", "second version"), "\\A\\B\\report.bin"});
  ASSERT_EQ(r.code, 0) << r.output;
  {
    std::unique_ptr<Device> d = Open();
    EXPECT_EQ(ReadDeviceFile(*d, u"\\A\\B\\report.bin"), "second version");
    std::vector<std::u16string> names;
    for (const WalkedEntry& e : WalkFiles(*d, u"\\A")) names.push_back(e.path);
    // The order counts as well: a folder comes directly before its contents. An extra entry, such
    // as a leftover temporary file, would make the lists differ.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"\\A\\B", u"\\A\\B\\C", u"\\A\\B\\report.bin"}));
    // A read-only target is refused, and keeps what it held.
    std::unique_ptr<platform::File> f;
    // The read-only attribute does not hinder the handle that creates the file, so the content can
    // still be written here. It takes effect for those who open the file later.
    ASSERT_EQ(d->files().CreateFile(u"\\A\\locked.txt", platform::kGenericWrite, 0,
                                    platform::CreateDisposition::kCreateNew, platform::kAttrReadOnly, &f),
              0u);
    uint32_t n = 0;
    ASSERT_THAT(f->Write("keep me", 7, &n), testing::IsOk());
    // Closed before the tool runs, so that the refusal below comes from the attribute and not from
    // a file still in use.
    ASSERT_THAT(f->Close(), testing::IsOk());
  }
  r = On({"put", host, "\\A\\locked.txt"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Contains(r.output, "error 5")) << r.output;
  {
    std::unique_ptr<Device> d = Open();
    EXPECT_EQ(ReadDeviceFile(*d, u"\\A\\locked.txt"), "keep me");
    // The four entries are B, B\C, B\report.bin and locked.txt. A fifth would be something left
    // over from the refused put.
    EXPECT_EQ(WalkFiles(*d, u"\\A").size(), 4u);
  }

  const std::string out_dir = dir_ + "/out";
  fs::create_directory(out_dir);
  fs::last_write_time(host, host_time);
  ASSERT_EQ(On({"put", host, "\\A\\B\\report.bin"}).code, 0);
  r = On({"get", "\\A\\B\\report.bin", out_dir});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(ReadHostFile(out_dir + "/report.bin"), bytes);
  // The difference is cut to whole seconds, so the two times may differ by less than a second
  // after the way through the device's own time format.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(fs::last_write_time(out_dir + "/report.bin") - host_time)
                .count(),
            0);
  r = On({"get", "\\A\\B\\missing.bin", out_dir});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Contains(r.output, "error 2")) << r.output;
  r = On({"get", "\\A\\B", out_dir});
  EXPECT_EQ(r.code, 1);
  // Fetching a folder is refused with error 5, access denied, and must not be taken for a missing
  // file.
  EXPECT_TRUE(Contains(r.output, "error 5")) << r.output;
  // The one entry is report.bin from the successful get; neither of the failed ones may leave an
  // empty or partial file.
  EXPECT_EQ(std::distance(fs::directory_iterator(out_dir), fs::directory_iterator()), 1);

  r = On({"rm", "\\A\\B"});
  EXPECT_EQ(r.code, 1);
  // 145 is "directory not empty": without -r, B still holds C and report.bin. The root is refused
  // with 5 even when named alone.
  EXPECT_TRUE(Contains(r.output, "error 145")) << r.output;
  r = On({"rm", "\\"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Contains(r.output, "error 5")) << r.output;
  r = On({"rm", "\\A\\B\\report.bin"});
  EXPECT_EQ(r.code, 0) << r.output;
  r = On({"rm", "-r", "\\A\\B"});
  EXPECT_EQ(r.code, 0) << r.output;
  std::unique_ptr<Device> d = Open();
  uint32_t attributes = 0;
  EXPECT_EQ(d->files().GetAttributes(u"\\A\\B", &attributes), err::kFileNotFound);
  // The recursive removal stays inside B; its neighbour in \A is untouched.
  EXPECT_EQ(d->files().GetAttributes(u"\\A\\locked.txt", &attributes), 0u);
}

TEST_F(DeviceToolTest, DatabasesAreWrittenListedAndDumped) {
  Create();
  // A property is written as ID:TYPE=VALUE, with the ID in hex or decimal. They are given out of
  // order here, so that the dump below can show that they come back sorted.
  ToolResult r = On({"db", "put", "--type", "0x19", "\\cemail.vol", "pmailMsgs", "0x37:string=Hell\xC3\xB6",
                     "0x8001:uint32=0x10", "5:blob=0a0B", "2:int16=-2", "3:bool=1", "4:double=2.5"});
  ASSERT_EQ(r.code, 0) << r.output;
  // The first line printed is the record's id, ten characters long. It is used as it stands for
  // --record, which changes that record instead of adding one.
  const std::string record = r.output.substr(0, r.output.find('\n'));
  EXPECT_EQ(record.size(), 10u) << r.output;
  r = On({"db", "put", "--record", record, "\\cemail.vol", "pmailMsgs", "0x37:string=Bye"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(r.output, record + "\n");
  r = On({"db", "list", "\\cemail.vol"});
  ASSERT_EQ(r.code, 0) << r.output;
  // Still one record after two puts: the second one updated it.
  EXPECT_NE(r.output.find("      1 0x00000019 pmailMsgs\n"), std::string::npos) << r.output;
  r = On({"db", "dump", "\\cemail.vol", "PMAILMSGS"});
  ASSERT_EQ(r.code, 0) << r.output;
  // Only 0x0037 was given in the update, so it alone changed, from "Hellö" to "Bye", and the other
  // properties survive. The database is named in capitals, which must find it too.
  EXPECT_EQ(r.output, "record " + record + "\n"
                      "  0x0002 int16    -2\n"
                      "  0x0003 bool     1\n"
                      "  0x0004 double   2.5\n"
                      "  0x0005 blob     0a0b\n"
                      "  0x0037 string   \"Bye\"\n"
                      "  0x8001 uint32   0x00000010\n");
  r = On({"db", "list", "default"});
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(r.output, "");

  // Bad requests change nothing.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"db", "put", "\\cemail.vol", "pmailMsgs", "1:int32"},
        std::vector<std::string>{"db", "put", "\\cemail.vol", "pmailMsgs", "1:float=2"},
        std::vector<std::string>{"db", "put", "\\cemail.vol", "pmailMsgs", "0x10000:int32=1"},
        std::vector<std::string>{"db", "put", "\\cemail.vol", "pmailMsgs", "1:blob=abc"},
        std::vector<std::string>{"db", "dump", "\\cemail.vol"}}) {
    // Refused here are a property without a value, an unknown type, an ID of 0x10000, which does
    // not fit in 16 bits, a blob with an odd number of digits, and a dump without a database name.
    EXPECT_EQ(On(bad).code, 2) << bad.back();
  }
  r = On({"db", "list", "\\missing.vol"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("error 2"), std::string::npos) << r.output;
  r = On({"db", "dump", "\\cemail.vol", "nothing"});
  EXPECT_EQ(r.code, 1);
  uint32_t attributes = 0;
  // Listing must not create the volume it was asked about.
  EXPECT_EQ(Open()->files().GetAttributes(u"\\missing.vol", &attributes), err::kFileNotFound);
}

TEST_F(DeviceToolTest, InstallPutsTheProgramsIntoTheDevice) {
  Create();
  const std::string from = dir_ + "/build";
  fs::create_directories(from + "/Lang");
  // The host's program has no extension; the install stores it as TalvoBackup.exe, the name
  // checked below.
  std::ofstream(from + "/TalvoBackup", std::ios::binary) << "program";
  std::ofstream(from + "/Lang/Backup.0407.mui", std::ios::binary) << "german";
  std::ofstream(from + "/Lang/Other.0407.mui", std::ios::binary) << "not ours";
  ToolResult r = On({"install", "--from", from});
  ASSERT_EQ(r.code, 0) << r.output;
  // A missing scheduler is only reported and does not fail the install, unlike a missing main
  // program, which is tested at the end.
  EXPECT_TRUE(Contains(r.output, "TBScheduler not built yet")) << r.output;
  {
    std::unique_ptr<Device> d = Open();
    EXPECT_EQ(ReadDeviceFile(*d, u"\\Program Files\\Talvo Backup\\TalvoBackup.exe"), "program");
    EXPECT_EQ(ReadDeviceFile(*d, u"\\Program Files\\Talvo Backup\\Lang\\Backup.0407.mui"), "german");
    uint32_t attributes = 0;
    EXPECT_EQ(d->files().GetAttributes(u"\\Program Files\\Talvo Backup\\Lang\\Other.0407.mui", &attributes),
              err::kFileNotFound);
    platform::RegValue dir;
    ASSERT_EQ(d->registry().GetValue(platform::RegRoot::kLocalMachine, u"Software\\Apps\\Talvo Backup", u"InstallDir", &dir), 0u);
    EXPECT_EQ(dir.type, platform::kRegSz);
    platform::RegValue first_run;
    ASSERT_EQ(d->registry().GetValue(platform::RegRoot::kLocalMachine, u"Software\\Talvo\\Backup", u"FirstRun", &first_run), 0u);
    // The first install sets FirstRun to 1, stored as a dword with its low byte first.
    EXPECT_EQ(first_run.data, (std::vector<uint8_t>{1, 0, 0, 0}));
    // The program has run since: installing again replaces the files, not the welcome.
    const uint32_t zero = 0;
    ASSERT_EQ(d->registry().PutValue(platform::RegRoot::kLocalMachine, u"Software\\Talvo\\Backup", u"FirstRun",
                                     platform::kRegDword, &zero, 4), 0u);
  }
  std::ofstream(from + "/TalvoBackup", std::ios::binary) << "program 2";
  r = On({"install", "--from", from});
  ASSERT_EQ(r.code, 0) << r.output;
  std::unique_ptr<Device> d = Open();
  EXPECT_EQ(ReadDeviceFile(*d, u"\\Program Files\\Talvo Backup\\TalvoBackup.exe"), "program 2");
  platform::RegValue first_run;
  ASSERT_EQ(d->registry().GetValue(platform::RegRoot::kLocalMachine, u"Software\\Talvo\\Backup", u"FirstRun", &first_run), 0u);
  // Still 0 after the second install: FirstRun is set only where it is not there yet, while the
  // program file was replaced.
  EXPECT_EQ(first_run.data, (std::vector<uint8_t>{0, 0, 0, 0}));
  // Without the program there is nothing to install.
  fs::remove(from + "/TalvoBackup");
  r = On({"install", "--from", from});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Contains(r.output, "is missing")) << r.output;
}

TEST_F(DeviceToolTest, UsageErrorsExitWithTwoAndTouchNoDevice) {
  // The mistakes lie at each level: no command at all, an unknown command or option, a missing
  // subcommand or option value, too many arguments, and a device path without its leading
  // backslash ("My Documents").
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"frobnicate"},
      {"--bogus", "info"},
      {"--device"},
      {"--device", root_},
      {"--device", root_, "card"},
      {"--device", root_, "card", "add"},
      {"--device", root_, "card", "fly", "x"},
      {"--device", root_, "card", "add", "X", "--bogus"},
      {"--device", root_, "card", "add", "X", "--capacity", "lots"},
      {"--device", root_, "card", "add", "X", "--serial"},
      {"--device", root_, "info", "extra"},
      {"--device", root_, "reg"},
      {"--device", root_, "reg", "get"},
      {"--device", root_, "ls"},
      {"--device", root_, "ls", "My Documents"},
      {"--device", root_, "put", "only-one"},
      {"--device", root_, "rm", "-f", "\\x"},
      {"--device", root_, "set"},
      {"create", root_, root_ + "2"},
  };
  for (const auto& args : bad) {
    const ToolResult r = RunDeviceTool(args);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_EQ(r.code, 2) << shown << "\n" << r.output;
  }
  // This covers the malformed create as well: with two folders given, neither the first nor a
  // guess may be created.
  EXPECT_FALSE(Device::Exists(root_));

  const ToolResult overview = RunDeviceTool({"--help"});
  EXPECT_EQ(overview.code, 0);
  EXPECT_TRUE(Contains(overview.output, "usage: talvo-device [--device DIR] COMMAND")) << overview.output;
  for (const char* c : {"create", "info", "card", "set", "reg", "ls", "put", "get", "rm", "mkdir", "install"}) {
    // The line break and the two spaces make sure that the command stands at the start of a line
    // in the list, and is not just a word inside some other text.
    EXPECT_TRUE(Contains(overview.output, std::string("\n  ") + c + " ")) << c;
    ToolResult r = RunDeviceTool({c, "--help"});
    EXPECT_EQ(r.code, 0) << c;
    EXPECT_TRUE(Contains(r.output, std::string("usage: talvo-device ") + c)) << r.output;
    r = RunDeviceTool({"help", c});
    EXPECT_EQ(r.code, 0) << c;
  }
  // Help needs no device and must not create one either.
  EXPECT_FALSE(Device::Exists(root_));
}

TEST_F(DeviceToolTest, PowerPhoneAndSimAreDrivenAndShown) {
  Create();
  ASSERT_EQ(On({"power", "--battery", "7"}).code, 0);
  ASSERT_EQ(On({"power", "--button"}).code, 0);
  ToolResult r = On({"power"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(Contains(r.output, "Power:          battery, 7%")) << r.output;
  EXPECT_TRUE(Contains(r.output, "suspend (0x00200000), suspended")) << r.output;
  EXPECT_TRUE(Contains(r.output, "power button released")) << r.output;
  ASSERT_EQ(On({"power", "--unknown"}).code, 0);
  EXPECT_TRUE(Contains(On({"power"}).output, "unknown (no power status)"));

  ASSERT_EQ(On({"phone", "--ring", "--sync", "on"}).code, 0);
  r = On({"phone"});
  EXPECT_TRUE(Contains(r.output, "Status:            0x00010000 (ringing)")) << r.output;
  EXPECT_TRUE(Contains(r.output, "Synchronizing:     1")) << r.output;
  EXPECT_TRUE(Contains(r.output, "Start icon:        shown")) << r.output;
  ASSERT_EQ(Open()->shell().SetStartIconShown(false), 0u);
  EXPECT_TRUE(Contains(On({"phone"}).output, "Start icon:        hidden"));
  ASSERT_EQ(On({"phone", "--call"}).code, 0);
  EXPECT_TRUE(Contains(On({"phone"}).output, "Active Call Count: 1"));

  ASSERT_EQ(On({"sim", "--lock", "on", "--pin", "1234", "--locked"}).code, 0);
  r = On({"sim"});
  EXPECT_TRUE(Contains(r.output, "PIN lock:        on")) << r.output;
  EXPECT_TRUE(Contains(r.output, "waiting for the PIN")) << r.output;
  uint32_t state = 0;
  auto device = Open();
  EXPECT_EQ(device->sim().UnlockPhone(u"1234"), 0u);
  ASSERT_EQ(device->sim().GetPhoneLockedState(&state), 0u);
  EXPECT_EQ(state, 1u);

  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"power", "--battery", "101"}, {"power", "--mains", "--battery", "5"}, {"phone", "--status", "xyz"},
           {"sim", "--pin", "12"}, {"sim", "--lock", "maybe"}, {"power", "extra"}}) {
    EXPECT_EQ(On(bad).code, 2) << bad[0] << " " << bad[1];
  }
}


TEST_F(DeviceToolTest, PsListsTheProgramsKillEndsOneAndResetRunsTheStartupShortcuts) {
  Create();
  auto device = Open();
  // A real program is copied into the device, because ps, kill and reset work on running
  // processes.
  InstallProgram(*device, TALVO_BIN_DIR "/device_test_program", u"\\Windows\\testapp.exe");
  uint32_t pid = 0;
  ASSERT_EQ(device->processes().Start(u"\\Windows\\testapp.exe", u"--class LISTED --title Hello", &pid), 0u);
  // Start returns before the program has made its window, so the test has to wait for it;
  // otherwise ps could run too early and list no window.
  ASSERT_TRUE(WaitUntil([&] { return device->processes().FindWindow(u"LISTED") != 0; }));
  ToolResult r = On({"ps"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(Contains(r.output, std::to_string(pid) + "\t0\t\\Windows\\testapp.exe\t--class LISTED --title Hello\n"))
      << r.output;
  EXPECT_TRUE(Contains(r.output, "\tLISTED\tHello\towner 0\n")) << r.output;
  // kill is expected to have ended the process by the time it returns: the second kill of the same
  // id follows at once and must no longer find it. A word that is no number is a usage error
  // instead.
  ASSERT_EQ(On({"kill", std::to_string(pid), "--exit", "3"}).code, 0);
  EXPECT_EQ(On({"kill", std::to_string(pid)}).code, 1) << "no longer one of the device's";
  EXPECT_EQ(On({"kill", "abc"}).code, 2);

  std::unique_ptr<platform::File> file;
  // The shortcut's text starts with "#"; the line that reset prints further down shows the command
  // without it.
  const std::string line = "#\\Windows\\testapp.exe --class STARTED";
  (void)device->files().CreateDirectory(u"\\Windows\\StartUp");  // \Windows is there: the program is in it
  ASSERT_EQ(On({"put", WriteHostFile("start.lnk", line), "\\Windows\\StartUp\\Start.lnk"}).code, 0);
  // Started before the reset and without a shortcut, so it must be ended and not come back.
  ASSERT_EQ(device->processes().Start(u"\\Windows\\testapp.exe", u"--class OLD", &pid), 0u);
  r = On({"reset"});
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(Contains(r.output, "started \\Windows\\testapp.exe --class STARTED\n")) << r.output;
  ASSERT_TRUE(WaitUntil([&] { return device->processes().FindWindow(u"STARTED") != 0; }));
  // STARTED is waited for first, so the reset has gone all the way to the startup shortcuts when
  // the old window is looked for.
  EXPECT_EQ(device->processes().FindWindow(u"OLD"), 0u);
  ASSERT_EQ(On({"ps", "--services"}).code, 0);
  (void)device->processes().EndAll();
}

}  // namespace
}  // namespace talvo::testing
