#pragma once
// Verify (operation kind 4): every item of the project's selection on the device is
// compared, content by content, with its stored copy in a backup set. Each item ends
// with its result code: equal (0x200003E9), different (0x20000065), on the device but not
// in the set (0x20000068), or the error that kept it from being compared (23 for a stored
// copy that fails its CRC, 1323 for a wrong password, 32 for a file another program
// holds). Entries of the set that no selected device item stands for are listed too:
// "ToBeExcluded" (0x2000006F) when the device still has them, "NotInDevice" (0x2000006E)
// when it does not. Nothing is written anywhere.
//
// Threading: see engine/operation.h. Files are compared on helper threads (as many as
// CompressionThreads, engine/compression_threads.h), everything else and the items'
// results on the worker in the walk's order (restore/parallel_set_walk.h), so the result
// is that of one thread.

#include <cstdint>
#include <string>

#include "base/error_code.h"
#include "engine/operation.h"
#include "project/backup_item.h"

namespace talvo {

namespace platform {
class Device;
}

class VerifyOperation final : public Operation {
 public:
  explicit VerifyOperation(platform::Device& device) : Operation(OperationKind::kVerify), device_(device) {}

  // Settled by the starter.
  std::u16string set_path;    // ends in a backslash
  std::u16string password;    // the set's; empty for a set without encryption
  bool restore_side = false;  // started from the restore side: no content marks

  // 0, the stop code (12000, 0x20000070; items not reached keep their code), or the
  // error of loading the device's items or of listing the set.
  [[nodiscard]] ErrorCode Run(OperationDriver& driver) override;

  // What the run leaves for the report and for applying the differences.
  ItemList items;
  uint32_t processed = 0;  // items in the report
  uint64_t elapsed = 0;    // 100-ns units

 private:
  platform::Device& device_;
};

}  // namespace talvo
