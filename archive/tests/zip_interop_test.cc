// Archives written here, after updates that add and delete entries, are listed, tested
// and extracted byte for byte by tools nobody here wrote: Info-ZIP unzip (plain and
// traditional encryption), 7-Zip and bsdtar (AES too), and Python's zipfile. A wrong
// password is refused by them as by us.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "archive/tests/archive_test_support.h"
#include "base/format.h"
#include "base/text.h"
#include "tests/support/run_tool.h"

namespace talvo::testing {
namespace {

namespace fs = std::filesystem;

// Looked up anew for each test object; an empty path means that the tool was not found.
struct ToolPaths {
  std::string unzip = FindTool({"unzip"});
  std::string sevenzip = FindTool({"7zz", "7z"});
  std::string bsdtar = FindTool({"bsdtar"});
  std::string python = FindTool({"python3"});
};

class ZipInteropTest : public ArchiveTest, public ::testing::WithParamInterface<Encryption> {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    // GTEST_SKIP returns from SetUp and the test body is not run, but TearDown still is. scratch_
    // is empty then, which is why TearDown checks it before removing anything.
    if (tools_.unzip.empty() || tools_.sevenzip.empty() || tools_.bsdtar.empty() ||
        tools_.python.empty()) {
      GTEST_SKIP() << "unzip, 7zz, bsdtar and python3 are needed";
    }
    scratch_ = MakeTempDir("zipinterop");
  }
  void TearDown() override {
    if (!scratch_.empty()) fs::remove_all(scratch_);
    ArchiveTest::TearDown();
  }

  // The tools get the password as one argument in UTF-8, where the o with umlaut takes two bytes,
  // so they can open an entry only if the writer derived its keys from the same bytes. No
  // encryption means an empty password.
  std::u16string Password() const { return GetParam() == Encryption::kNone ? u"" : u"Pass w\u00f6rd"; }
  std::string PasswordUtf8() const { return ToUtf8(Password()); }

  TestEntry Planned(std::u16string name, std::string data, int level) const {
    return TestEntry{std::move(name), std::move(data), Password(), level,
                     GetParam() == Encryption::kAes};
  }

  // A new archive with some entries, then an update that adds the rest, then deletions
  // by name and by index. Returns what the archive holds in the end.
  std::map<std::string, std::string> BuildArchive(std::u16string_view path) {
    // Levels 0, 1 and 6 here and 0, 6 and 9 in the second list cover stored entries and light to
    // heavy deflating, with empty data at both level 0 and level 6.
    std::vector<TestEntry> first = {
        Planned(u"stored.bin", RandomData(50000, 1), 0),
        Planned(u"fast.txt", CompressibleData(200000, 2), 1),
        Planned(u"doomed.txt", CompressibleData(3000, 3), 6),
        Planned(u"empty.txt", "", 6),
        Planned(u"removed.bin", RandomData(1000, 4), 0),
    };
    std::vector<TestEntry> second = {
        Planned(u"normal.txt", CompressibleData(300000, 5), 6),
        Planned(u"max.txt", CompressibleData(100000, 6), 9),
        Planned(u"random.bin", RandomData(80000, 7), 6),
        Planned(u"empty-stored.txt", "", 0),
        Planned(u"sub/dir/nested.txt", CompressibleData(777, 8), 9),
    };
    for (int i = 0; i < 150; ++i) {
      // Sizes grow by 7 bytes and the two kinds alternate: many/0000 is empty and stored,
      // many/0149 has 1043 bytes and is deflated at level 6.
      second.push_back(Planned(u"many/" + Format(u"%04d", i), CompressibleData(i * 7, i), i % 2 ? 6 : 0));
    }
    WriteArchive(path, first);
    std::unique_ptr<ZipArchive> zip = Open(path);
    EXPECT_EQ(zip->BeginUpdate(), 0u);
    for (const TestEntry& e : second) EXPECT_EQ(AddEntryTo(zip.get(), e), 0u);
    EXPECT_EQ(zip->CommitUpdate(true), 0u);
    EXPECT_EQ(zip->DeleteEntry(u"doomed.txt"), 0u);
    // Looked up only now, since deleting doomed.txt, which was written before it, can shift the
    // index.
    EXPECT_EQ(zip->RemoveEntryAt(static_cast<size_t>(zip->FindEntry(u"removed.bin"))), 0u);
    // An update that changes nothing must also leave a readable archive.
    EXPECT_EQ(zip->BeginUpdate(), 0u);
    EXPECT_EQ(zip->CommitUpdate(true), 0u);
    // Gives up ownership and closes the archive before the tools open the file, with an error of
    // closing still seen.
    EXPECT_EQ(DestroyZip(std::move(zip), false), 0u);

    std::map<std::string, std::string> expected;
    for (const auto* list : {&first, &second}) {
      // Keys are UTF-8 with forward slashes, the form that ExpectExtracted builds from the
      // extracted paths. The 5 + 155 entries less the 2 deleted leave 158.
      for (const TestEntry& e : *list) expected[ToUtf8(e.name)] = e.data;
    }
    expected.erase("doomed.txt");
    expected.erase("removed.bin");
    return expected;
  }

  // Every file below `dir` matches, and nothing else is there.
  void ExpectExtracted(const std::string& dir, const std::map<std::string, std::string>& expected,
                       const std::string& tool) {
    SCOPED_TRACE(tool);
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      ++files;
      const std::string relative = fs::relative(e.path(), dir).generic_string();
      const auto it = expected.find(relative);
      // ASSERT returns from this helper only; the calling test goes on with the next tool.
      ASSERT_NE(it, expected.end()) << relative;
      std::ifstream in(e.path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_TRUE(bytes == it->second) << relative;
    }
    // The loop catches files that are wrong or unexpected; the count catches missing ones, since
    // each file found matched a key of its own.
    EXPECT_EQ(files, expected.size());
  }

  std::string NewDir(const std::string& name) {
    const std::string dir = scratch_ + "/" + name;
    fs::create_directories(dir);
    return dir;
  }

  // Returns the exit status of the script. An empty password becomes None, and then testzip checks
  // the CRCs first. It takes no password itself, so it is left out when there is one; extractall
  // still checks each CRC as it reads, and an exception ends Python with a nonzero status.
  int Python(const std::string& archive, const std::string& dir, const std::string& password,
             std::string* output) {
    const std::string script =
        "import sys, zipfile\n"
        "pwd = sys.argv[3].encode() if sys.argv[3] else None\n"
        "with zipfile.ZipFile(sys.argv[1]) as z:\n"
        "    bad = z.testzip() if pwd is None else None\n"
        "    if bad: sys.exit('bad entry ' + bad)\n"
        "    z.extractall(sys.argv[2], pwd=pwd)\n";
    return RunTool({tools_.python, "-c", script, archive, dir, password}, output);
  }

  ToolPaths tools_;
  std::string scratch_;
};

TEST_P(ZipInteropTest, ToolsListTestAndExtractWhatWeWrite) {
  const auto expected = BuildArchive(u"\\interop.zip");
  const std::string archive = dev_->HostPath(u"\\interop.zip");
  const std::string pw = PasswordUtf8();
  const bool aes = GetParam() == Encryption::kAes;
  std::string out;

  // Info-ZIP knows no AES.
  if (!aes) {
    EXPECT_EQ(RunTool({tools_.unzip, "-l", archive}, &out), 0) << out;
    EXPECT_NE(out.find("sub/dir/nested.txt"), std::string::npos);
    EXPECT_EQ(RunTool({tools_.unzip, "-t", "-P", pw, archive}, &out), 0) << out;
    const std::string dir = NewDir("unzip");
    EXPECT_EQ(RunTool({tools_.unzip, "-q", "-P", pw, archive, "-d", dir}, &out), 0) << out;
    ExpectExtracted(dir, expected, "unzip");
  }

  EXPECT_EQ(RunTool({tools_.sevenzip, "t", "-p" + pw, archive}, &out), 0) << out;
  const std::string sevenzip_dir = NewDir("7z");
  EXPECT_EQ(RunTool({tools_.sevenzip, "x", "-y", "-p" + pw, "-o" + sevenzip_dir, archive}, &out), 0)
      << out;
  ExpectExtracted(sevenzip_dir, expected, "7z");
  // Extraction alone would not show how the entries were encrypted, so the technical listing is
  // searched for the method names, for AES those of both a deflated and a stored entry.
  EXPECT_EQ(RunTool({tools_.sevenzip, "l", "-slt", "-p" + pw, archive}, &out), 0) << out;
  if (aes) {
    EXPECT_NE(out.find("Method = AES-128 Deflate"), std::string::npos) << out;
    EXPECT_NE(out.find("Method = AES-128 Store"), std::string::npos) << out;
  } else if (GetParam() == Encryption::kTraditional) {
    EXPECT_NE(out.find("Method = ZipCrypto Deflate"), std::string::npos) << out;
  }

  // Names are not encrypted, so listing needs no password. many/0149 is the last entry added, so
  // finding it shows that the update's entries are listed to their end.
  EXPECT_EQ(RunTool({tools_.bsdtar, "-tf", archive}, &out), 0) << out;
  EXPECT_NE(out.find("many/0149"), std::string::npos);
  const std::string bsdtar_dir = NewDir("bsdtar");
  std::vector<std::string> bsdtar = {tools_.bsdtar, "-xf", archive, "-C", bsdtar_dir};
  if (!pw.empty()) bsdtar.insert(bsdtar.end(), {"--passphrase", pw});
  EXPECT_EQ(RunTool(bsdtar, &out), 0) << out;
  ExpectExtracted(bsdtar_dir, expected, "bsdtar");

  // Python's zipfile reads traditional encryption but not AES.
  if (!aes) {
    const std::string dir = NewDir("python");
    EXPECT_EQ(Python(archive, dir, pw, &out), 0) << out;
    ExpectExtracted(dir, expected, "python");
  }
}

using ZipWrongPasswordTest = ZipInteropTest;

TEST_P(ZipWrongPasswordTest, WrongPasswordIsRefusedByEveryone) {
  // One deflated and one stored entry, so that refusal does not rest on wrongly decrypted bytes
  // being bad deflate data.
  WriteArchive(u"\\locked.zip", {Planned(u"secret.txt", CompressibleData(5000, 1), 6),
                                 Planned(u"secret.bin", RandomData(3000, 2), 0)});
  const std::string archive = dev_->HostPath(u"\\locked.zip");
  std::string out;
  // unzip and Python are tried with traditional encryption only: they cannot read AES, so their
  // failing there would say nothing about the password.
  if (GetParam() == Encryption::kTraditional) {
    EXPECT_NE(RunTool({tools_.unzip, "-t", "-P", "wrong", archive}, &out), 0) << out;
    EXPECT_NE(Python(archive, NewDir("python"), "wrong", &out), 0) << out;
  }
  EXPECT_NE(RunTool({tools_.sevenzip, "t", "-pwrong", archive}, &out), 0) << out;
  EXPECT_NE(RunTool({tools_.bsdtar, "-xf", archive, "-C", NewDir("bsdtar"), "--passphrase", "wrong"},
                    &out),
            0)
      << out;

  auto zip = Open(u"\\locked.zip");
  std::string data;
  // The tools need only fail; our reader has to name the wrong password as the cause, for both
  // entries.
  EXPECT_EQ(ReadEntryFrom(zip.get(), u"secret.txt", u"wrong", &data), err::kWrongPassword);
  EXPECT_EQ(ReadEntryFrom(zip.get(), u"secret.bin", u"wrong", &data), err::kWrongPassword);
}

INSTANTIATE_TEST_SUITE_P(Encryptions, ZipInteropTest,
                         ::testing::Values(Encryption::kNone, Encryption::kTraditional,
                                           Encryption::kAes),
                         EncryptionName);
// The same fixture under a second suite name, so that kNone, which has no password to refuse, can
// be left out.
INSTANTIATE_TEST_SUITE_P(Encryptions, ZipWrongPasswordTest,
                         ::testing::Values(Encryption::kTraditional, Encryption::kAes),
                         EncryptionName);

}  // namespace
}  // namespace talvo::testing
