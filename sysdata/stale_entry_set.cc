/*
 * Keeps what a device holds before a restore in one ordered set and deletes the entries that were
 * not marked as kept. Collecting walks a live registry root with a visitor that ties each value
 * and subkey to the entry of its key. Marking clears the pending flag up the chain of parents, and
 * the removal pass goes through the set backwards and deletes what is still pending. Marking has
 * to be complete before the removal pass runs. The lookups depend on the order by path, kind and
 * key path, so these fields must not change once an entry is in the set.
 */
#include "sysdata/stale_entry_set.h"

#include <new>

#include "base/format.h"
#include "base/text.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "sysdata/registry_key_walk.h"
#include "sysdata/registry_roots.h"
#include "sysdata/registry_skip_rules.h"

namespace talvo {
namespace {

using platform::RegKey;
using platform::RegRoot;

// Fills a set with the keys and values of a live registry root.
class CollectVisitor final : public RegistryKeyVisitor {
 public:
  CollectVisitor(RegRoot root, StaleEntrySet* set)
      : root_(root), set_(set), registry_(platform::CurrentDevice()->registry()) {}

  ErrorCode VisitKey(const std::u16string& path, const RegKey& key,
                     const platform::RegKeyInfo& info) override {
    // The root has no entry of its own, so its values and direct subkeys get a null parent. The
    // lookup names the kind because a value can share the key's path. The AcceptSubkey calls that
    // follow use the result as the parent, so they must concern children of the key visited last.
    key_entry_ = path.empty() ? nullptr : set_->Find(path, StaleKind::kRegistryKey);
    for (uint32_t index = 0; index < info.values; ++index) {
      if (const ErrorCode error = registry_.EnumValue(key, index, &value_)) return error;
      set_->AddValue(path, value_.name, key_entry_);
    }
    return err::kOk;
  }

  bool AcceptSubkey(const std::u16string& path) override {
    if (IsCaptureSkipped(root_, path) || IsRestoreSkipped(root_, path)) {
      // The entry is null when the skipped key lies directly below the root, where there is no
      // parent entry to keep.
      if (key_entry_) StaleEntrySet::MarkKept(key_entry_);
      return false;
    }
    // Added before the subkey is visited, because VisitKey then finds its entry by path.
    set_->Add(path, StaleKind::kRegistryKey, key_entry_);
    return true;
  }

 private:
  const RegRoot root_;
  StaleEntrySet* const set_;
  platform::Registry& registry_;
  StaleEntry* key_entry_ = nullptr;
  platform::RegValue value_;
};

// Opens the key at `path` ("" for the root) for deleting in it.
ErrorCode OpenForDelete(RegRoot root, std::u16string_view path, RegKey* key) {
  if (path.empty()) {
    *key = RegKey::Root(root);
    return err::kOk;
  }
  return platform::CurrentDevice()->registry().OpenKey(RegKey::Root(root), path, true, key);
}

void RemoveFile(const StaleEntry& entry) {
  platform::FileSystem& files = platform::CurrentDevice()->files();
  if (files.DeleteFile(entry.path) == err::kOk) return;
  // Attributes are looked at only after a failed delete; the retry clears the read-only bit and
  // leaves the others as they were.
  uint32_t attributes = 0;
  if (files.GetAttributes(entry.path, &attributes) == err::kOk &&
      (attributes & platform::kAttrReadOnly) != 0) {
    (void)files.SetAttributes(entry.path, attributes & ~platform::kAttrReadOnly);
    (void)files.DeleteFile(entry.path);  // removing what is stale is best effort
  }
}

void RemoveValue(RegRoot root, const StaleEntry& entry) {
  RegKey key;
  // The stored key path is used because the entry's path cannot be split reliably: the value "x\y"
  // of "\A" has the path "\A\x\y", which looks like a value of "\A\x".
  if (OpenForDelete(root, entry.key_path, &key) != err::kOk) return;
  const ErrorCode result = platform::CurrentDevice()->registry().DeleteValue(key, entry.value_name);
  TraceLog::log(1, u"Del %s\\%s[%s] -> 0x%x\n", RegistryRootOf(root).short_name, entry.key_path,
                entry.value_name, result);
}

void RemoveKey(RegRoot root, const StaleEntry& entry) {
  const std::u16string_view parent_path =
      entry.parent ? std::u16string_view(entry.parent->path) : std::u16string_view();
  RegKey parent;
  if (OpenForDelete(root, parent_path, &parent) != err::kOk) return;
  // For "\Software\Demo" the last backslash is at index 9, and the name is "Demo" from index 10
  // on.
  const std::u16string_view name =
      std::u16string_view(entry.path).substr(entry.path.rfind(u'\\') + 1);
  const ErrorCode result = platform::CurrentDevice()->registry().DeleteKey(parent, name);
  TraceLog::log(1, u"Del %s\\%s -> 0x%x\n", RegistryRootOf(root).short_name, parent_path, result);
}

}  // namespace

// Paths that differ only in case are equal here. The key path decides last and keeps two values
// apart: "x\y" of the key "\A" and "y" of the key "\A\x" both have the path "\A\x\y".
bool StaleEntrySet::Order::Less(const Key& a, const Key& b) {
  if (const int c = CompareNoCase(a.path, b.path)) return c < 0;
  if (a.kind != b.kind) return a.kind < b.kind;
  return CompareNoCase(a.key_path, b.key_path) < 0;
}

StaleEntrySet::StaleEntrySet() = default;
StaleEntrySet::~StaleEntrySet() = default;

StaleEntry* StaleEntrySet::Insert(std::unique_ptr<StaleEntry> entry) {
  // When an equal entry exists the new one is destroyed, and the caller gets the old one with its
  // parent and pending flag unchanged.
  auto [at, inserted] = entries_.insert(std::move(entry));
  return at->get();
}

StaleEntry* StaleEntrySet::Add(std::u16string_view path, StaleKind kind, StaleEntry* parent) {
  if (kind == StaleKind::kRegistryValue) {
    const std::u16string_view key_path =
        parent ? std::u16string_view(parent->path) : std::u16string_view();
    // With the parent "\A", the path "\A\x" gives the name "x" and "\A\" an empty name. "\A"
    // itself fails the length test, which also keeps the index in range, and "\AB\x" fails for
    // want of the backslash.
    if (path.size() <= key_path.size() || !StartsWithNoCase(path, key_path) ||
        path[key_path.size()] != u'\\') {
      return nullptr;
    }
    return AddValue(key_path, path.substr(key_path.size() + 1), parent);
  }
  auto entry = std::make_unique<StaleEntry>();
  entry->kind = kind;
  entry->parent = parent;
  entry->path = path;
  return Insert(std::move(entry));
}

StaleEntry* StaleEntrySet::AddValue(std::u16string_view key_path, std::u16string_view name,
                                    StaleEntry* key) {
  auto entry = std::make_unique<StaleEntry>();
  entry->kind = StaleKind::kRegistryValue;
  entry->parent = key;
  entry->key_path = key_path;
  entry->value_name = name;
  entry->path.reserve(key_path.size() + 1 + name.size());
  // For a value of the root the key path is empty and the result is a backslash and the name.
  entry->path.append(key_path).append(u"\\").append(name);
  return Insert(std::move(entry));
}

StaleEntry* StaleEntrySet::Find(std::u16string_view path) const {
  // The lowest kind and an empty key path sort before the other entries of this path, so the
  // search lands on the first of them, or on a different path when there is none.
  const auto at = entries_.lower_bound(Key{path, StaleKind::kFile, {}});
  if (at == entries_.end() || !EqualsNoCase((*at)->path, path)) return nullptr;
  return at->get();
}

StaleEntry* StaleEntrySet::Find(std::u16string_view path, StaleKind kind) const {
  const auto at = entries_.lower_bound(Key{path, kind, {}});
  if (at == entries_.end() || (*at)->kind != kind || !EqualsNoCase((*at)->path, path)) {
    return nullptr;
  }
  return at->get();
}

StaleEntry* StaleEntrySet::FindValue(std::u16string_view key_path, std::u16string_view name) const {
  std::u16string path;
  path.append(key_path).append(u"\\").append(name);
  // With all three parts of the order given, the match is exact even where several values share
  // the path.
  const auto at = entries_.find(Key{path, StaleKind::kRegistryValue, key_path});
  return at == entries_.end() ? nullptr : at->get();
}

void StaleEntrySet::MarkKept(StaleEntry* entry) {
  // Stopping at a clear entry relies on its ancestors having been cleared with it. Code that
  // clears the flag in another way would break this and leave a parent to be deleted.
  for (StaleEntry* e = entry; e != nullptr && e->pending; e = e->parent) e->pending = false;
}

bool StaleEntrySet::MarkKept(std::u16string_view path) {
  bool found = false;
  // Entries of one path are neighbours in the order, so the loop ends at the first different path.
  for (auto at = entries_.lower_bound(Key{path, StaleKind::kFile, {}});
       at != entries_.end() && EqualsNoCase((*at)->path, path); ++at) {
    MarkKept(at->get());
    found = true;
  }
  return found;
}

bool StaleEntrySet::MarkKept(std::u16string_view path, StaleKind kind) {
  bool found = false;
  for (auto at = entries_.lower_bound(Key{path, kind, {}});
       at != entries_.end() && (*at)->kind == kind && EqualsNoCase((*at)->path, path); ++at) {
    MarkKept(at->get());
    found = true;
  }
  return found;
}

bool StaleEntrySet::MarkValueKept(std::u16string_view key_path, std::u16string_view name) {
  StaleEntry* entry = FindValue(key_path, name);
  if (entry) MarkKept(entry);
  return entry != nullptr;
}

ErrorCode StaleEntrySet::CollectRegistry(RegRoot root) {
  // Entries added before an error stay in the set and are still pending.
  CollectVisitor visitor(root, this);
  try {
    return WalkRegistryRoot(root, nullptr, &visitor);
  } catch (const std::bad_alloc&) {
    // Building entries can throw, and the caller expects an error code.
    return err::kNotEnoughMemory;
  }
}

void StaleEntrySet::RemoveUnmarked(std::optional<RegRoot> registry_root) {
  // A path sorts before its own extensions, so going backwards reaches "\A\B" before "\A". At one
  // shared path the key, having the highest kind, goes before a value.
  for (auto at = entries_.rbegin(); at != entries_.rend(); ++at) {
    const StaleEntry& entry = **at;
    if (!entry.pending) continue;
    switch (entry.kind) {
      case StaleKind::kFile:
        RemoveFile(entry);
        break;
      case StaleKind::kFolder:
        (void)platform::CurrentDevice()->files().RemoveDirectory(entry.path);  // only when empty
        break;
      case StaleKind::kRegistryValue:
        // An entry does not record its root, so without one the registry entries are passed over.
        if (registry_root) RemoveValue(*registry_root, entry);
        break;
      case StaleKind::kRegistryKey:
        if (registry_root) RemoveKey(*registry_root, entry);
        break;
    }
  }
}

std::vector<const StaleEntry*> StaleEntrySet::Entries() const {
  std::vector<const StaleEntry*> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.get());
  return out;
}

}  // namespace talvo
