/*
 * Compares two manifests and turns their differences into actions on archives. Both lists are
 * sorted by the same key and merged in one pass; a difference sets flags on the entry that showed
 * it, and the flagged entries become the result. Since a numbered archive moves as a whole, the
 * first difference found in it decides for all its files.
 */
#include "ftp/mirror_sync_plan.h"

#include <algorithm>
#include <set>

namespace talvo {
namespace {

bool Listed(const ManifestEntry& e) {
  return e.status == kManifestFromServer || e.status == kManifestFromSet;
}

bool KeyLess(const ManifestEntry& a, const ManifestEntry& b) {
  if (a.archive != b.archive) return a.archive < b.archive;
  return a.name < b.name;
}

std::set<uint32_t> NumbersOf(const std::vector<ManifestEntry>& list) {
  std::set<uint32_t> numbers;
  for (const ManifestEntry& e : list) {
    if (Listed(e) && e.archive != kManifestNoNumber) numbers.insert(e.archive);
  }
  return numbers;
}

}  // namespace

std::vector<MirrorSyncAction> PlanMirrorSync(std::vector<ManifestEntry>* source,
                                             std::vector<ManifestEntry>* destination) {
  std::stable_sort(source->begin(), source->end(), KeyLess);
  std::stable_sort(destination->begin(), destination->end(), KeyLess);
  for (ManifestEntry& e : *source) e.flags = 0;
  for (ManifestEntry& e : *destination) e.flags = 0;
  // Needed before the walk: the flags depend on whether the archive number occurs on a side at
  // all, not on the one file at hand.
  const std::set<uint32_t> in_source = NumbersOf(*source);
  const std::set<uint32_t> in_destination = NumbersOf(*destination);
  std::set<uint32_t> flagged;

  // `changed`: the file is on both sides and differs.
  auto flag = [&](ManifestEntry& e, bool from_source, bool changed) {
    if (e.archive == kManifestNoNumber) {
      e.flags = changed ? kManifestDelete | kManifestCopy : from_source ? kManifestCopy : kManifestDelete;
      return;
    }
    // Later differences in the same archive are dropped here. If archive 5 is on both sides and
    // one file in it exists only at the source, the archive gets both flags, because the copy at
    // the destination has to be replaced.
    if (!flagged.insert(e.archive).second) return;
    const bool at_source = in_source.count(e.archive) != 0;
    const bool at_destination = in_destination.count(e.archive) != 0;
    e.flags = static_cast<uint8_t>((at_destination ? kManifestDelete : 0) | (at_source ? kManifestCopy : 0));
  };

  size_t i = 0;
  size_t j = 0;
  std::vector<ManifestEntry>& src = *source;
  std::vector<ManifestEntry>& dst = *destination;
  while (i < src.size() || j < dst.size()) {
    if (i < src.size() && !Listed(src[i])) {
      ++i;
      continue;
    }
    if (j < dst.size() && !Listed(dst[j])) {
      ++j;
      continue;
    }
    if (j == dst.size() || (i < src.size() && KeyLess(src[i], dst[j]))) {
      flag(src[i++], true, false);
    } else if (i == src.size() || KeyLess(dst[j], src[i])) {
      flag(dst[j++], false, false);
    } else {
      // With equal keys the change is recorded on the source entry alone, so it yields a single
      // action.
      if (src[i].dos_time != dst[j].dos_time || src[i].crc != dst[j].crc) flag(src[i], true, true);
      ++i;
      ++j;
    }
  }

  std::vector<MirrorSyncAction> actions;
  for (const std::vector<ManifestEntry>* list : {source, destination}) {
    for (const ManifestEntry& e : *list) {
      if (e.flags == 0) continue;
      MirrorSyncAction action;
      action.archive = e;
      action.delete_at_destination = (e.flags & kManifestDelete) != 0;
      action.copy = (e.flags & kManifestCopy) != 0;
      actions.push_back(std::move(action));
    }
  }
  return actions;
}

}  // namespace talvo
