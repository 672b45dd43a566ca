#pragma once
// Which archives an update of a mirrored set moves: the source's and the destination's
// manifest entries are walked together in the order of archive number, then name (exact);
// entries of the same archive number and name are one file, changed when its DOS time or
// CRC-32 differs. Every file that is not unchanged on both sides flags its archive once:
// for deletion at the destination and copying when both sides hold the archive number,
// for copying when only the source does, for deletion when only the destination does.
// Files of archives without a number ("X") are flagged each on their own.
//
// Pure functions; thread-safe.

#include <vector>

#include "ftp/mirror_manifest.h"

namespace talvo {

struct MirrorSyncAction {
  ManifestEntry archive;  // the entry that flagged the archive: its number, folder, "X" name
  bool delete_at_destination = false;
  bool copy = false;
};

// Sorts both lists, sets the entries' action flags and returns one action per flagged
// archive, those of the source list first. Source entries whose status is neither
// kManifestFromServer nor kManifestFromSet are passed over.
std::vector<MirrorSyncAction> PlanMirrorSync(std::vector<ManifestEntry>* source,
                                             std::vector<ManifestEntry>* destination);

}  // namespace talvo
