// Damaged sets on the medium, found by the quick check (the CRC values of the archive
// directories against "project.crc") and by the deep check (every entry read and its
// CRC-32 recomputed), never by a crash: each case damages a fresh set one way.
#include <filesystem>
#include <functional>
#include <map>

#include "base/text.h"
#include "core/device_paths.h"
#include "project/set_checksum.h"
#include "restore/integrity_operation.h"
#include "restore/report_labels.h"
#include "restore/tests/verify_test_support.h"
#include "restore/verify_start.h"

namespace talvo::testing {
namespace {

class IntegrityTest : public VerifyTest {
 protected:
  // path -> code of every item of the deep check that did not pass.
  std::map<std::string, ErrorCode> DeepCheckFailures(std::u16string_view set) {
    // The check ends with 0 even on a damaged set; damage shows only in the status of the items.
    EXPECT_EQ(Finish(StartIntegrityCheck(driver_.get(), set, u"", nullptr)), 0u);
    std::map<std::string, ErrorCode> failed;
    for (const auto& item : Last<IntegrityOperation>().items) {
      if (item->status != err::kItemDone) failed[ToUtf8(item->path)] = item->status;
    }
    return failed;
  }
};

TEST_F(IntegrityTest, AnIntactSetPassesBothChecks) {
  const std::u16string set = BackUpSample();
  // The quick check returns its verdict directly, while the deep check runs as an operation
  // through the driver.
  EXPECT_TRUE(CheckSetChecksum(set, nullptr));
  EXPECT_TRUE(DeepCheckFailures(set).empty());
  const IntegrityOperation& check = Last<IntegrityOperation>();
  EXPECT_TRUE(check.AllPassed());
  // Every entry is an item: three small files, the folder, two large files.
  EXPECT_EQ(check.processed, 6u);
  for (const auto& item : check.items) {
    EXPECT_EQ(PresentItem(*item, ReportKind::kIntegrity).explanation,
              u"Integrity check (CRC verification) succeeded for this file");
  }
}

TEST_F(IntegrityTest, EachDamageIsFoundWithItsCode) {
  struct Case {
    const char* name;
    std::function<void(IntegrityTest&, const std::u16string& set)> damage;
    // Whether the quick check still passes. It compares only the CRC values in the archive
    // directories, so damage to an entry's data escapes it.
    bool quick_passes;
    std::map<std::string, ErrorCode> deep;
  };
  const Case cases[] = {
      {"a flipped byte in stored data",
       [](IntegrityTest& t, const std::u16string& set) {
         uint64_t data = 0, central = 0;
         t.EntryOffsets(set, u"FI\\Data\\Docs\\c.bin", &data, &central);
         // The entry is stored uncompressed, so changed bytes still read without trouble and only
         // the recomputed CRC-32 tells.
         t.PatchFile(t.ArchiveHost(set, u"FI\\Data\\Docs\\c.bin"), data + 100, "\x5A\xA5");
       },
       true,
       {{"\\Data\\Docs\\c.bin", err::kCrc}}},
      {"deflate data that is no deflate stream",
       [](IntegrityTest& t, const std::u16string& set) {
         uint64_t data = 0, central = 0;
         t.EntryOffsets(set, u"FI\\Data\\a.txt", &data, &central);
         // Overwrites the start of the stream. The low three bits of 0xFF read as a final block of
         // type 3, which deflate reserves, so decoding fails before any CRC can be compared.
         t.PatchFile(t.ArchiveHost(set, u"FI\\Data\\a.txt"), data, "\xFF\xFF\xFF\xFF");
       },
       true,
       {{"\\Data\\a.txt", err::kZipCorrupted}}},
      {"a truncated cluster",
       [](IntegrityTest& t, const std::u16string& set) {
         const std::string host = t.ArchiveHost(set, u"FI\\Data\\a.txt");
         // A zip's directory lies at its end, so half a file has lost it. The archive cannot be
         // opened, and the failure is listed under the cluster's name because its entries are
         // unknown.
         t.TruncateFile(host, std::filesystem::file_size(host) / 2);
       },
       false,
       {{"smll\\10000000.zip", err::kZipCorrupted}}},
      {"a missing large-file archive",
       [](IntegrityTest& t, const std::u16string& set) {
         // The deep check reads the archives it finds, so a missing one leaves no failed item;
         // only the quick check notices.
         std::filesystem::remove(t.ArchiveHost(set, u"FI\\Data\\big.txt"));
       },
       false,
       {}},
      {"a changed CRC in an archive's directory",
       [](IntegrityTest& t, const std::u16string& set) {
         uint64_t data = 0, central = 0;
         t.EntryOffsets(set, u"FI\\Data\\big.bin", &data, &central);
         // The CRC field starts 16 bytes into an entry's directory record. The data is intact but
         // no longer matches the stated value, and the quick check fails too because it reads that
         // same value.
         t.PatchFile(t.ArchiveHost(set, u"FI\\Data\\big.bin"), central + 16, "\x01\x02\x03\x04");
       },
       false,
       {{"\\Data\\big.bin", err::kCrc}}},
      {"a changed project.crc",
       [](IntegrityTest& t, const std::u16string& set) {
         // The entries are untouched, so the deep check finds nothing wrong.
         t.PatchFile(t.HostOf(JoinPath(set, u"project.crc")), 0, "\x11");
       },
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh set for each case keeps the damages from adding up.
    const std::u16string set = BackUpSample();
    // Proves the set intact beforehand, so that a failure afterwards comes from this case's
    // damage.
    ASSERT_TRUE(CheckSetChecksum(set, nullptr));
    c.damage(*this, set);
    EXPECT_EQ(CheckSetChecksum(set, nullptr), c.quick_passes);
    EXPECT_EQ(DeepCheckFailures(set), c.deep);
  }
}

TEST_F(IntegrityTest, AnArchiveThatCannotBeOpenedIsExplainedAsUnknownContent) {
  const std::u16string set = BackUpSample();
  const std::string host = ArchiveHost(set, u"FI\\Data\\big.txt");
  // Ten bytes cannot hold even the 22-byte end record that a zip needs.
  TruncateFile(host, 10);
  ASSERT_EQ(Finish(StartIntegrityCheck(driver_.get(), set, u"", nullptr)), 0u);
  // The item stands for the archive itself, so it is found by file name and has kind 0. A
  // large-file archive lies directly in the set, hence no "smll" folder in the name.
  const BackupItem* item = Find(Last<IntegrityOperation>().items, u"20000000.zip");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->kind, 0u);
  const ItemPresentation shown = PresentItem(*item, ReportKind::kIntegrity);
  // rfind from position 0 tests only how the text begins, leaving the error description after it
  // open.
  EXPECT_EQ(shown.explanation.rfind(u"A zip file with unknown content.\n\nError description:", 0), 0u);
}

}  // namespace
}  // namespace talvo::testing
