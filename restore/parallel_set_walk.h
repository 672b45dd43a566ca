#pragma once
// The set walk (project/set_walk.h) with the reading of entries spread over helper
// threads: each helper opens whole archives of the set on its own and runs the entries'
// check (the costly part: inflating, CRC-32, comparing) ahead of the walk's thread, which
// hands every entry to the callback strictly in the order, with the progress, totals
// and stop checks of the one-thread walk. The callback therefore sees the same entries,
// codes and order whatever the number of threads; with one thread this is the plain walk.
//
// Helpers stay at most a few archives ahead of the callback, so what waits in memory is
// a few archives' entry lists, plus one archive, one buffer and one inflate engine per
// helper. A check that a helper leaves to the walk's thread (it returns no code) is
// done there, on an archive the walk's thread opens itself.
//
// Ownership: `check` and `callback` must outlive the call; `check` must be safe to call
// from several threads at once when `on_helper` is true.
// Threading: called on the operation's worker thread; `callback` runs there only.

#include <functional>
#include <optional>
#include <string_view>

#include "base/error_code.h"
#include "engine/progress_display.h"
#include "project/set_walk.h"

namespace talvo {

// The code of one entry of an opened archive: `visit.archive` and `visit.buffer` belong to
// the calling thread; `visit.progress` is good for the stop code only on a helper. On a
// helper (`on_helper`) it may return nothing, which leaves the entry to the walk's thread.
using SetEntryCheck = std::function<std::optional<ErrorCode>(const SetEntryVisit& visit, bool on_helper)>;

// As SetEntryCallback, with what `check` gave for the entry; `visit.archive` is always
// null here. An archive that could not be opened (integrity check only) comes with its
// error in `visit.error` (never 0) and as `checked`; `check` is not asked about it.
using CheckedEntryCallback = std::function<ErrorCode(const SetEntryVisit& visit, ErrorCode checked)>;

// ForEachSetEntry with the checks on `threads` threads (0 or 1: on the walk's thread, as
// the plain walk does). The same results; a callback cannot remove entries here.
//
// `before` (may be empty) is the walk thread's work before the walk: it runs while the
// helpers begin, before any callback and any check on the walk's thread; a non-zero
// result of it is the walk's, and nothing is handed to the callback then.
ErrorCode ForEachCheckedSetEntry(std::u16string_view set_folder, const SetEntryCheck& check,
                                 const CheckedEntryCallback& callback, ProgressDisplay* progress,
                                 bool integrity_check, const SetWalkTotalCallback& on_total, unsigned threads,
                                 const std::function<ErrorCode()>& before = {});

}  // namespace talvo
