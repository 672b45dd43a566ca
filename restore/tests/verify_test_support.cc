/*
 * Gives the tests a known tree in a new backup set, runs a started operation to its end and turns
 * its item list into short sorted strings. Other helpers find the archive that holds an entry,
 * compute where its bytes lie and overwrite or cut the archive through the host's file system. A
 * damage test backs up first, then locates the entry by its name in the set, then patches the
 * file.
 */
#include "restore/tests/verify_test_support.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "archive/zip_archive.h"
#include "archive/zip_format.h"
#include "base/text.h"
#include "engine/progress_display.h"
#include "restore/report_labels.h"

namespace talvo::testing {

// The queue and the progress display are locals that the worker uses, so Join has to come before
// the return even though Wait has already delivered the result.
ErrorCode VerifyTest::Finish(ErrorCode started) {
  if (started != err::kOk) return started;
  CompletionQueue done;
  ProgressDisplay progress;
  driver_->AttachAndRun(&done, &progress);
  const ErrorCode result = done.Wait();
  driver_->Join();
  return result;
}

// Writes every file again, so a second call also undoes changes an earlier test step made to them.
// The sizes and seeds are fixed, which lets tests rebuild the same content.
std::u16string VerifyTest::BackUpSample() {
  Write(u"\\Data\\a.txt", TextData(3000, 1));
  Write(u"\\Data\\Docs\\b.txt", TextData(5000, 2));
  Write(u"\\Data\\Docs\\c.bin", NoiseData(4000, 3));
  Write(u"\\Data\\big.txt", TextData(200000, 4));
  Write(u"\\Data\\big.bin", NoiseData(120000, 5));
  (void)dev_->device().files().CreateDirectory(u"\\Data\\Empty");  // exists already for a later set
  EXPECT_EQ(RunBackup(false), 0u);
  NextMinute();
  return NewestSet();
}

const BackupItem* VerifyTest::Find(const ItemList& items, std::u16string_view path) {
  for (const auto& item : items) {
    if (EqualsNoCase(item->path, path)) return item.get();
  }
  return nullptr;
}

std::vector<std::string> VerifyTest::Differences(const ItemList& items) {
  std::vector<std::string> out;
  for (const auto& item : items) {
    // A changed b.txt gives "\Data\Docs\b.txt=!=". Equal items are left out, so an empty list
    // means no difference.
    if (item->status != err::kItemDone) out.push_back(ToUtf8(item->path) + "=" + ToUtf8(ItemLabel(*item)));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string VerifyTest::ArchiveHost(std::u16string_view set, std::u16string_view entry_name) {
  for (const auto& [name, archive] : SetEntries(set)) {
    if (name == entry_name) return Host(archive);
  }
  ADD_FAILURE() << "no entry " << ToUtf8(entry_name);
  return {};
}

// The data starts behind the fixed local header and the name, counted in UTF-8 bytes: with a
// header at 0 and the 15-byte name FI\Data\big.bin that is kLocalHeaderSize + 15. Both results are
// 0 when the entry is not found.
void VerifyTest::EntryOffsets(std::u16string_view set, std::u16string_view entry_name, uint64_t* data,
                              uint64_t* central) {
  *data = *central = 0;
  for (const auto& [name, archive_path] : SetEntries(set)) {
    if (name != entry_name) continue;
    std::unique_ptr<ZipArchive> zip;
    ASSERT_EQ(CreateZip(archive_path, false, &zip), 0u);
    const ZipEntry& e = zip->entry(static_cast<size_t>(zip->FindEntry(name)));
    *data = e.header_offset + kLocalHeaderSize + ToUtf8(name).size();
    *central = e.directory_pos;
    return;
  }
  ADD_FAILURE() << "no entry " << ToUtf8(entry_name);
}

void VerifyTest::PatchFile(const std::string& host_path, uint64_t offset, std::string_view bytes) {
  // Opening for reading and writing together keeps the existing content and fails for a missing
  // file. Opening for writing alone would empty the archive.
  std::fstream f(host_path, std::ios::binary | std::ios::in | std::ios::out);
  ASSERT_TRUE(f.good()) << host_path;
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good());
}

void VerifyTest::TruncateFile(const std::string& host_path, uint64_t size) {
  ASSERT_EQ(truncate(host_path.c_str(), static_cast<off_t>(size)), 0) << host_path;
}

}  // namespace talvo::testing
