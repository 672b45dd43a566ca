/*
 * Walks the entries of one set and captures and compares each registry root it meets, filling that
 * root's section of the report. The items list records the roots that were tried, and the report
 * and the list are both started afresh by each run.
 */
#include "restore/registry_compare_operation.h"

#include "core/trace_log.h"
#include "engine/operation_driver.h"
#include "project/entry_names.h"
#include "project/registry_items.h"
#include "project/set_walk.h"
#include "restore/verify_support.h"
#include "sysdata/registry_set_compare.h"

namespace talvo {

ErrorCode RegistryCompareOperation::Run(OperationDriver& driver) {
  ProgressDisplay* progress = driver.progress();
  diff = RegistryDiff();
  // Set after the reset above, which would otherwise clear it again.
  diff.omit_missing_roots = only_root_kind != 0;
  items.Clear();
  TraceLog::log(1, u"\n*** RegistryDiff ***\n%s\n", set_path);
  if (progress != nullptr) progress->SetText(u"Comparing...");
  const ErrorCode result = ForEachSetEntry(
      set_path,
      [&](const SetEntryVisit& visit) -> ErrorCode {
        std::u16string path;
        const uint32_t kind = ParseEntryName(visit.name, &path);
        const RegistryRootInfo* root = RegistryRootForKind(kind);
        // Returning 0 passes over an entry and lets the walk go on.
        if (root == nullptr || (only_root_kind != 0 && (root->kind & only_root_kind) == 0)) return err::kOk;
        BackupItem* item = items.Add(path, kind);
        if (item == nullptr) return err::kNotEnoughMemory;
        item->selected = 1;
        TakeEntryInfo(visit, item);
        const ErrorCode compared =
            CompareRegistryRootWithSet(visit.archive, visit.name, password, item, &diff.Section(root->root), progress);
        // A root that fails does not keep the later roots from being compared; only a stop code
        // ends the walk.
        return IsStopCode(compared) ? compared : err::kOk;
      },
      progress, false, ShowWalkOn(progress));
  TraceLog::logError(1, u"**EndRegDiff**", result);
  return result;
}

}  // namespace talvo
