#pragma once
// The registry differences of a device against a backup set: one section per registry
// root, in the fixed order HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE,
// HKEY_USERS, each with its status and the list of what differs. The comparing stream
// (sysdata/registry_compare_stream.h) fills a section; the report forms
// (sysdata/registry_diff_report.h) and the report window show it.
//
// Ownership: the report owns its sections and their texts. Threading: filled on the
// operation's worker, read on the window thread after the operation has ended.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error_code.h"
#include "platform/win_constants.h"

namespace talvo {

enum class DiffKind : uint32_t {
  kValueAdded = 1,
  kValueDeleted = 2,
  kValueModified = 4,
  kKeyAdded = 16,    // only the top-most added key of a new subtree
  kKeyDeleted = 32,
  kKeyHeading = 64,  // the key whose value entries follow
};

struct DiffEntry {
  DiffKind kind = DiffKind::kKeyHeading;
  // The key path ("" for the root, else "\A\B") or the value name.
  std::u16string name;
  // The new text of a string value that was added or modified.
  std::u16string text;
  bool has_text = false;
};

struct RegistryDiffSection {
  platform::RegRoot root = platform::RegRoot::kLocalMachine;
  std::u16string name;                     // "HKEY_LOCAL_MACHINE"
  ErrorCode status = err::kOnDeviceNotInSet;  // until compared: the set holds no capture of it
  std::vector<DiffEntry> entries;
};

struct RegistryDiff {
  RegistryDiff();  // the four sections, not compared

  // Set when a single root is compared: the report leaves out the roots not compared.
  bool omit_missing_roots = false;
  std::array<RegistryDiffSection, 4> sections;

  RegistryDiffSection& Section(platform::RegRoot root);
  const RegistryDiffSection& Section(platform::RegRoot root) const;
};

}  // namespace talvo
