#include "platform/fs/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/device.h"
#include "tests/support/held_file.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_device.h"
#include "tests/support/error_matchers.h"

namespace talvo::platform {
namespace {

using talvo::testing::DeviceTest;

// Adds short forms for opening and listing to the device fixture, so that a test line shows only
// the path, access, sharing and disposition it is about.
class FileSystemTest : public DeviceTest {
 protected:
  FileSystem& fs() { return dev_->device().files(); }

  // The argument passed as 0 is the one that none of these tests varies.
  ErrorCode Open(std::u16string_view path, uint32_t access, uint32_t share,
                 CreateDisposition disp, std::unique_ptr<File>* f) {
    return fs().CreateFile(path, access, share, disp, 0, f);
  }

  // FindFirst already delivers the first entry, so it is stored before Next is called. A failed
  // search gives an empty list, whatever the reason; tests that care about the error code call
  // FindFirst themselves.
  std::vector<std::u16string> List(std::u16string_view pattern) {
    std::vector<std::u16string> names;
    std::unique_ptr<FindHandle> h;
    FindData d;
    if (fs().FindFirst(pattern, &h, &d) != 0) return names;
    do {
      names.push_back(d.name);
    } while (h->Next(&d) == 0);
    return names;
  }
};

TEST_F(FileSystemTest, CreateWriteReadAndDispositions) {
  std::unique_ptr<File> f;
  ASSERT_EQ(Open(u"\\a.txt", kGenericWrite, kShareNone, CreateDisposition::kCreateNew, &f), 0u);
  uint32_t n = 0;
  ASSERT_EQ(f->Write("hello", 5, &n), 0u);
  EXPECT_EQ(n, 5u);
  EXPECT_THAT(f->Close(), testing::IsOk());
  // The name is taken by now, so create-new must refuse it and must not empty it; the read below
  // still finds the five bytes.
  EXPECT_EQ(Open(u"\\a.txt", kGenericWrite, kShareNone, CreateDisposition::kCreateNew, &f), err::kFileExists);
  EXPECT_EQ(Open(u"\\missing.txt", kGenericRead, kShareRead, CreateDisposition::kOpenExisting, &f),
            err::kFileNotFound);
  // Open-always may create the last part of a path but not the folders above it, so a missing
  // parent is a different error from a missing file.
  EXPECT_EQ(Open(u"\\no\\such\\dir.txt", kGenericRead, kShareRead, CreateDisposition::kOpenAlways, &f),
            err::kPathNotFound);
  EXPECT_EQ(dev_->ReadFile(u"\\a.txt"), "hello");
  // The truncation comes from opening alone. Nothing is written before the close, and the file
  // must read back as empty.
  ASSERT_EQ(Open(u"\\a.txt", kGenericWrite, kShareNone, CreateDisposition::kTruncateExisting, &f), 0u);
  EXPECT_THAT(f->Close(), testing::IsOk());
  EXPECT_EQ(dev_->ReadFile(u"\\a.txt"), "");
}

TEST_F(FileSystemTest, LookupIgnoresCaseAndKeepsStoredCase) {
  dev_->WriteFile(u"\\My Documents\\Report.DOC", "x");
  FindData d;
  ASSERT_EQ(fs().GetInfo(u"\\MY DOCUMENTS\\report.doc", &d), 0u);
  EXPECT_EQ(d.name, u"Report.DOC");
  // Writing through another spelling reaches the same file and keeps its name.
  dev_->WriteFile(u"\\my documents\\REPORT.doc", "yy");
  EXPECT_EQ(List(u"\\My Documents\\*"), std::vector<std::u16string>{u"Report.DOC"});
  EXPECT_EQ(dev_->ReadFile(u"\\My Documents\\Report.DOC"), "yy");
  // A new name keeps the case it was given.
  dev_->WriteFile(u"\\MY DOCUMENTS\\New.Txt", "z");
  // Both the folder and the pattern differ in case from the stored names. Report.DOC is left out
  // by its extension.
  EXPECT_EQ(List(u"\\My Documents\\*.txt"), std::vector<std::u16string>{u"New.Txt"});
  // A case-only rename changes the stored name.
  ASSERT_EQ(fs().MoveFile(u"\\My Documents\\new.txt", u"\\My Documents\\NEW.TXT"), 0u);
  EXPECT_EQ(List(u"\\My Documents\\n*"), std::vector<std::u16string>{u"NEW.TXT"});
}

TEST_F(FileSystemTest, PathsCannotLeaveTheDevice) {
  const std::string outside = dev_->root() + "/outside.txt";
  { std::ofstream(outside) << "secret"; }
  // A link inside the object store that points out of it.
  ASSERT_EQ(symlink(outside.c_str(), (dev_->root() + "/fs/link.txt").c_str()), 0);
  // This link leads to the folder above fs, where outside.txt lies. It tests a link in the middle
  // of a path, while link.txt tests one at the end.
  ASSERT_EQ(symlink(dev_->root().c_str(), (dev_->root() + "/fs/up").c_str()), 0);
  std::unique_ptr<File> f;
  // Paths that are wrong by their text alone give a bad pathname; paths that are well formed but
  // pass through a link out of the store give access denied. In the second row one step down and
  // two up ends above the root. Folder a does not exist, yet the answer is not path not found.
  const struct {
    std::u16string path;
    ErrorCode want;
  } cases[] = {
      {u"\\..\\outside.txt", err::kBadPathname},
      {u"\\a\\..\\..\\outside.txt", err::kBadPathname},
      {u"\\link.txt", err::kAccessDenied},
      {u"\\up\\outside.txt", err::kAccessDenied},
      {u"C:\\outside.txt", err::kBadPathname},
      {u"..\\outside.txt", err::kBadPathname},
  };
  for (const auto& c : cases) {
    // Open-always with write access would open an existing target or create a missing one, so a
    // path that got through would not go unnoticed. Deletion is tried on the same paths and must
    // give the same code.
    EXPECT_EQ(Open(c.path, kGenericRead | kGenericWrite, kShareNone, CreateDisposition::kOpenAlways, &f), c.want)
        << ToUtf8(c.path);
    EXPECT_EQ(fs().DeleteFile(c.path), c.want) << ToUtf8(c.path);
  }
  EXPECT_EQ(fs().CreateDirectory(u"\\up\\made"), err::kAccessDenied);
  // Renaming the link itself is refused too, even though both names lie inside the store.
  EXPECT_EQ(fs().MoveFile(u"\\link.txt", u"\\moved.txt"), err::kAccessDenied);
  // A host-style path names a file inside the device, never the host's.
  dev_->WriteFile(u"/etc/passwd", "device");
  // Forward slashes separate folders just as backslashes do, so both spellings reach one file.
  EXPECT_EQ(dev_->ReadFile(u"\\etc\\passwd"), "device");
  // Nothing outside was read, written or removed; links out are not listed.
  std::ifstream in(outside);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "secret");
  EXPECT_FALSE(std::filesystem::exists(dev_->root() + "/made"));
  for (const auto& name : List(u"\\*")) EXPECT_NE(name, u"link.txt");
}

TEST_F(FileSystemTest, ShareModesConflictWithin) {
  std::unique_ptr<File> a, b;
  ASSERT_EQ(Open(u"\\s.bin", kGenericRead | kGenericWrite, kShareRead, CreateDisposition::kCreateAlways, &a), 0u);
  // A reader is allowed by the first open's share mode, a writer is not.
  EXPECT_EQ(Open(u"\\s.bin", kGenericRead, kShareRead | kShareWrite, CreateDisposition::kOpenExisting, &b), 0u);
  b.reset();
  // The share mode offered by the newcomer does not help: the first open allows others only to
  // read, and this one asks to write.
  EXPECT_EQ(Open(u"\\s.bin", kGenericWrite, kShareRead | kShareWrite, CreateDisposition::kOpenExisting, &b),
            err::kSharingViolation);
  // The second open's share mode must allow the first one's writing.
  EXPECT_EQ(Open(u"\\s.bin", kGenericRead, kShareRead, CreateDisposition::kOpenExisting, &b), err::kSharingViolation);
  // Deleting counts as a conflicting use while the file is open.
  EXPECT_EQ(fs().DeleteFile(u"\\s.bin"), err::kSharingViolation);
  // An open file moves within its volume and stays held under its new name.
  ASSERT_EQ(fs().MoveFile(u"\\s.bin", u"\\t.bin"), 0u);
  EXPECT_FALSE(dev_->Exists(u"\\s.bin"));
  // The refusal under the new name shows that the hold went along with the file and was not left
  // behind at the old path.
  EXPECT_EQ(fs().DeleteFile(u"\\t.bin"), err::kSharingViolation);
  EXPECT_THAT(a->Close(), testing::IsOk());
  // Closing the first handle ends its hold, so even an open that shares nothing succeeds.
  EXPECT_EQ(Open(u"\\t.bin", kGenericWrite, kShareNone, CreateDisposition::kOpenExisting, &b), 0u);
  // This handle has to go before the deletion, which an open file would block.
  b.reset();
  EXPECT_EQ(fs().DeleteFile(u"\\t.bin"), 0u);
}

TEST_F(FileSystemTest, ShareModesConflictAcrossProcesses) {
  dev_->WriteFile(u"\\held.txt", "data");
  talvo::testing::HeldFile peer(dev_->root(), "\\held.txt", kGenericRead | kGenericWrite, kShareNone);
  // Without this check a peer that failed to get the file would look like a fault in the sharing
  // rules below.
  ASSERT_TRUE(peer.held());
  std::unique_ptr<File> f;
  // The other spelling must meet the same hold, since both names find one file.
  EXPECT_EQ(Open(u"\\HELD.TXT", kGenericRead, kShareRead | kShareWrite, CreateDisposition::kOpenExisting, &f),
            err::kSharingViolation);
  EXPECT_EQ(fs().DeleteFile(u"\\held.txt"), err::kSharingViolation);
  peer.Release();
  EXPECT_EQ(Open(u"\\held.txt", kGenericRead, kShareRead, CreateDisposition::kOpenExisting, &f), 0u);
  // The handle is dropped so that the open below is the only hold the peer meets.
  f.reset();

  // And the other way round: our open makes the peer's conflicting open fail.
  ASSERT_EQ(Open(u"\\held.txt", kGenericRead, kShareRead, CreateDisposition::kOpenExisting, &f), 0u);
  std::string out;
  talvo::testing::RunTool({TALVO_BIN_DIR "/platform_test_peer", dev_->root(), "open", "\\held.txt",
                           std::to_string(kGenericWrite), std::to_string(kShareRead | kShareWrite)},
                          &out);
  // The peer prints the error code of its open, and 32 is the Windows number for a sharing
  // violation. It asked to write, while our handle shares reading only.
  EXPECT_EQ(out, "open 32\n");
  talvo::testing::RunTool({TALVO_BIN_DIR "/platform_test_peer", dev_->root(), "open", "\\held.txt",
                           std::to_string(kGenericRead), std::to_string(kShareRead)},
                          &out);
  // Read access that also shares reading fits our handle in both directions, so the code is 0.
  EXPECT_EQ(out, "open 0\n");
}

TEST_F(FileSystemTest, AttributesAndReadOnlyFiles) {
  dev_->WriteFile(u"\\f.txt", "x");
  uint32_t attrs = 0;
  ASSERT_EQ(fs().GetAttributes(u"\\f.txt", &attrs), 0u);
  EXPECT_EQ(attrs, kAttrArchive);
  ASSERT_EQ(fs().SetAttributes(u"\\f.txt", kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrTemporary), 0u);
  ASSERT_EQ(fs().GetAttributes(u"\\f.txt", &attrs), 0u);
  // Setting attributes replaces the set and does not add to it: the archive bit that a new file
  // carries is gone.
  EXPECT_EQ(attrs, kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrTemporary);
  std::unique_ptr<File> f;
  EXPECT_EQ(Open(u"\\f.txt", kGenericWrite, kShareNone, CreateDisposition::kOpenExisting, &f), err::kAccessDenied);
  EXPECT_EQ(fs().DeleteFile(u"\\f.txt"), err::kAccessDenied);
  EXPECT_EQ(Open(u"\\f.txt", kGenericRead, kShareRead, CreateDisposition::kOpenExisting, &f), 0u);
  f.reset();
  // The read-only bit has to be taken off before the file can be deleted.
  ASSERT_EQ(fs().SetAttributes(u"\\f.txt", kAttrArchive), 0u);
  EXPECT_EQ(fs().DeleteFile(u"\\f.txt"), 0u);

  // ROM files can be read but never changed or removed, and the bit cannot be cleared.
  dev_->WriteFile(u"\\Windows\\rom.dll", "rom");
  ASSERT_EQ(fs().SetInRom(u"\\Windows\\rom.dll", true), 0u);
  // The call succeeds although it leaves out the ROM bit. The bit is kept silently, as the value
  // read next shows.
  ASSERT_EQ(fs().SetAttributes(u"\\Windows\\rom.dll", kAttrArchive), 0u);
  ASSERT_EQ(fs().GetAttributes(u"\\Windows\\rom.dll", &attrs), 0u);
  EXPECT_EQ(attrs, kAttrArchive | kAttrInRom);
  EXPECT_EQ(Open(u"\\Windows\\rom.dll", kGenericWrite, kShareNone, CreateDisposition::kOpenExisting, &f),
            err::kAccessDenied);
  EXPECT_EQ(fs().DeleteFile(u"\\Windows\\rom.dll"), err::kAccessDenied);
  ASSERT_EQ(fs().GetAttributes(u"\\Windows", &attrs), 0u);
  // A ROM file inside does not mark its folder.
  EXPECT_EQ(attrs, kAttrDirectory);
}

// A listing reads each entry by name; it must give what GetInfo gives from the entry itself:
// stored bits, a stored creation time or the host's, a file the host wrote without any,
// read-only, folders.
TEST_F(FileSystemTest, AListingGivesEveryEntryWhatGetInfoGives) {
  ASSERT_EQ(fs().CreateDirectory(u"\\L"), 0u);
  ASSERT_EQ(fs().CreateDirectory(u"\\L\\sub"), 0u);
  dev_->WriteFile(u"\\L\\plain.txt", "p");
  dev_->WriteFile(u"\\L\\marked.txt", "m");
  ASSERT_EQ(fs().SetAttributes(u"\\L\\marked.txt", kAttrHidden | kAttrSystem | kAttrReadOnly), 0u);
  dev_->WriteFile(u"\\L\\dated.txt", "d");
  const FileTime created = 0x01D5000000000000ull;
  ASSERT_EQ(fs().SetTimes(u"\\L\\dated.txt", &created, nullptr, nullptr), 0u);
  {
    std::ofstream host(dev_->HostPath(u"\\L") + "/host.txt");  // no attributes of the device at all
    host << "h";
  }
  {
    // Given only a creation time by the device; the bits stay the host's.
    std::ofstream host(dev_->HostPath(u"\\L") + "/host-dated.txt");
    host << "hd";
  }
  ASSERT_EQ(fs().SetTimes(u"\\L\\host-dated.txt", &created, nullptr, nullptr), 0u);
  // Written by an older version: bits and creation time in two attributes of their own.
  const std::string legacy = dev_->HostPath(u"\\L") + "/legacy.txt";
  std::ofstream(legacy) << "l";
  const uint8_t legacy_bits[4] = {kAttrHidden, 0, 0, 0};
  uint8_t legacy_creation[8];
  for (int i = 0; i < 8; ++i) legacy_creation[i] = static_cast<uint8_t>(created >> (8 * i));
  ASSERT_EQ(setxattr(legacy.c_str(), "user.talvo.attr", legacy_bits, 4, 0), 0);
  ASSERT_EQ(setxattr(legacy.c_str(), "user.talvo.ctime", legacy_creation, 8, 0), 0);
  std::unique_ptr<FindHandle> h;
  FindData listed;
  ASSERT_EQ(fs().FindFirst(u"\\L\\*", &h, &listed), 0u);
  int count = 0;
  do {
    SCOPED_TRACE(ToUtf8(listed.name));
    FindData direct;
    ASSERT_EQ(fs().GetInfo(u"\\L\\" + listed.name, &direct), 0u);
    EXPECT_EQ(listed.attributes, direct.attributes);
    EXPECT_EQ(listed.size, direct.size);
    EXPECT_EQ(listed.creation_time, direct.creation_time);
    EXPECT_EQ(listed.last_write_time, direct.last_write_time);
    if (listed.name == u"dated.txt") {
      EXPECT_EQ(listed.creation_time, created);
    }
    if (listed.name == u"marked.txt") {
      EXPECT_EQ(listed.attributes, kAttrHidden | kAttrSystem | kAttrReadOnly);
    }
    if (listed.name == u"host-dated.txt") {
      EXPECT_EQ(listed.creation_time, created);
      EXPECT_EQ(listed.attributes, kAttrArchive);
    }
    if (listed.name == u"legacy.txt") {
      EXPECT_EQ(listed.creation_time, created);
      EXPECT_EQ(listed.attributes, kAttrHidden);
    }
    ++count;
  } while (h->Next(&listed) == 0);
  EXPECT_EQ(count, 7);

  // Changing one part keeps the other, in either form.
  for (const std::u16string name : {u"\\L\\legacy.txt", u"\\L\\host-dated.txt", u"\\L\\dated.txt"}) {
    SCOPED_TRACE(ToUtf8(name));
    ASSERT_EQ(fs().SetAttributes(name, kAttrSystem), 0u);
    FindData d;
    ASSERT_EQ(fs().GetInfo(name, &d), 0u);
    EXPECT_EQ(d.attributes, kAttrSystem);
    EXPECT_EQ(d.creation_time, created);
    const FileTime later = created + 10000000;
    ASSERT_EQ(fs().SetTimes(name, &later, nullptr, nullptr), 0u);
    ASSERT_EQ(fs().GetInfo(name, &d), 0u);
    EXPECT_EQ(d.attributes, kAttrSystem);
    EXPECT_EQ(d.creation_time, later);
  }
}

TEST_F(FileSystemTest, TimesAreLocalAndWritesTakeTheDeviceClock) {
  dev_->WriteFile(u"\\t.txt", "x");
  FindData d;
  ASSERT_EQ(fs().GetInfo(u"\\t.txt", &d), 0u);
  // The test device runs on a manual clock in UTC.
  EXPECT_EQ(d.last_write_time / 10000000, talvo::testing::kTestStartUtc / 10000000);
  const FileTime when = 133000000000000000ULL;
  ASSERT_EQ(fs().SetTimes(u"\\t.txt", &when, nullptr, &when), 0u);
  ASSERT_EQ(fs().GetInfo(u"\\t.txt", &d), 0u);
  EXPECT_EQ(d.last_write_time, when);
  EXPECT_EQ(d.creation_time, when);

  // In another zone the same instant reads as that zone's local time.
  DeviceConfig c = dev_->device().config();
  c.SetString("device", "time_zone", "Asia/Tokyo");
  ASSERT_EQ(dev_->device().UpdateConfig(c), 0u);
  SetProcessTimeZone("Asia/Tokyo");
  ASSERT_EQ(fs().GetInfo(u"\\t.txt", &d), 0u);
  // The stored instant stays the same and only its reading moves: 9 * 3600 * 10000000 =
  // 324000000000 units for Tokyo's nine hours.
  EXPECT_EQ(d.last_write_time, when + 9ULL * 3600 * 10000000);
  // The process-wide zone goes back to UTC, which the other tests here count on.
  SetProcessTimeZone("UTC");
}

TEST_F(FileSystemTest, FoldersAndListing) {
  EXPECT_EQ(fs().CreateDirectory(u"\\A"), 0u);
  // The two names differ only in case, so the second is a duplicate.
  EXPECT_EQ(fs().CreateDirectory(u"\\a"), err::kAlreadyExists);
  EXPECT_EQ(fs().CreateDirectory(u"\\x\\y"), err::kPathNotFound);
  dev_->WriteFile(u"\\A\\one.jpg", "1");
  dev_->WriteFile(u"\\A\\Two.JPG", "22");
  dev_->WriteFile(u"\\A\\three.mp3", "333");
  // The order ignores case: Two.JPG follows three.mp3 because w comes after h. By plain character
  // codes the capital T would have put it first.
  EXPECT_EQ(List(u"\\A\\*"), (std::vector<std::u16string>{u"one.jpg", u"three.mp3", u"Two.JPG"}));
  EXPECT_EQ(List(u"\\a\\*.jpg"), (std::vector<std::u16string>{u"one.jpg", u"Two.JPG"}));
  // The question mark stands for exactly one character, here the w. In three.mp3 the third letter
  // is r, not o, so it does not match.
  EXPECT_EQ(List(u"\\A\\t?o.*"), (std::vector<std::u16string>{u"Two.JPG"}));
  std::unique_ptr<FindHandle> h;
  FindData d;
  // Three failures are kept apart: the folder exists but nothing matches, the folder itself is
  // missing, and a folder above it is missing.
  EXPECT_EQ(fs().FindFirst(u"\\A\\*.zip", &h, &d), err::kNoMoreFiles);
  EXPECT_EQ(fs().FindFirst(u"\\Gone\\*", &h, &d), err::kFileNotFound);
  EXPECT_EQ(fs().FindFirst(u"\\Gone\\deeper\\*", &h, &d), err::kPathNotFound);
  EXPECT_EQ(fs().RemoveDirectory(u"\\A"), err::kDirNotEmpty);
  EXPECT_EQ(fs().RemoveDirectory(u"\\A\\one.jpg"), err::kDirectory);
  // A folder moves with its contents; it need not be empty as it must be for removal.
  ASSERT_EQ(fs().MoveFile(u"\\A", u"\\B"), 0u);
  EXPECT_EQ(fs().MoveFile(u"\\B\\one.jpg", u"\\B\\three.mp3"), err::kAlreadyExists);
  ASSERT_EQ(fs().GetInfo(u"\\B\\three.mp3", &d), 0u);
  // A size of 3 shows that the refused move left the target alone. The source holds a single byte.
  EXPECT_EQ(d.size, 3u);
}

TEST_F(FileSystemTest, CardsAppearAsMountedFolders) {
  dev_->AddCard(u"Storage Card");
  dev_->WriteFile(u"\\Storage Card\\photo.jpg", "jpeg");
  // The card's files lie in their own host folder beside fs, not inside the object store.
  EXPECT_TRUE(std::filesystem::exists(dev_->root() + "/cards/Storage Card/photo.jpg"));
  uint32_t attrs = 0;
  ASSERT_EQ(fs().GetAttributes(u"\\storage card", &attrs), 0u);
  // The temporary bit together with the directory bit tells a mounted card from an ordinary
  // folder.
  EXPECT_EQ(attrs, kAttrDirectory | kAttrTemporary);
  std::unique_ptr<FindHandle> h;
  FindData d;
  // Searching the root must include mounted cards, although they are not entries of the store's
  // own folder.
  ASSERT_EQ(fs().FindFirst(u"\\Storage*", &h, &d), 0u);
  EXPECT_EQ(d.name, u"Storage Card");
  EXPECT_EQ(d.attributes, kAttrDirectory | kAttrTemporary);
  EXPECT_EQ(fs().RemoveDirectory(u"\\Storage Card"), err::kAccessDenied);
  // A file moves between volumes by copying; a folder does not.
  dev_->WriteFile(u"\\big.bin", std::string(1000, 'b'));
  ASSERT_EQ(fs().MoveFile(u"\\big.bin", u"\\Storage Card\\big.bin"), 0u);
  // Once the copy is complete the source must be gone, or the move would have been a plain copy.
  EXPECT_FALSE(dev_->Exists(u"\\big.bin"));
  EXPECT_EQ(dev_->ReadFile(u"\\Storage Card\\big.bin"), std::string(1000, 'b'));
  ASSERT_THAT(fs().CreateDirectory(u"\\Dir"), testing::IsOk());
  EXPECT_EQ(fs().MoveFile(u"\\Dir", u"\\Storage Card\\Dir"), err::kNotSameDevice);

  ASSERT_EQ(dev_->device().SetCardInserted(u"Storage Card", false), 0u);
  // With the card out, its mount folder no longer exists, so the missing part is the path and not
  // the file.
  EXPECT_EQ(fs().GetAttributes(u"\\Storage Card\\photo.jpg", &attrs), err::kPathNotFound);
  EXPECT_TRUE(dev_->device().FindFlashCards().empty());
  ASSERT_EQ(dev_->device().SetCardInserted(u"Storage Card", true), 0u);
  // Taking a card out only hides its files; they are back after it is inserted again.
  EXPECT_EQ(dev_->ReadFile(u"\\Storage Card\\photo.jpg"), "jpeg");
}

// A new name is settled without listing its folder once the folder is known; whatever
// changes the folder outside this file system (the host, another process) must still
// count, so that a name never exists twice in two spellings.
TEST_F(FileSystemTest, NewNamesStayBlindToCaseWhateverChangesTheFolder) {
  ASSERT_THAT(fs().CreateDirectory(u"\\N"), testing::IsOk());
  dev_->WriteFile(u"\\N\\a.txt", "a");
  uint32_t attrs = 0;
  ASSERT_EQ(fs().GetAttributes(u"\\N\\NEW.txt", &attrs), err::kFileNotFound);  // the folder is known now
  const std::string host = dev_->HostPath(u"\\N");
  std::ofstream(host + "/new.TXT") << "host";
  EXPECT_THAT(fs().GetAttributes(u"\\N\\NEW.txt", &attrs), testing::IsOk());
  std::unique_ptr<File> f;
  EXPECT_EQ(Open(u"\\N\\New.Txt", kGenericWrite, kShareNone, CreateDisposition::kCreateNew, &f), err::kFileExists);
  EXPECT_EQ(dev_->ReadFile(u"\\N\\NEW.TXT"), "host");

  std::filesystem::rename(host + "/new.TXT", host + "/moved.bin");
  EXPECT_EQ(fs().GetAttributes(u"\\N\\NEW.txt", &attrs), err::kFileNotFound);
  EXPECT_THAT(fs().GetAttributes(u"\\N\\MOVED.BIN", &attrs), testing::IsOk());
  std::filesystem::remove(host + "/moved.bin");
  EXPECT_EQ(fs().GetAttributes(u"\\N\\moved.bin", &attrs), err::kFileNotFound);

  // Another process of the device.
  ASSERT_EQ(talvo::testing::RunTool({TALVO_BIN_DIR "/platform_test_peer", dev_->root(), "open", "\\N\\Peer.txt",
                                     "0x40000000", "0"}),
            0);
  EXPECT_THAT(fs().GetAttributes(u"\\N\\PEER.TXT", &attrs), testing::IsOk());

  // The folder removed and made again by the host: nothing known of the old one holds.
  std::filesystem::remove_all(host);
  std::filesystem::create_directory(host);
  EXPECT_EQ(fs().GetAttributes(u"\\N\\X.txt", &attrs), err::kFileNotFound);
  std::ofstream(host + "/x.TXT") << "x";
  EXPECT_THAT(fs().GetAttributes(u"\\N\\X.txt", &attrs), testing::IsOk());

  // In the root of a volume too, and through this file system's own creates and moves.
  EXPECT_EQ(fs().GetAttributes(u"\\Top.txt", &attrs), err::kFileNotFound);
  dev_->WriteFile(u"\\top.TXT", "t");
  EXPECT_EQ(Open(u"\\TOP.txt", kGenericWrite, kShareNone, CreateDisposition::kCreateNew, &f), err::kFileExists);
  ASSERT_THAT(fs().MoveFile(u"\\TOP.txt", u"\\N\\Top2.txt"), testing::IsOk());
  EXPECT_EQ(fs().GetAttributes(u"\\top.txt", &attrs), err::kFileNotFound);
  EXPECT_EQ(fs().MoveFile(u"\\N\\x.txt", u"\\N\\TOP2.TXT"), err::kAlreadyExists);
}

// The configuration is watched, not read for every path: what another process writes
// (through the device or by editing the file) still shows at the next path resolved.
TEST_F(FileSystemTest, ConfigurationChangedElsewhereShowsAtTheNextPath) {
  uint32_t attrs = 0;
  ASSERT_EQ(fs().GetAttributes(u"\\Elsewhere", &attrs), err::kFileNotFound);
  const std::string peer = TALVO_BIN_DIR "/platform_test_peer";
  ASSERT_EQ(talvo::testing::RunTool({peer, dev_->root(), "card", "Elsewhere", "yes"}), 0);
  ASSERT_EQ(fs().GetAttributes(u"\\Elsewhere", &attrs), 0u);
  EXPECT_EQ(attrs, kAttrDirectory | kAttrTemporary);
  ASSERT_EQ(talvo::testing::RunTool({peer, dev_->root(), "card", "Elsewhere", "no"}), 0);
  EXPECT_EQ(fs().GetAttributes(u"\\Elsewhere", &attrs), err::kFileNotFound);

  // Rewritten in place, as an editor does: the card comes back, and a damaged file
  // leaves the last good configuration in force until it is mended.
  const std::string conf = dev_->root() + "/device.conf";
  std::string text;
  {
    std::ifstream in(conf);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t at = text.find("inserted = no");
  ASSERT_NE(at, std::string::npos);
  std::string inserted = text;
  inserted.replace(at, 13, "inserted = yes");
  std::ofstream(conf, std::ios::trunc) << inserted;
  EXPECT_EQ(fs().GetAttributes(u"\\Elsewhere", &attrs), 0u);
  std::ofstream(conf, std::ios::trunc) << "[device\n";
  EXPECT_EQ(fs().GetAttributes(u"\\Elsewhere", &attrs), 0u);
  std::ofstream(conf, std::ios::trunc) << text;
  EXPECT_EQ(fs().GetAttributes(u"\\Elsewhere", &attrs), err::kFileNotFound);
}

TEST_F(FileSystemTest, VolumeCapacityMakesTheDiskFull) {
  dev_->AddCard(u"SD", 10000);
  dev_->WriteFile(u"\\SD\\a.bin", std::string(6000, 'a'));
  DiskSpace space;
  ASSERT_EQ(fs().GetDiskFreeSpace(u"\\SD\\", &space), 0u);
  EXPECT_EQ(space.total_bytes, 10000u);
  // 10000 - 6000 = 4000 bytes are left for the writes below.
  EXPECT_EQ(space.free_bytes_available, 4000u);
  std::unique_ptr<File> f;
  ASSERT_EQ(Open(u"\\SD\\b.bin", kGenericWrite, kShareNone, CreateDisposition::kCreateNew, &f), 0u);
  const std::string chunk(3000, 'b');
  uint32_t n = 0;
  EXPECT_EQ(f->Write(chunk.data(), 3000, &n), 0u);
  EXPECT_EQ(f->Write(chunk.data(), 3000, &n), err::kDiskFull);
  // The first write leaves 1000 bytes free, so the second stores 1000 of its 3000 and reports both
  // the error and the partial count.
  EXPECT_EQ(n, 1000u);
  EXPECT_THAT(f->Close(), testing::IsOk());
  ASSERT_EQ(fs().DeleteFile(u"\\SD\\b.bin"), 0u);
  // The path only selects the volume: x does not exist, and the answer is still the card's.
  // Deleting b.bin has given its 4000 bytes back.
  ASSERT_EQ(fs().GetDiskFreeSpace(u"\\SD\\x", &space), 0u);
  EXPECT_EQ(space.free_bytes_available, 4000u);
}

// A file that nobody else may write keeps its size and position itself; one shared for
// writing asks the host. Both must agree with the host and with the volume's count.
TEST_F(FileSystemTest, SizeAndPositionStayRightThroughPatchesAppendsAndTruncation) {
  dev_->AddCard(u"SD", 10000);
  for (const uint32_t share : {kShareNone, kShareRead | kShareWrite}) {
    SCOPED_TRACE(share);
    std::unique_ptr<File> f;
    ASSERT_EQ(Open(u"\\SD\\w.bin", kGenericRead | kGenericWrite, share, CreateDisposition::kCreateAlways, &f), 0u);
    const std::string data(3000, 'd');
    uint32_t n = 0;
    ASSERT_EQ(f->Write(data.data(), 3000, &n), 0u);
    ASSERT_EQ(f->Seek(100, SeekOrigin::kBegin), 0u);
    // This overwrites bytes 100 to 104. Counted as growth, it would make the end 3005 and not the
    // 3000 checked below.
    ASSERT_EQ(f->Write("PATCH", 5, &n), 0u);  // inside: no growth
    uint64_t at = 0;
    ASSERT_EQ(f->Seek(0, SeekOrigin::kEnd, &at), 0u);
    EXPECT_EQ(at, 3000u);
    ASSERT_EQ(f->Write(data.data(), 1000, &n), 0u);
    ASSERT_EQ(f->Seek(2000, SeekOrigin::kBegin), 0u);
    // The file is cut at the current position, which is why the seek to 2000 comes first. Its
    // length goes from 4000 to 2000, and the volume gets 2000 bytes back.
    ASSERT_EQ(f->SetEndOfFile(), 0u);
    uint64_t size = 0;
    ASSERT_EQ(f->GetSize(&size), 0u);
    EXPECT_EQ(size, 2000u);
    char back[5] = {};
    ASSERT_EQ(f->Seek(100, SeekOrigin::kBegin), 0u);
    ASSERT_EQ(f->Read(back, 5, &n), 0u);
    EXPECT_EQ(std::string(back, 5), "PATCH");
    ASSERT_EQ(f->Seek(0, SeekOrigin::kEnd), 0u);
    const std::string more(9000, 'm');
    EXPECT_EQ(f->Write(more.data(), 9000, &n), err::kDiskFull);
    // 10000 - 2000 = 8000 bytes fit. Had the cut not been credited to the volume, only 6000 would.
    EXPECT_EQ(n, 8000u);
    ASSERT_EQ(f->Close(), 0u);
    // The host's own figure is the independent check: 2000 + 8000 = 10000.
    EXPECT_EQ(std::filesystem::file_size(dev_->HostPath(u"\\SD\\w.bin")), 10000u);
    ASSERT_EQ(fs().DeleteFile(u"\\SD\\w.bin"), 0u);
    DiskSpace space;
    ASSERT_EQ(fs().GetDiskFreeSpace(u"\\SD\\", &space), 0u);
    // The full capacity is free again, so the second share mode starts from the same state as the
    // first.
    EXPECT_EQ(space.free_bytes_available, 10000u);
  }
}

TEST_F(FileSystemTest, BadNamesAreRefused) {
  std::unique_ptr<File> f;
  EXPECT_EQ(Open(u"\\a|b", kGenericWrite, kShareNone, CreateDisposition::kCreateAlways, &f), err::kInvalidName);
  // The 256 characters are all valid ones, so the length alone causes the refusal, with a code of
  // its own.
  EXPECT_EQ(Open(u"\\" + std::u16string(256, u'n'), kGenericWrite, kShareNone, CreateDisposition::kCreateAlways, &f),
            err::kFilenameTooLong);
  // Half of a surrogate pair is not a character and has no UTF-8 form, so no host name can be made
  // from it.
  EXPECT_EQ(Open(u"\\\xD800", kGenericWrite, kShareNone, CreateDisposition::kCreateAlways, &f), err::kInvalidName);
  // The root is a folder, and opening it as a file is refused even for reading.
  EXPECT_EQ(Open(u"\\", kGenericRead, kShareRead, CreateDisposition::kOpenExisting, &f), err::kAccessDenied);
}

}  // namespace
}  // namespace talvo::platform
