// Backups deflated by helper threads against backups written by the worker alone, on the
// same input: the same archives, with the same entries in the same order, and for plain
// entries the very same bytes. The number of threads comes from the registry cap, so the
// comparison holds on any machine with two or more processors (TALVO_CPUS may lower it).
// A large file deflated in pieces is the same entry in another deflate stream, a little
// larger at most.
#include <cmath>
#include <tuple>

#include "archive/zip_archive.h"
#include "base/format.h"
#include "base/text.h"
#include "core/device_paths.h"
#include "core/registry_key.h"
#include "engine/compression_threads.h"
#include "engine/tests/engine_test_support.h"
#include "platform/device.h"
#include "project/set_archives.h"
#include "project/set_checksum.h"

namespace talvo::testing {
namespace {

struct EntryFacts {
  std::u16string archive;  // its name in the set
  std::u16string name;
  uint32_t crc = 0;
  uint32_t size = 0;
  FileTime modified = 0;
  uint32_t attributes = 0;
  std::string data;

  auto tied() const { return std::tie(archive, name, crc, size, modified, attributes, data); }
  bool operator==(const EntryFacts& other) const { return tied() == other.tied(); }
};

class ParallelBackupTest : public EngineTest {
 protected:
  void SetThreadCap(uint32_t cap) {
    RegistryKey key(u"Software\\Talvo\\Backup");
    ASSERT_TRUE(key.open(u"", true));
    ASSERT_TRUE(key.setDword(u"CompressionThreads", cap));
  }

  // Small files of every kind in several clusters (text, noise, stored media, empty, a
  // folder), one held open by another program (its cluster is lost and written again
  // without it), and large files that deflate or do not.
  void WriteInput() {
    for (int i = 0; i < 60; ++i) {
      const size_t size = 300 + static_cast<size_t>(i) * 677 % 30000;
      Write(Format(u"\\Data\\Text\\t%02d.txt", i), TextData(size, static_cast<uint32_t>(i)));
      Write(Format(u"\\Data\\Noise\\n%02d.bin", i), NoiseData(size / 3, static_cast<uint32_t>(100 + i)));
    }
    Write(u"\\Data\\Media\\pic.jpg", NoiseData(40000, 7));
    Write(u"\\Data\\empty.txt", "");
    ASSERT_EQ(dev_->device().files().CreateDirectory(u"\\Data\\Nothing"), 0u);
    Write(u"\\Data\\Text\\held.txt", TextData(9000, 8));
    Write(u"\\Data\\Large\\log.txt", TextData(700000, 9));
    Write(u"\\Data\\Large\\random.bin", NoiseData(200000, 10));
    Write(u"\\Data\\Large\\movie.wmv", NoiseData(90000, 11));
  }

  // Runs a full backup with at most `cap` threads and returns its set.
  std::u16string BackUp(uint32_t cap, ErrorCode expected) {
    SetThreadCap(cap);
    NextMinute();
    EXPECT_EQ(RunBackup(false), expected);
    return NewestSet();
  }

  // Every entry of the set in archive order, read back through the archive reader.
  std::vector<EntryFacts> Entries(std::u16string_view set, std::u16string_view password) {
    std::vector<EntryFacts> out;
    for (const std::u16string& path : ArchivePaths(set)) {
      std::unique_ptr<ZipArchive> zip;
      EXPECT_EQ(CreateZip(path, false, &zip), 0u) << ToUtf8(path);
      if (!zip) continue;
      for (size_t i = 0; i < zip->entry_count(); ++i) {
        EntryFacts facts;
        facts.archive = path.substr(set.size());
        std::u16string name;
        ZipFileInfo info;
        EXPECT_EQ(zip->GetEntryInfo(i, &name, &info), 0u);
        facts.name = name;
        facts.crc = info.crc;
        facts.size = info.size;
        facts.modified = info.modified;
        facts.attributes = info.attributes;
        ZipEntryStream* stream = nullptr;
        EXPECT_EQ(zip->OpenEntry(name, password, &stream), 0u) << ToUtf8(name);
        if (stream != nullptr) {
          char chunk[8192];
          uint32_t got = 0;
          while (stream->Read(chunk, sizeof(chunk), &got) == 0 && got > 0) facts.data.append(chunk, got);
          EXPECT_EQ(zip->CloseEntry(stream), 0u) << ToUtf8(name);
        }
        out.push_back(std::move(facts));
      }
    }
    return out;
  }

  void CompareRuns(std::u16string_view password, bool byte_for_byte) {
    WriteInput();
    std::unique_ptr<platform::File> held;
    ASSERT_EQ(dev_->device().files().CreateFile(u"\\Data\\Text\\held.txt", platform::kGenericRead,
                                                platform::kShareNone, platform::CreateDisposition::kOpenExisting,
                                                0, &held),
              0u);
    const std::u16string alone = BackUp(1, err::kSharingViolation);
    const std::u16string helped = BackUp(0, err::kSharingViolation);
    ASSERT_NE(alone, helped);

    const std::vector<EntryFacts> expected = Entries(alone, password);
    ASSERT_GT(expected.size(), 120u);
    EXPECT_GT(Clusters(alone).size(), 5u);
    EXPECT_TRUE(expected == Entries(helped, password));
    for (const EntryFacts& facts : expected) EXPECT_NE(facts.name, u"FI\\Data\\Text\\held.txt");
    EXPECT_TRUE(CheckSetChecksum(helped, nullptr));
    ExpectArchivesPass(helped, ToUtf8(password), false);
    if (!byte_for_byte) return;
    // The clusters are the same bytes; a large file that deflated in pieces holds the
    // same entry in a slightly different deflate stream.
    const std::vector<std::u16string> clusters = Clusters(alone);
    EXPECT_EQ(clusters, Clusters(helped));
    for (const std::u16string& name : clusters) {
      EXPECT_TRUE(dev_->ReadFile(JoinPath(JoinPath(alone, kClusterFolderName), name)) ==
                  dev_->ReadFile(JoinPath(JoinPath(helped, kClusterFolderName), name))) << ToUtf8(name);
    }
    const std::vector<std::u16string> large = LargeArchives(alone);
    EXPECT_EQ(large, LargeArchives(helped));
    for (const std::u16string& name : large) {
      const double one = static_cast<double>(dev_->ReadFile(JoinPath(alone, name)).size());
      const double many = static_cast<double>(dev_->ReadFile(JoinPath(helped, name)).size());
      EXPECT_LT(std::abs(many - one), one * 0.01) << ToUtf8(name);
    }
  }
};

TEST_F(ParallelBackupTest, TheThreadCapLimitsTheProcessorsUsed) {
  SetThreadCap(1);
  EXPECT_EQ(CompressionThreads(), 1u);
  SetThreadCap(0);
  EXPECT_EQ(CompressionThreads(), platform::AvailableProcessors());
}

TEST_F(ParallelBackupTest, PlainArchivesAreTheSameByteForByte) { CompareRuns(u"", true); }

TEST_F(ParallelBackupTest, EncryptedEntriesHoldTheSameNamesDataCrcsTimesAndOrder) {
  project_.record.flags |= kProjectFlagEncrypt;
  project_.set_password(u"pw 16");
  CompareRuns(u"pw 16", false);
}

}  // namespace
}  // namespace talvo::testing
