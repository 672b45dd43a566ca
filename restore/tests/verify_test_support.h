#pragma once
// Shared helpers of the verify, comparison, integrity and removal tests: a backed-up
// project on a fresh device (engine/tests/engine_test_support.h), the operations run the
// way a window runs them, and the ways a set gets damaged on a medium.

#include <memory>
#include <string>
#include <string_view>

#include "engine/completion_queue.h"
#include "engine/tests/engine_test_support.h"
#include "project/backup_item.h"

namespace talvo::testing {

class VerifyTest : public EngineTest {
 protected:
  // Attaches a progress display and a completion queue to the driver's started worker
  // and waits for its result; `started` is what the starter returned.
  ErrorCode Finish(ErrorCode started);

  // The last operation of the driver as T (a test failure when it is another).
  template <typename T>
  T& Last() {
    T* op = driver_->operation_as<T>();
    EXPECT_NE(op, nullptr);
    return *op;
  }

  // Backs up a small tree under \Data\ into a new set and returns the set: two small text
  // files, a small noise file (stored as it is), a large text file and a large noise
  // file, and an empty folder.
  std::u16string BackUpSample();

  // The item of `path` in a result list (null when it is not there).
  static const BackupItem* Find(const ItemList& items, std::u16string_view path);
  // "path=label" for every item of a list whose status is not 0x200003E9, sorted.
  static std::vector<std::string> Differences(const ItemList& items);


 public:
  // Damage on the medium: the host path of an archive of the set, its bytes, and
  // changes to them.
  std::string ArchiveHost(std::u16string_view set, std::u16string_view entry_name);
  // The offset of an entry's first data byte and of its central record in its archive.
  void EntryOffsets(std::u16string_view set, std::u16string_view entry_name, uint64_t* data, uint64_t* central);
  static void PatchFile(const std::string& host_path, uint64_t offset, std::string_view bytes);
  static void TruncateFile(const std::string& host_path, uint64_t size);
  std::string HostOf(std::u16string_view device_path) { return Host(device_path); }
};

}  // namespace talvo::testing
