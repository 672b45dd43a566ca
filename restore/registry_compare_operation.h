#pragma once
// The registry differences of a backup set (operation kind 13): every registry root the
// set holds a capture of (or the one root asked for) is captured afresh and compared with
// its stored capture, and the differences fill the report, root by root. Roots the set
// does not hold stay "not in backup". Nothing is written anywhere.
//
// Threading: see engine/operation.h. The report is read after the operation has ended.

#include <cstdint>
#include <string>

#include "base/error_code.h"
#include "engine/operation.h"
#include "project/backup_item.h"
#include "sysdata/registry_diff.h"

namespace talvo {

class RegistryCompareOperation final : public Operation {
 public:
  RegistryCompareOperation() : Operation(OperationKind::kRegistryCompare) {}

  // Settled by the starter.
  std::u16string set_path;  // ends in a backslash
  std::u16string password;  // the set's
  // The kind bit of the one root to compare (the report then leaves out the others);
  // 0 for every root.
  uint32_t only_root_kind = 0;

  // 0, the stop code, or an error of listing the set. A root whose comparison failed
  // keeps its error in its section.
  [[nodiscard]] ErrorCode Run(OperationDriver& driver) override;

  RegistryDiff diff;
  ItemList items;  // the roots compared
};

}  // namespace talvo
