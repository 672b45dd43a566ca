/*
 * Gives restore tests a populated device, a way to run a restore to its end, and snapshots of a
 * device's files and registry. A test fills its device through UseSampleProject, may switch to a
 * second device with MakeFreshDeviceWithSet, and then calls RunRestore, which works on whichever
 * device is current. The inherited driver keeps the finished operation, from which StatusOf reads
 * single items. Snapshots come out in a fixed order, so two devices can be compared directly.
 */
#include "restore/tests/restore_test_support.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>

#include "base/text.h"
#include "core/card_list.h"
#include "core/device_paths.h"
#include "core/trace_log.h"
#include "project/folder_tree.h"
#include "project/item_kinds.h"
#include "project/project_file.h"
#include "project/selection.h"
#include "restore/item_patterns.h"
#include "restore/set_items.h"
#include "sample/sample_device.h"

namespace talvo::testing {
namespace {

// Plain prefix match with no regard for folder boundaries: "\Data" also skips "\Database.txt",
// while "\Data\" stays within that folder.
bool Skipped(std::u16string_view path, const std::vector<std::u16string>& skip) {
  for (const std::u16string& s : skip) {
    if (StartsWithNoCase(path, s)) return true;
  }
  return false;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char digits[3];
  for (uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    out += digits;
  }
  return out;
}

void DumpKey(platform::Registry& registry, const platform::RegKey& key, const std::u16string& path,
             const std::vector<std::u16string>& skip, std::vector<std::string>* out) {
  // Returning here prunes the whole subtree. Paths are built from an empty root, so skip entries
  // need a leading backslash.
  if (!path.empty() && Skipped(path, skip)) return;
  platform::RegValue value;
  for (uint32_t i = 0; registry.EnumValue(key, i, &value) == err::kOk; ++i) {
    // Only the key path is lower-cased; the value name keeps its case. Value Name of type 1 with
    // bytes 41 00 under \Software\App gives "\software\app\Name = 1:4100".
    out->push_back(ToUtf8(ToLower(path)) + "\\" + ToUtf8(value.name) + " = " + std::to_string(value.type) + ":" +
                   Hex(value.data));
  }
  std::u16string name;
  for (uint32_t i = 0; registry.EnumKey(key, i, &name) == err::kOk; ++i) {
    platform::RegKey sub;
    if (registry.OpenKey(key, name, false, &sub) == err::kOk) DumpKey(registry, sub, path + u"\\" + name, skip, out);
  }
}

}  // namespace

std::map<std::u16string, DeviceFile> WalkDevice(platform::Device& device, std::u16string_view folder,
                                                const std::vector<std::u16string>& skip) {
  std::map<std::u16string, DeviceFile> files;
  std::deque<std::u16string> pending{std::u16string(folder)};
  while (!pending.empty()) {
    const std::u16string current = pending.front();
    pending.pop_front();
    std::unique_ptr<platform::FindHandle> find;
    platform::FindData data;
    for (ErrorCode e = device.files().FindFirst(JoinPath(current, u"*"), &find, &data); e == err::kOk;
         e = find->Next(&data)) {
      const std::u16string path = JoinPath(current, data.name);
      if (data.attributes & platform::kAttrDirectory) {
        // The added backslash lets a skip entry such as "\Temp\" match the folder itself, so it is
        // never queued.
        if (!Skipped(path + u"\\", skip)) pending.push_back(path);
        continue;
      }
      if (Skipped(path, skip)) continue;
      files[path] = DeviceFile{ReadDeviceFile(device, path), data.last_write_time, data.attributes};
    }
  }
  return files;
}

std::vector<std::string> DumpRegistry(platform::Device& device, platform::RegRoot root,
                                      const std::vector<std::u16string>& skip) {
  std::vector<std::string> out;
  DumpKey(device.registry(), platform::RegKey::Root(root), u"", skip, &out);
  std::sort(out.begin(), out.end());
  return out;
}

void RestoreTest::UseSampleProject(int encryption) {
  ASSERT_EQ(sample::PopulateSampleDevice(dev_->device()), err::kOk);
  RefreshCardList();
  TraceLog::set_threshold(0);
  MakeProject(kProjectFolder, {});
  ASSERT_EQ(SaveSelection(project_.folder, sample::kCardName, kCategoryFiles, {}), err::kOk);
  if (encryption > 0) {
    // With 2 both flags are set, with 1 only the encrypt flag.
    project_.record.flags |= kProjectFlagEncrypt | (encryption == 2 ? kProjectFlagAes : 0);
    project_.set_password(u"pass word");
  }
}

void RestoreTest::TearDown() {
  // The driver goes before the second device because the operation it holds may have run against
  // that device.
  driver_.reset();
  fresh_.reset();
  EngineTest::TearDown();
}

ErrorCode RestoreTest::RunRestore(std::u16string_view set, const std::vector<std::u16string>& patterns,
                                  bool exact_copy, Prompter* owner, const RestoreServices& services,
                                  ProgressDisplay* display, std::u16string_view password) {
  platform::Device& device = *platform::CurrentDevice();
  RestoreStart start;
  start.set_path = std::u16string(set);
  start.password = std::u16string(password);
  start.exact_copy = exact_copy;
  start.services = services;
  start.owner = owner;
  ErrorCode started;
  if (patterns.empty()) {
    started = StartFullRestore(driver_.get(), device, start);
  } else {
    ItemList items;
    // A failed load is recorded as a test failure but does not stop the run.
    EXPECT_EQ(LoadSetItems(set, &items, nullptr, nullptr), err::kOk);
    SelectItemsByPatterns(patterns, &items, nullptr);
    started = StartPartialRestore(driver_.get(), device, start, std::move(items));
  }
  // Stands in when the caller passes no display; it must outlive the wait in RunStarted.
  ProgressDisplay own;
  return RunStarted(started, display != nullptr ? display : &own);
}

ErrorCode RestoreTest::StatusOf(std::u16string_view path) const {
  const RestoreOperation* op = Restored();
  if (op == nullptr) return 0xFFFFFFFFu;
  for (const BackupItem* item : op->restore_list) {
    // Kind is not compared, so of several items sharing a path the first in the list answers.
    if (EqualsNoCase(item->path, path)) return item->status;
  }
  return 0xFFFFFFFFu;
}

platform::Device& RestoreTest::MakeFreshDeviceWithSet(std::u16string_view set) {
  const std::string from = Host(set);
  // A second call destroys the earlier fresh device, leaving references returned for it dangling.
  fresh_ = std::make_unique<TestDevice>();
  platform::Device& device = fresh_->device();
  // The card must exist before the folders are created, as the set's path may lie on it.
  fresh_->AddCard(sample::kCardName);
  RefreshCardList();
  EXPECT_EQ(CreateFolderAndParents(device, set), err::kOk);
  // This overload throws on failure instead of returning an error.
  std::filesystem::copy(from, fresh_->HostPath(set), std::filesystem::copy_options::recursive |
                                                         std::filesystem::copy_options::overwrite_existing);
  return device;
}

}  // namespace talvo::testing
