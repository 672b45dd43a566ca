/*
 * Decides from a root and a key path alone whether a capture or a restore passes a registry key
 * over.
 */
#include "sysdata/registry_skip_rules.h"

#include "base/text.h"

namespace talvo {

using platform::RegRoot;

bool IsCaptureSkipped(RegRoot root, std::u16string_view key_path) {
  switch (root) {
    case RegRoot::kLocalMachine:
      // A whole-path test: "\system\state" matches but "\System\State\Power" does not, so a walk
      // has to stop at the key itself to leave out what lies below it.
      return EqualsNoCase(key_path, u"\\System\\State") ||
             EqualsNoCase(key_path, u"\\Drivers\\Active") ||
             key_path == u"\\Software\\Talvo\\Backup\\Today";
    case RegRoot::kCurrentUser:
      return EqualsNoCase(key_path, u"\\System\\State") ||
             EqualsNoCase(key_path, u"\\Performance");
    case RegRoot::kClassesRoot:
    case RegRoot::kUsers:
      break;
  }
  return false;
}

bool IsRestoreSkipped(RegRoot root, std::u16string_view key_path) {
  // Being a prefix test, it also matches each path below the two keys, such as
  // "\drivers\active\05".
  return root == RegRoot::kLocalMachine &&
         (StartsWithNoCase(key_path, u"\\Drivers\\BuiltIn") ||
          StartsWithNoCase(key_path, u"\\Drivers\\Active"));
}

}  // namespace talvo
