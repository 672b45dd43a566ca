// Restoring one file from its entry: new files in missing folders, replacing read-only
// and held files through the deletion folder, and the failures that must leave the old
// file as it was (a full card half-way through, a damaged entry, a folder in the way).
#include "engine/file_restore.h"

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "archive/zip_archive.h"
#include "base/format.h"
#include "base/text.h"
#include "core/device_paths.h"
#include "engine/move_file_aside.h"
#include "platform/device.h"
#include "tests/support/held_file.h"
#include "tests/support/test_device.h"

namespace talvo::testing {
namespace {

using platform::kAttrArchive;
using platform::kAttrHidden;
using platform::kAttrReadOnly;
using platform::kAttrSystem;

constexpr std::u16string_view kArchive = u"\\entries.zip";

// A test works in two steps: MakeEntry writes the archive and part of stored_, then Restore opens
// that archive again and writes its entry onto the device. The fixture does not clear
// reset_needed_ between restores, so a check after a loop speaks for the last state left in it.
class FileRestoreTest : public DeviceTest {
 protected:
  platform::FileSystem& fs() { return dev_->device().files(); }
  ItemWork Work() { return ItemWork{dev_->device(), buffer_.data(), buffer_.size(), nullptr}; }

  // Writes `bytes` as the archive's only entry "E".
  void MakeEntry(const std::string& bytes, int level, std::u16string_view password = u"", bool aes = false) {
    (void)fs().DeleteFile(kArchive);
    std::unique_ptr<ZipArchive> zip;
    ASSERT_EQ(CreateZip(kArchive, true, &zip), err::kOk);
    ZipFileInfo info;
    info.size = static_cast<uint32_t>(bytes.size());
    ZipEntryStream* stream = nullptr;
    ASSERT_EQ(zip->AddEntry(u"E", info, password, level, true, aes, &stream), err::kOk);
    ASSERT_EQ(stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size())), err::kOk);
    ASSERT_EQ(zip->CloseEntry(stream), err::kOk);
    // A zip's central directory follows its entries, so the archive has to be finished here before
    // Restore can open it for reading.
    ASSERT_EQ(DestroyZip(std::move(zip), false), err::kOk);
    // The mask declares attributes and time as known, but their values are left alone here: a test
    // sets them itself, and they carry over into the next MakeEntry.
    stored_.mask = kInfoAttributes | kInfoTime;
    stored_.size = bytes.size();
  }

  // RestoreFile from entry "E" onto `path`; the restore's result.
  ErrorCode Restore(std::u16string_view path, std::u16string_view password = u"") {
    std::unique_ptr<ZipArchive> zip;
    EXPECT_EQ(CreateZip(kArchive, false, &zip), err::kOk);
    ZipEntryStream* entry = nullptr;
    EXPECT_EQ(zip->OpenEntry(u"E", password, &entry), err::kOk);
    // EXPECT above and a plain result here let the entry and the archive be closed after a failed
    // restore too, so the next case can replace the archive file.
    const ErrorCode result = RestoreFile(path, entry, stored_, Work(), &reset_needed_);
    (void)zip->CloseEntry(entry);  // its error is the restore's, seen already
    EXPECT_EQ(DestroyZip(std::move(zip), false), err::kOk);
    return result;
  }

  platform::FindData Info(std::u16string_view path) {
    platform::FindData data;
    EXPECT_EQ(fs().GetInfo(path, &data), err::kOk) << ToUtf8(path);
    return data;
  }

  // The names in the deletion folder.
  std::vector<std::u16string> SetAside() {
    std::vector<std::u16string> names;
    std::unique_ptr<platform::FindHandle> find;
    platform::FindData data;
    // Any error ends the loop, so a deletion folder that does not exist counts as empty. The tests
    // rely on this when they expect that nothing was set aside.
    for (ErrorCode e = fs().FindFirst(JoinPath(DeletionFolder(), u"*"), &find, &data); e == err::kOk;
         e = find->Next(&data)) {
      names.push_back(data.name);
    }
    return names;
  }

  // Lent to RestoreFile through Work. The larger test entries, of 120000 and 200003 bytes, do not
  // fit into it in one piece.
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(65536);
  ItemInfo stored_;
  bool reset_needed_ = false;
};

TEST_F(FileRestoreTest, WritesBytesTimeAndAttributesIntoMissingFolders) {
  struct Case {
    uint32_t attributes;
    int level;
  };
  const std::string bytes = std::string(200000, 'a') + "end";  // several pieces
  int n = 0;
  // The levels run from 0, no compression, to 9, the strongest, so the copy is tried with
  // differently packed entries as well as different attributes.
  for (const Case& c : {Case{kAttrArchive, 6}, Case{kAttrReadOnly, 0}, Case{kAttrHidden | kAttrSystem, 9}}) {
    SCOPED_TRACE(c.attributes);
    MakeEntry(bytes, c.level);
    stored_.attributes = c.attributes;
    stored_.modified = CalendarTime(2025, 11, 3, 14, 20, 8);
    // The counter gives each case its own missing parent, "\New 0\Deeper" first. With a fixed
    // name, only the first case would have folders to create.
    const std::u16string path = u"\\New " + ToU16(n++) + u"\\Deeper\\f.bin";
    ASSERT_EQ(Restore(path), err::kOk);
    EXPECT_EQ(dev_->ReadFile(path), bytes);
    const platform::FindData info = Info(path);
    EXPECT_EQ(info.last_write_time, stored_.modified);
    // Bits outside the mask are ignored, so one that the file system sets by itself does not fail
    // the test. The attributes of a new case have to lie inside 0x37.
    EXPECT_EQ(info.attributes & 0x37, c.attributes);
  }
  EXPECT_FALSE(reset_needed_);
  EXPECT_TRUE(SetAside().empty());
}

TEST_F(FileRestoreTest, AReadOnlyFileIsReplacedAndLeavesNothingBehind) {
  dev_->WriteFile(u"\\Docs\\tax.pdf", "old");
  ASSERT_EQ(fs().SetAttributes(u"\\Docs\\tax.pdf", kAttrReadOnly), err::kOk);
  MakeEntry("new content", 6);
  // The old file was given read-only alone. Adding the archive bit shows that the final attributes
  // come from the entry and not from the file replaced.
  stored_.attributes = kAttrReadOnly | kAttrArchive;
  ASSERT_EQ(Restore(u"\\Docs\\tax.pdf"), err::kOk);
  EXPECT_EQ(dev_->ReadFile(u"\\Docs\\tax.pdf"), "new content");
  EXPECT_EQ(Info(u"\\Docs\\tax.pdf").attributes & 0x37, kAttrReadOnly | kAttrArchive);
  // The old file must be really gone: one merely moved to the deletion folder would show up here.
  EXPECT_TRUE(SetAside().empty());
  EXPECT_FALSE(reset_needed_);
}

TEST_F(FileRestoreTest, AFileHeldByAnotherProgramGoesToTheDeletionFolderAndAsksForAReset) {
  dev_->WriteFile(u"\\Windows\\held.dll", "in use");
  // Opened without sharing, the file cannot be deleted while peer holds it, so the restore has to
  // move it out of the way to free the name.
  HeldFile peer(dev_->root(), "\\Windows\\held.dll", platform::kGenericRead | platform::kGenericWrite,
                platform::kShareNone);
  ASSERT_TRUE(peer.held());
  MakeEntry("restored", 6);
  stored_.attributes = kAttrArchive;
  ASSERT_EQ(Restore(u"\\Windows\\held.dll"), err::kOk);
  EXPECT_EQ(dev_->ReadFile(u"\\Windows\\held.dll"), "restored");
  EXPECT_TRUE(reset_needed_);
  const std::vector<std::u16string> aside = SetAside();
  ASSERT_EQ(aside.size(), 1u);
  const std::string name = ToUtf8(aside[0]);
  // Four letters, three digits and four characters of extension make 11, as in REXP042.tmp. The
  // length is tested first, so the indexes and substr after it stay in range.
  EXPECT_TRUE(name.size() == 11 && name.rfind("REXP", 0) == 0 && name.substr(7) == ".tmp" &&
              std::isdigit(name[4]) && std::isdigit(name[5]) && std::isdigit(name[6]))
      << name;
  const std::u16string moved = DeletionFolder() + aside[0];
  EXPECT_EQ(DeletionFolder(), u"\\Windows\\FilesToBeDeleted\\");
  // The sharing violation proves that the moved file is the very one still held, not a copy of it.
  EXPECT_EQ(fs().DeleteFile(moved), err::kSharingViolation);
  peer.Release();
  EXPECT_EQ(dev_->ReadFile(moved), "in use");
}

TEST_F(FileRestoreTest, AFailureLeavesTheOldFileInItsPlace) {
  // The filler and the 9-byte photo leave at most 200000 - 150000 - 9 = 49991 bytes free, so the
  // 120000-byte entry cannot fit beside them.
  dev_->AddCard(u"Card", 200000);
  dev_->WriteFile(u"\\Card\\filler.bin", std::string(150000, 'f'));
  dev_->WriteFile(u"\\Card\\photo.jpg", "old photo");
  // Compared at the end along with the bytes, so a restore that kept the content but touched the
  // file's time would be noticed too.
  const FileTime old_time = Info(u"\\Card\\photo.jpg").last_write_time;
  dev_->WriteFile(u"\\Docs\\Folder\\inside.txt", "kept");

  struct Case {
    const char* what;
    std::u16string_view path;
    ErrorCode expected;
  };
  for (const Case& c : {Case{"card full half-way", u"\\Card\\photo.jpg", err::kDiskFull},
                        Case{"folder in the way", u"\\Docs\\Folder", err::kAccessDenied}}) {
    SCOPED_TRACE(c.what);
    MakeEntry(std::string(120000, 'n'), 0);
    EXPECT_EQ(Restore(c.path), c.expected);
  }
  EXPECT_EQ(dev_->ReadFile(u"\\Card\\photo.jpg"), "old photo");
  EXPECT_EQ(Info(u"\\Card\\photo.jpg").last_write_time, old_time);
  EXPECT_EQ(dev_->ReadFile(u"\\Docs\\Folder\\inside.txt"), "kept");
  EXPECT_TRUE(SetAside().empty());
  EXPECT_FALSE(reset_needed_);
}

TEST_F(FileRestoreTest, ADamagedEntryNeverReplacesTheOldFile) {
  struct Case {
    int level;
    std::u16string_view password;
    bool aes;
  };
  std::string bytes;
  // Numbered lines differ enough that the entry stays far longer than 200 bytes even when
  // deflated, which the damage below depends on.
  for (int i = 0; i < 3000; ++i) bytes += "line " + std::to_string(i) + "\n";
  dev_->WriteFile(u"\\notes.txt", "old notes");
  // The stream finds the damage only once the whole entry has been read.
  for (const Case& c : {Case{0, u"", false}, Case{6, u"secret", true}}) {
    SCOPED_TRACE(c.level);
    MakeEntry(bytes, c.level, c.password, c.aes);
    std::string archive = dev_->ReadFile(kArchive);
    // A local zip header takes 30 bytes plus the one-byte name and any extra fields, so offset 200
    // falls into the entry's data. The headers stay intact: the entry opens normally and the error
    // has to come from reading it.
    archive[200] ^= 0x01;
    dev_->WriteFile(kArchive, archive);
    EXPECT_EQ(Restore(u"\\notes.txt", c.password), err::kCrc);
    EXPECT_EQ(dev_->ReadFile(u"\\notes.txt"), "old notes");
    EXPECT_TRUE(SetAside().empty());
  }
}

TEST_F(FileRestoreTest, MoveFileAsideDeletesReadOnlyFilesAndRestoresWhatItCannotDelete) {
  dev_->WriteFile(u"\\ro.txt", "x");
  ASSERT_EQ(fs().SetAttributes(u"\\ro.txt", kAttrReadOnly | kAttrHidden), err::kOk);
  // Passing false asks for deletion alone. The read-only attribute must not stop it.
  EXPECT_EQ(MoveFileAside(dev_->device(), u"\\ro.txt", false, nullptr), err::kOk);
  EXPECT_FALSE(dev_->Exists(u"\\ro.txt"));

  dev_->WriteFile(u"\\rom.dll", "rom");
  ASSERT_EQ(fs().SetAttributes(u"\\rom.dll", kAttrReadOnly | kAttrHidden), err::kOk);
  ASSERT_EQ(fs().SetInRom(u"\\rom.dll", true), err::kOk);
  // A read-only file needs its attributes cleared before it can be deleted. When the ROM file then
  // refuses, the attributes must be put back, which this value checks.
  const uint32_t before = Info(u"\\rom.dll").attributes;
  EXPECT_EQ(MoveFileAside(dev_->device(), u"\\rom.dll", false, nullptr), err::kAccessDenied);
  EXPECT_EQ(Info(u"\\rom.dll").attributes, before);

  // Moving takes the next free name and skips names in use.
  dev_->WriteFile(u"\\a.txt", "a");
  dev_->WriteFile(u"\\b.txt", "b");
  std::u16string first, second;
  ASSERT_EQ(MoveFileAside(dev_->device(), u"\\a.txt", true, &first), err::kOk);
  // Builds the name that follows first: the last seven characters are three digits and ".tmp", and
  // the rest is kept. 041 gives 042, and 999 wraps to 000.
  const std::u16string taken = first.substr(0, first.size() - 7) +
                               Format(u"%03d.tmp", (std::stoi(ToUtf8(first.substr(first.size() - 7, 3))) + 1) % 1000);
  dev_->WriteFile(taken, "someone else's");
  ASSERT_EQ(MoveFileAside(dev_->device(), u"\\b.txt", true, &second), err::kOk);
  EXPECT_NE(second, taken);
  // The three contents together show that neither move overwrote another file in the folder.
  EXPECT_EQ(dev_->ReadFile(first), "a");
  EXPECT_EQ(dev_->ReadFile(second), "b");
  EXPECT_EQ(dev_->ReadFile(taken), "someone else's");
}

}  // namespace
}  // namespace talvo::testing
