/*
 * Keeps the old-to-new identifier pairs of each volume in a sorted vector, so that lookups are
 * binary searches, and finds the map for a volume by a linear search over the list.
 */
#include "sysdata/oid_map.h"

#include <algorithm>
#include <new>

#include "base/text.h"

namespace talvo {

// Inserting at the lower bound keeps the vector sorted, which Find depends on, and leaves one
// entry per old identifier.
ErrorCode OidMap::Add(uint32_t from, uint32_t to) {
  auto it = std::lower_bound(pairs_.begin(), pairs_.end(), from,
                             [](const std::pair<uint32_t, uint32_t>& p, uint32_t key) { return p.first < key; });
  if (it != pairs_.end() && it->first == from) {
    it->second = to;
    return err::kOk;
  }
  try {
    pairs_.insert(it, {from, to});
  } catch (const std::bad_alloc&) {
    return err::kNotEnoughMemory;
  }
  return err::kOk;
}

uint32_t OidMap::Find(uint32_t from) const {
  auto it = std::lower_bound(pairs_.begin(), pairs_.end(), from,
                             [](const std::pair<uint32_t, uint32_t>& p, uint32_t key) { return p.first < key; });
  return it != pairs_.end() && it->first == from ? it->second : 0;
}

OidMap* OidMapList::Find(std::u16string_view volume_path) {
  for (auto& map : maps_) {
    if (EqualsNoCase(map->volume_path(), volume_path)) return map.get();
  }
  return nullptr;
}

const OidMap* OidMapList::Find(std::u16string_view volume_path) const {
  // The cast only shares the search loop; the other overload changes nothing.
  return const_cast<OidMapList*>(this)->Find(volume_path);
}

OidMap* OidMapList::FindOrAdd(std::u16string_view volume_path, bool messages) {
  if (OidMap* map = Find(volume_path)) return map;
  std::unique_ptr<OidMap> map(new (std::nothrow) OidMap(std::u16string(volume_path), messages));
  if (map == nullptr) return nullptr;
  try {
    // The list holds pointers, so growing it moves those and not the maps, and addresses handed
    // out earlier stay valid.
    maps_.push_back(std::move(map));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return maps_.back().get();
}

const OidMap* OidMapList::MessageMap() const {
  for (const auto& map : maps_) {
    if (map->messages()) return map.get();
  }
  return nullptr;
}

}  // namespace talvo
