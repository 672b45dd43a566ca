/*
 * Runs real backups on a test device and reads the results back, both through the program's own
 * archive code and through external unzip and 7-Zip processes. SetUp makes a project and a driver
 * bound to it. The result of a start call goes to RunStarted, which attaches a completion queue,
 * waits and joins; the driver then still holds the operation, so backup() and Item() can look into
 * it. The set helpers take the device path of a set, such as NewestSet gives, and several of them
 * build on ArchivePaths. MakeProject replaces project and driver together, so the results of an
 * earlier run are gone after it.
 */
#include "engine/tests/engine_test_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "archive/zip_archive.h"
#include "base/text.h"
#include "core/card_list.h"
#include "core/device_paths.h"
#include "core/trace_log.h"
#include "engine/backup_start.h"
#include "engine/completion_queue.h"
#include "platform/device.h"
#include "project/backup_set.h"
#include "project/folder_tree.h"
#include "project/item_kinds.h"
#include "project/project_file.h"
#include "project/project_record.h"
#include "project/selection.h"
#include "project/set_archives.h"
#include "tests/support/run_tool.h"

namespace talvo::testing {
namespace {

// A SplitMix64 step: the state moves on by a fixed odd constant and a scrambled copy is returned.
// Unsigned wrap-around is defined, so a seed gives the same bytes on each host.
uint64_t Mix(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::vector<std::u16string> ArchivesIn(std::u16string_view folder) {
  std::vector<std::u16string> names;
  std::unique_ptr<platform::FindHandle> find;
  platform::FindData data;
  ErrorCode e = platform::CurrentDevice()->files().FindFirst(JoinPath(folder, u"*"), &find, &data);
  // Any nonzero code ends the walk, so a folder that cannot be listed gives the same empty result
  // as one without archives.
  while (e == 0) {
    if ((data.attributes & platform::kAttrDirectory) == 0 && IsArchiveFileName(data.name)) names.push_back(data.name);
    e = find->Next(&data);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string TextData(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"backup ", "device ", "cluster ", "archive ", "set ",
                                       "file ",   "card ",   "update ",  "restore ", "zip "};
  // The ULL factor widens the seed to 64 bits before multiplying. Seed 2 starts at 15839, and seed
  // 0 at 1.
  uint64_t state = seed * 7919ULL + 1;
  std::string out;
  while (out.size() < size) {
    const uint64_t r = Mix(&state);
    out += kWords[r % 10];
    // One value picks both the word and the break: r = 21 adds "device " (21 % 10 is 1) and, being
    // a multiple of 7, "21" with a line break.
    if (r % 7 == 0) out += std::to_string(r % 100000) + "\n";
  }
  // The last word may run past the end, so the text is cut to the exact size. Size 0 skips the
  // loop and gives an empty string.
  out.resize(size);
  return out;
}

std::string NoiseData(size_t size, uint32_t seed) {
  uint64_t state = seed * 104729ULL + 3;
  std::string out(size, '\0');
  for (size_t i = 0; i < size; i += 8) {
    uint64_t v = Mix(&state);
    // Takes the value's bytes lowest first by shifting, which does not depend on the host's byte
    // order. The second bound cuts the last block: size 10 takes 8 bytes, then 2.
    for (size_t k = 0; k < 8 && i + k < size; ++k, v >>= 8) out[i + k] = static_cast<char>(v);
  }
  return out;
}

void EngineTest::SetUp() {
  DeviceTest::SetUp();
  RefreshCardList();
  TraceLog::set_threshold(0);
  (void)dev_->device().files().CreateDirectory(u"\\My Documents");  // a fresh device may have it already
  MakeProject(kProjectFolder, {u"\\Data\\"});
}

void EngineTest::TearDown() {
  // The driver goes before the device, since it may still hold an operation that ran on it.
  driver_.reset();
  DeviceTest::TearDown();
  RefreshCardList();
}

void EngineTest::MakeProject(std::u16string_view folder, const std::vector<std::u16string>& paths) {
  // The driver points at project_, so it is dropped before project_ is overwritten and made again
  // once everything is saved. A failed ASSERT below returns with driver_ still null.
  driver_.reset();
  project_ = Project();
  project_.folder = std::u16string(folder);
  project_.record = DefaultProjectRecord();
  project_.record.compression = kCompressionNormal;
  ASSERT_EQ(CreateFolderPath(project_.folder), 0u);
  ASSERT_EQ(SaveProject(project_), 0u);
  // No paths: the default selection, the whole device.
  ASSERT_EQ(SaveSelection(project_.folder, u"", paths.empty() ? kCategoryAll : kCategoryFiles, paths), 0u);
  driver_ = std::make_unique<OperationDriver>(&project_);
}

// A start error comes back as it is, with no run. Otherwise the queue lives in this stack frame,
// so both Wait, which gives the operation's result, and Join have to come before the return.
ErrorCode EngineTest::RunStarted(ErrorCode started, ProgressDisplay* display) {
  if (started != 0) return started;
  CompletionQueue done;
  driver_->AttachAndRun(&done, display);
  const ErrorCode result = done.Wait();
  driver_->Join();
  return result;
}

ErrorCode EngineTest::RunBackup(bool update, std::u16string_view set_path, Prompter* owner,
                                ProgressDisplay* display) {
  ProgressDisplay own;
  // The local display may live on the stack because RunStarted joins the driver before it returns.
  return RunStarted(StartBackup(driver_.get(), update, set_path, u"", owner), display != nullptr ? display : &own);
}

ErrorCode EngineTest::RunAutoBackup() { return RunStarted(StartAutoBackup(driver_.get()), nullptr); }

// The step is in milliseconds. 62 seconds change the minute from any starting second: 10:00:00
// becomes 10:01:02, and 10:00:59 becomes 10:02:01.
void EngineTest::NextMinute() { dev_->clock()->Advance(62000); }

std::u16string EngineTest::NewestSet() {
  std::u16string path;
  uint32_t count = 0;
  // A failed search and a project without sets both give the empty string.
  return FindBackupSet(project_, true, &path, &count) == 0 ? path : std::u16string();
}

std::vector<std::u16string> EngineTest::SetNames() {
  std::vector<BackupSet> sets;
  EXPECT_EQ(ListBackupSets(project_, &sets), 0u);
  std::vector<std::u16string> names;
  for (const BackupSet& s : sets) names.push_back(s.name);
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::u16string> EngineTest::Clusters(std::u16string_view set) {
  return ArchivesIn(JoinPath(set, kClusterFolderName));
}

std::vector<std::u16string> EngineTest::LargeArchives(std::u16string_view set) { return ArchivesIn(set); }

std::vector<std::u16string> EngineTest::ArchivePaths(std::u16string_view set) {
  std::vector<std::u16string> paths;
  for (const auto& n : Clusters(set)) paths.push_back(JoinPath(JoinPath(set, kClusterFolderName), n));
  for (const auto& n : LargeArchives(set)) paths.push_back(JoinPath(set, n));
  return paths;
}

std::vector<std::pair<std::string, std::string>> EngineTest::HostTree(std::u16string_view folder) {
  namespace fs = std::filesystem;
  std::vector<std::pair<std::string, std::string>> out;
  const fs::path root = Host(folder);
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Folders are skipped, so an empty one does not show in the result. Paths are relative to the
    // root, which lets trees from different places be compared directly.
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    out.emplace_back(fs::relative(e.path(), root).string(),
                     std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

void EngineTest::ExpectArchivesPass(std::u16string_view set, const std::string& password, bool aes) {
  const std::vector<std::u16string> paths = ArchivePaths(set);
  for (const std::u16string& p : paths) {
    std::string out;
    std::vector<std::string> argv;
    // Info-ZIP's unzip cannot read AES entries, so those archives go to 7-Zip.
    if (aes) {
      argv = {"7zz", "t", "-p" + password, Host(p)};
    } else {
      argv = {"unzip", "-t"};
      if (!password.empty()) argv.insert(argv.end(), {"-P", password});
      argv.push_back(Host(p));
    }
    EXPECT_EQ(RunTool(argv, &out), 0) << ToUtf8(p) << "\n" << out;
  }
}

std::string EngineTest::Extract(std::u16string_view archive, std::u16string_view entry, const std::string& password) {
  std::string out;
  // With -so the entry goes to stdout; the -b switches silence messages and progress there, so
  // that nothing but the entry's bytes arrives.
  std::vector<std::string> argv = {"7zz", "e", "-so", "-bd", "-bso0", "-bsp0", "-p" + password, Host(archive),
                                   ToUtf8(entry)};
  const std::string path = MakeTempDir("extract") + "/out";
  std::string command;
  // Single quotes keep spaces, as in "My Documents", together for sh. The arguments must hold no
  // single quote of their own.
  for (const auto& a : argv) command += "'" + a + "' ";
  // 7-Zip writes the entry to stdout; RunTool mixes stderr into it, so go through a file.
  const int rc = RunTool({"sh", "-c", command + "> '" + path + "'"}, &out);
  EXPECT_EQ(rc, 0) << out;
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
  return data;
}

std::vector<std::pair<std::u16string, std::u16string>> EngineTest::SetEntries(std::u16string_view set) {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  const std::vector<std::u16string> paths = ArchivePaths(set);
  for (const std::u16string& p : paths) {
    std::unique_ptr<ZipArchive> zip;
    EXPECT_EQ(CreateZip(p, false, &zip), 0u) << ToUtf8(p);
    // ASSERT needs a void function, so an archive that does not open is recorded as a failure and
    // passed over.
    if (!zip) continue;
    for (size_t i = 0; i < zip->entry_count(); ++i) out.emplace_back(zip->entry(i).name, p);
  }
  std::sort(out.begin(), out.end());
  return out;
}

const BackupItem* EngineTest::Item(std::u16string_view path) const {
  for (const auto& item : backup().items) {
    // Paths match without regard to case. The pointer belongs to the operation's own list and must
    // not be kept beyond it.
    if (EqualsNoCase(item->path, path)) return item.get();
  }
  return nullptr;
}

BackupOperation& EngineTest::backup() const {
  BackupOperation* backup = driver_ ? driver_->operation_as<BackupOperation>() : nullptr;
  if (backup == nullptr) {
    // A reference has to refer to something, so the missing backup is recorded as a failure and an
    // empty static operation is returned. The test then goes on instead of following a null
    // pointer.
    ADD_FAILURE() << "no backup has run";
    static BackupOperation none(OperationKind::kBackup);
    return none;
  }
  return *backup;
}

}  // namespace talvo::testing
