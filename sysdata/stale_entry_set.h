#pragma once
// The entries that exist on the device before a restore and have not (yet) been seen in
// the backup: files and folders for the exact copy of a file restore, registry values
// and keys for the restore of a registry root. The restore marks what the backup holds
// as kept; what is still pending afterwards is deleted by the removal pass.
//
// Entries are kept in ascending order of their paths compared without regard to case,
// then by kind, then (for values) by their key's path: a value's path is its key's path,
// a backslash and its name, and since a name may hold a backslash itself, two values
// (and a value and a key) can share one path; they stay separate entries.
//
// Ownership: the set owns its entries; pointers to them stay valid until the set goes.
// Threading: one thread at a time (the operation's worker).

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "platform/win_constants.h"

namespace talvo {

enum class StaleKind : uint32_t {
  kFile = 0,
  kFolder = 1,
  kRegistryValue = 2,
  kRegistryKey = 3,
};

struct StaleEntry {
  bool pending = true;  // cleared when the entry, or one below it, is seen in the backup
  StaleKind kind = StaleKind::kFile;
  StaleEntry* parent = nullptr;  // the folder or key that holds the entry, or null
  // A file-system path for files and folders (a folder's as its scan stores it); a key's
  // path below its root; for a value its key's path, a backslash and its name.
  std::u16string path;
  std::u16string key_path;    // values only: "" for a value of the root
  std::u16string value_name;  // values only
};

class StaleEntrySet {
 public:
  StaleEntrySet();
  ~StaleEntrySet();
  StaleEntrySet(const StaleEntrySet&) = delete;
  StaleEntrySet& operator=(const StaleEntrySet&) = delete;

  // Inserts a pending entry in order and returns it; an entry of the same path and kind
  // (and key, for values) is returned as it is. A value's key is `parent` (null for the
  // root): its key path is the parent's path and its name the rest of `path` after the
  // backslash; null when `path` does not continue the parent's path so.
  StaleEntry* Add(std::u16string_view path, StaleKind kind, StaleEntry* parent);
  // A value `name` of the key at `key_path`, whose entry is `key` (null for the root).
  StaleEntry* AddValue(std::u16string_view key_path, std::u16string_view name, StaleEntry* key);

  // The first entry (of the lowest kind) with `path`, or null.
  StaleEntry* Find(std::u16string_view path) const;
  StaleEntry* Find(std::u16string_view path, StaleKind kind) const;
  StaleEntry* FindValue(std::u16string_view key_path, std::u16string_view name) const;

  // Clears `pending` on the entry and its ancestors, stopping at the first that is
  // already clear. The path forms mark every entry with that path and report whether
  // there was one; a path the set does not hold changes nothing.
  static void MarkKept(StaleEntry* entry);
  bool MarkKept(std::u16string_view path);
  bool MarkKept(std::u16string_view path, StaleKind kind);
  bool MarkValueKept(std::u16string_view key_path, std::u16string_view name);

  // Fills the set from the live registry of `root` on the current device: one key entry
  // for each key and one value entry for each value, walking the keys in the capture's
  // order. What a restore must never touch is left out: the keys of the capture skip
  // list and, for HKEY_LOCAL_MACHINE, those of the restore skip rule, with everything
  // below them; the keys that hold such a subtree are marked kept, so that deleting one
  // of them cannot take the subtree with it. Errors: a key that cannot be opened or
  // enumerated ends the collection with that code; 8 when memory runs out.
  ErrorCode CollectRegistry(platform::RegRoot root);

  // The removal pass: every entry still pending is deleted, in descending order of path
  // so that what lies below a key or folder goes before it. Files (the read-only
  // attribute is cleared when it stands in the way), folders, and - when `registry_root`
  // is given, the root the registry entries belong to - registry values from their own
  // key and keys with everything below them. Failures are only logged.
  void RemoveUnmarked(std::optional<platform::RegRoot> registry_root);

  size_t size() const { return entries_.size(); }
  // The entries in ascending order.
  std::vector<const StaleEntry*> Entries() const;

 private:
  struct Key {
    std::u16string_view path;
    StaleKind kind;
    std::u16string_view key_path;
  };
  struct Order {
    using is_transparent = void;
    static Key KeyOf(const std::unique_ptr<StaleEntry>& e) { return {e->path, e->kind, e->key_path}; }
    static const Key& KeyOf(const Key& k) { return k; }
    static bool Less(const Key& a, const Key& b);
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return Less(KeyOf(a), KeyOf(b));
    }
  };

  StaleEntry* Insert(std::unique_ptr<StaleEntry> entry);

  std::set<std::unique_ptr<StaleEntry>, Order> entries_;
};

}  // namespace talvo
