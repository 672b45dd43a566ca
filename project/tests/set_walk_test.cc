/*
 * Builds backup sets from real zip files and checks that ForEachSetEntry visits their entries in
 * order, counts progress and reports damage. WriteArchive writes the archives and keeps each
 * entry's CRC in crcs_; Walk keeps what the callback saw in visits_, so that a test can compare
 * the two by index. The same CRCs feed WriteSetChecksum, after which CheckSetChecksum must reach
 * the same result from the archives on disk.
 */
#include "project/set_walk.h"

#include <zlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/zip_archive.h"
#include "base/text.h"
#include "project/set_archives.h"
#include "project/set_checksum.h"
#include "project/tests/sets_fixture.h"
#include "tests/support/run_tool.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/error_matchers.h"

namespace talvo {
namespace {

struct Entry {
  std::u16string name;
  std::string data;
};

// Starting from 0 gives the usual CRC-32, the one a zip entry stores, so it can be compared with
// the crc of a visit.
uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

class RecordingProgress : public OperationProgress {
 public:
  void Advance(uint64_t amount) override { advanced += amount; }
  ErrorCode StopCode() override { return cancel; }
  uint64_t range = 0;  // as the walk's total was told
  uint64_t advanced = 0;
  ErrorCode cancel = 0;
};

// Copies of what a test compares, since it looks at them after the walk has ended. has_archive is
// false for an archive that could not be opened; name is then its path inside the set and error
// the reason.
struct Visit {
  std::u16string name;
  uint32_t crc;
  uint32_t number;
  bool large;
  bool has_archive;
  ErrorCode error;
};

class SetWalkTest : public testing::SetsTest {
 protected:
  void SetUp() override {
    SetsTest::SetUp();
    set_ = MakeFolder(u"Device Owner 26-03-07 09-05");
  }
  // crcs_ grows across calls, so archives must be written in the order in which the walk meets
  // them if a test compares by index. A failed ASSERT leaves just this helper; the calling test
  // runs on.
  void WriteArchive(const std::u16string& path, const std::vector<Entry>& entries) {
    std::unique_ptr<ZipArchive> zip;
    ASSERT_EQ(CreateZip(path, true, &zip), 0u);
    for (const Entry& e : entries) {
      ZipFileInfo info;
      info.mask = kInfoAttributes;
      info.attributes = 0x20;
      info.size = static_cast<uint32_t>(e.data.size());
      ZipEntryStream* stream = nullptr;
      ASSERT_EQ(zip->AddEntry(e.name, info, u"", 6, true, false, &stream), 0u);
      ASSERT_EQ(stream->Write(e.data.data(), static_cast<uint32_t>(e.data.size())), 0u);
      ASSERT_EQ(zip->CloseEntry(stream), 0u);
      crcs_.push_back(Crc(e.data));
    }
    ASSERT_EQ(DestroyZip(std::move(zip), false), 0u);
  }
  // Large-file archives 1 and 2, cluster archives 1 and 2, and files that are no archives.
  void WriteTypicalSet() {
    dev_->WriteFile(set_ + u"project.error", "");
    dev_->WriteFile(set_ + u"project.comment", "x");
    dev_->WriteFile(set_ + u"0.zip", "not an archive");
    dev_->WriteFile(set_ + u"ZZ.zip", "not an archive");
    dev_->WriteFile(set_ + u"manifest.info", "n/a");
    ASSERT_EQ(dev_->device().files().CreateDirectory(set_ + u"smll"), 0u);
    WriteArchive(ArchivePath(set_, 1, true), {{u"FS\\big1.bin", std::string(50000, 'a')}});
    WriteArchive(ArchivePath(set_, 2, true), {{u"FS\\big2.bin", std::string(60000, 'b')}});
    WriteArchive(ArchivePath(set_, 1, false),
                 {{u"FS\\a.txt", "alpha"}, {u"FS\\b.txt", "bravo"}, {u"FS\\c.txt", "charlie"}});
    WriteArchive(ArchivePath(set_, 2, false), {{u"FS\\d.txt", "delta"}, {u"FS\\e.txt", ""}});
  }
  // visits_ is cleared so that each walk is judged alone. answer is a plain function pointer, so
  // the lambdas passed in cannot capture; without one, each visit returns 0 and the walk goes on.
  ErrorCode Walk(bool integrity, RecordingProgress* progress = nullptr, ErrorCode (*answer)(const Visit&) = nullptr) {
    visits_.clear();
    return ForEachSetEntry(
        set_,
        [&](const SetEntryVisit& v) -> ErrorCode {
          EXPECT_NE(v.buffer, nullptr);
          EXPECT_EQ(v.progress, static_cast<OperationProgress*>(progress));
          Visit seen{std::u16string(v.name), v.info.crc, v.archive_number, v.large_file_archive, v.archive != nullptr,
                     v.error};
          visits_.push_back(seen);
          return answer ? answer(seen) : 0;
        },
        progress, integrity, [progress](uint64_t total) {
          if (progress) progress->range = total;
        });
  }
  std::u16string set_;
  std::vector<uint32_t> crcs_;
  std::vector<Visit> visits_;
};

TEST_F(SetWalkTest, SetWithoutArchivesWalksNothing) {
  dev_->WriteFile(set_ + u"project.error", "");
  dev_->WriteFile(set_ + u"project.comment", "x");
  RecordingProgress progress;
  EXPECT_EQ(Walk(true, &progress), 0u);
  EXPECT_TRUE(visits_.empty());
  // Files that are no archives count too, one step each for project.error and project.comment.
  EXPECT_EQ(progress.range, 2u);
  EXPECT_EQ(progress.advanced, 2u);
  // An empty folder ends the walk before anything.
  const std::u16string empty = MakeFolder(u"Device Owner 26-03-08 09-05");
  // The callback would return 1, so the result 0 shows that it was not called.
  EXPECT_EQ(ForEachSetEntry(empty, [](const SetEntryVisit&) -> ErrorCode { return 1; }, nullptr, true), 0u);
}

TEST_F(SetWalkTest, VisitsEveryEntryOfEveryArchive) {
  WriteTypicalSet();
  RecordingProgress progress;
  ASSERT_EQ(Walk(false, &progress), 0u);
  std::vector<std::u16string> names;
  for (const Visit& v : visits_) names.push_back(v.name);
  // The set folder first, then the cluster folder, each in its listing order.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"FS\\big1.bin", u"FS\\big2.bin", u"FS\\a.txt", u"FS\\b.txt",
                                                 u"FS\\c.txt", u"FS\\d.txt", u"FS\\e.txt"}));
  EXPECT_TRUE(visits_[1].large);
  // Large-file and cluster archives are numbered apart: 1 and 2 occur in both, so it takes the
  // flag and the number to identify one.
  EXPECT_EQ(visits_[1].number, 2u);
  EXPECT_FALSE(visits_[4].large);
  EXPECT_EQ(visits_[4].number, 1u);
  EXPECT_EQ(visits_[5].number, 2u);
  for (size_t i = 0; i < visits_.size(); ++i) EXPECT_EQ(visits_[i].crc, crcs_[i]) << i;
  // 9 files (5 in the set folder besides the archives counted with them, 2 in smll) plus
  // the entries beyond the first of each archive.
  EXPECT_EQ(progress.range, 9u + (0 + 0 + 2 + 1));
  // The total is 12, but the walk itself takes one step for each of the 9 files. The 3 steps for
  // further entries stay open here, as the callback in Walk does not advance the progress.
  EXPECT_EQ(progress.advanced, 9u);
}

TEST_F(SetWalkTest, DamagedClusterIsSkippedButToldToTheIntegrityCheck) {
  WriteTypicalSet();
  dev_->WriteFile(ArchivePath(set_, 3, false), "PK\3\4 this is no archive");
  dev_->WriteFile(ArchivePath(set_, 3, true), std::string(100, '\x55'));
  // Without the integrity flag the two damaged files are passed over in silence.
  ASSERT_EQ(Walk(false), 0u);
  EXPECT_EQ(visits_.size(), 7u);
  ASSERT_EQ(Walk(true), 0u);
  ASSERT_EQ(visits_.size(), 9u);
  // The damaged large-file archive is met after big1 and big2, hence index 2; the damaged cluster
  // comes last. The walk still returns 0, because the callback did, so a caller has to look at
  // error itself.
  const Visit& large = visits_[2];
  EXPECT_FALSE(large.has_archive);
  EXPECT_EQ(large.name, u"30000000.zip");
  EXPECT_TRUE(large.large);
  EXPECT_EQ(large.error, err::kZipCorrupted);
  const Visit& cluster = visits_.back();
  EXPECT_FALSE(cluster.has_archive);
  EXPECT_EQ(cluster.name, u"smll\\30000000.zip");
  EXPECT_FALSE(cluster.large);
  EXPECT_EQ(cluster.number, 3u);
  EXPECT_EQ(cluster.error, err::kZipCorrupted);
  // Nothing was changed by looking.
  EXPECT_EQ(dev_->ReadFile(ArchivePath(set_, 3, false)), "PK\3\4 this is no archive");
}

TEST_F(SetWalkTest, ResultsEndAnArchiveAndCancelsEndTheWalk) {
  WriteTypicalSet();
  // An error ends the work on its archive only; the walk reports the first one.
  EXPECT_EQ(Walk(false, nullptr, [](const Visit& v) -> ErrorCode { return v.name == u"FS\\a.txt" ? 5u : 0u; }), 5u);
  EXPECT_EQ(visits_.size(), 5u);  // b and c of the same cluster are not visited
  EXPECT_EQ(visits_.back().name, u"FS\\e.txt");
  EXPECT_EQ(Walk(false, nullptr, [](const Visit& v) -> ErrorCode { return v.name == u"FS\\a.txt" ? 12000u : 0u; }),
            err::kAborted);
  // 12000 counts as a cancel, so cluster 2 is not reached: the three visits are big1, big2 and a.
  EXPECT_EQ(visits_.size(), 3u);
  RecordingProgress progress;
  progress.cancel = err::kOperationAbortedByCall;
  EXPECT_EQ(Walk(false, &progress), err::kOperationAbortedByCall);
  // The stop code is set from the start, yet big1 is still visited: the walk acts on it only after
  // a visit.
  EXPECT_EQ(visits_.size(), 1u);
}

TEST_F(SetWalkTest, ArchivesWrittenByInfoZipAreWalkedToo) {
  const std::string zip = testing::FindTool({"zip"});
  if (zip.empty()) GTEST_SKIP() << "Info-ZIP zip is not installed";
  // zip runs outside the test device, so it needs the folder's path on the host. Running inside
  // that folder stores the bare names one.txt and two.txt.
  const std::string folder = dev_->HostPath(set_);
  dev_->WriteFile(set_ + u"one.txt", "first file");
  dev_->WriteFile(set_ + u"two.txt", std::string(3000, 'q'));
  std::string output;
  // -X: no extra fields, which this program's archives never carry.
  ASSERT_EQ(testing::RunTool({zip, "-q", "-X", "10000000.zip", "one.txt", "two.txt"}, &output, folder), 0) << output;
  ASSERT_THAT(dev_->device().files().DeleteFile(set_ + u"one.txt"), testing::IsOk());
  ASSERT_THAT(dev_->device().files().DeleteFile(set_ + u"two.txt"), testing::IsOk());
  ASSERT_EQ(Walk(false), 0u);
  ASSERT_EQ(visits_.size(), 2u);
  EXPECT_EQ(visits_[0].crc, Crc("first file"));
  EXPECT_EQ(visits_[1].crc, Crc(std::string(3000, 'q')));
}

TEST_F(SetWalkTest, ChecksumOfTheSetAndTheIntegrityQuestion) {
  WriteTypicalSet();
  ASSERT_EQ(WriteSetChecksum(set_, crcs_), 0u);
  EXPECT_TRUE(CheckSetChecksum(set_, nullptr));
  testing::ScriptedPrompter prompter;
  EXPECT_TRUE(CheckSetChecksum(set_, &prompter));
  EXPECT_TRUE(prompter.messages.empty());

  // An archive replaced by one with other content.
  ASSERT_EQ(dev_->device().files().DeleteFile(ArchivePath(set_, 2, false)), 0u);
  // DELTA is as long as delta, so the content alone differs. WriteArchive also adds to crcs_, but
  // project.crc is not written again and still describes the old set.
  WriteArchive(ArchivePath(set_, 2, false), {{u"FS\\d.txt", "DELTA"}, {u"FS\\e.txt", ""}});
  EXPECT_FALSE(CheckSetChecksum(set_, nullptr));
  // The answers are used in order: No makes the check fail, Yes lets it pass in spite of the
  // mismatch. Without a prompter, as above, a mismatch simply fails.
  prompter.message_answers = {kIdNo, kIdYes};
  EXPECT_FALSE(CheckSetChecksum(set_, &prompter));
  EXPECT_TRUE(CheckSetChecksum(set_, &prompter, u"Restore anyway?"));
  ASSERT_EQ(prompter.messages.size(), 2u);
  EXPECT_EQ(prompter.messages[0].text, u"Integrity check failed.\nBackup set may be corrupted.\n\nContinue?");
  EXPECT_EQ(prompter.messages[0].caption, u"Backup Set Integrity");
  EXPECT_EQ(prompter.messages[0].style & kMbButtonMask, kMbYesNo);
  EXPECT_EQ(prompter.messages[1].text, u"Restore anyway?");

  // A damaged or missing checksum file fails the check and stays as it is.
  dev_->WriteFile(set_ + u"project.crc", "12");
  EXPECT_FALSE(CheckSetChecksum(set_, nullptr));
  EXPECT_EQ(dev_->ReadFile(set_ + u"project.crc"), "12");
  ASSERT_EQ(dev_->device().files().DeleteFile(set_ + u"project.crc"), 0u);
  EXPECT_FALSE(CheckSetChecksum(set_, nullptr));
  EXPECT_FALSE(dev_->Exists(set_ + u"project.crc"));
}

TEST_F(SetWalkTest, EmptySetHasChecksumZero) {
  ASSERT_EQ(WriteSetChecksum(set_, {}), 0u);
  // A set without archives yields no CRCs, and the checksum of none is 0, so four zero bytes match
  // it.
  EXPECT_EQ(dev_->ReadFile(set_ + u"project.crc"), std::string(4, '\0'));
  EXPECT_TRUE(CheckSetChecksum(set_, nullptr));
}

}  // namespace
}  // namespace talvo
