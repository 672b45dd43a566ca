#pragma once
// The built-in exclusions: files that must never be copied as files (object-store volumes
// and registry hives, which are captured through their own interfaces; files the system
// holds open; caches, temporary and dump folders; queues of the SMS transports; logs that
// change constantly; the program's own trace log and backup folders).
//
// An ExclusionList has four lists of UTF-16 strings, compared without regard to case:
//   prefixes       a path beginning with the entry (entries end with a backslash, so a
//                  folder is excluded with everything in it)
//   exact paths    a path equal to the entry
//   name patterns  MatchWildcard against file names and full paths
//   path patterns  MatchWildcard against full paths
// plus the card switch, which puts the root of every storage card into the prefixes.
//
// Threading: a list belongs to one thread at a time; IsExcluded does not change it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"

namespace talvo {

enum class ExclusionKind { kPrefix, kExact, kNamePattern, kPathPattern };

class ExclusionList {
 public:
  // Adds `entry` to one list unless an equal entry (without regard to case) is there
  // already; 8 when memory runs out.
  ErrorCode AddExclusion(ExclusionKind which, std::u16string_view entry);

  // A full path (beginning with a backslash) is matched against the exact paths, the
  // prefixes and the path patterns; any string is matched against the name patterns.
  // The item walk asks with a file's name and with its full path, and with a folder's
  // path followed by a backslash.
  bool IsExcluded(std::u16string_view path_or_name) const;

  // The card switch: on puts the root of every storage card of the card list into the
  // prefixes, off takes out again what the switch put in. 8 when memory runs out.
  ErrorCode SetCardsExcluded(bool on);
  bool cards_excluded() const { return cards_excluded_; }

  const std::vector<std::u16string>& entries(ExclusionKind which) const;
  void Clear();

 private:
  std::vector<std::u16string>& list(ExclusionKind which);

  std::vector<std::u16string> prefixes_;
  std::vector<std::u16string> exact_;
  std::vector<std::u16string> name_patterns_;
  std::vector<std::u16string> path_patterns_;
  bool cards_excluded_ = false;
  std::vector<std::u16string> switch_roots_;  // the card roots that the switch added
};

// Fills `list` with the built-in entries, in their order. A backup builds it without
// message folders and without the card switch (the walk excludes each card's root itself
// once the card is done); the selection tree builds it with both, so that the device node
// shows neither the cards nor the message store's folders. Registry values that cannot be
// read fall back to their defaults. 0, or 8 when memory runs out (the build stops).
ErrorCode BuildExclusions(ExclusionList* list, bool with_message_folders, bool with_cards_excluded);

}  // namespace talvo
