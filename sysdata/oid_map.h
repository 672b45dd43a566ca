#pragma once
// The object identifiers a restore gave anew, per database volume: pairs (old, new) kept
// sorted by the old identifier. A lookup that finds nothing gives 0, which callers read
// as "leave the value as it is". The maps of one restore live in an OidMapList, which
// finds a volume's map by its path without regard to case.
//
// Ownership: the restore owns the list for its duration; a map's address stays valid
// while the list lives. Threading: the restore's worker thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error_code.h"

namespace talvo {

class OidMap {
 public:
  OidMap(std::u16string volume_path, bool messages) : volume_path_(std::move(volume_path)), messages_(messages) {}

  const std::u16string& volume_path() const { return volume_path_; }
  // The volume holds message databases.
  bool messages() const { return messages_; }
  // Enters `from` -> `to`, replacing an earlier entry for `from`. 0 or 8.
  [[nodiscard]] ErrorCode Add(uint32_t from, uint32_t to);
  // The new identifier of `from`, or 0.
  uint32_t Find(uint32_t from) const;
  size_t size() const { return pairs_.size(); }

 private:
  std::u16string volume_path_;
  bool messages_;
  std::vector<std::pair<uint32_t, uint32_t>> pairs_;
};

class OidMapList {
 public:
  // The map of `volume_path`, or null.
  OidMap* Find(std::u16string_view volume_path);
  const OidMap* Find(std::u16string_view volume_path) const;
  // The map of `volume_path`, made when there is none (with `messages` as its flag);
  // null when memory runs out.
  OidMap* FindOrAdd(std::u16string_view volume_path, bool messages);
  // The first map of a message volume, or null.
  const OidMap* MessageMap() const;
  bool empty() const { return maps_.empty(); }
  void Clear() { maps_.clear(); }

 private:
  std::vector<std::unique_ptr<OidMap>> maps_;
};

}  // namespace talvo
