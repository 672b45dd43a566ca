// The fixed tables of the registry roots and the two skip rules.
#include <gtest/gtest.h>

#include "base/text.h"
#include "sysdata/registry_roots.h"
#include "sysdata/registry_skip_rules.h"
#include "sysdata/tests/registry_test_support.h"

namespace talvo::testing {
namespace {

// Rows are matched to the table by index, so the order of the roots is checked along with their
// contents.
TEST(RegistryRootsTest, ItemOrderNamesAndBothSizeColumns) {
  struct Row {
    uint32_t handle;
    uint32_t kind;
    const char16_t* file;
    uint32_t preset;
    // The two size columns hold different numbers for the same root: the user root has 307200 in
    // the table and 56320 from NominalRegistrySize. Mixing them up fails the first three rows,
    // while the last has 100 in both.
    uint32_t nominal;
    const char16_t* short_name;
  };
  const Row rows[] = {
      {0x80000000, 0x100, u"hkey_classes_root.reg", 409600, 307200, u"HKCR"},
      {0x80000001, 0x200, u"hkey_current_user.reg", 307200, 56320, u"HKCU"},
      {0x80000002, 0x400, u"hkey_local_machine.reg", 56320, 409600, u"HKLM"},
      {0x80000003, 0x800, u"hkey_users.reg", 100, 100, u"HKU"},
  };
  // This has to stop the test, because the loop below indexes RegistryRoots() by the length of
  // rows and would read past a shorter table.
  ASSERT_EQ(RegistryRoots().size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const RegistryRootInfo& info = RegistryRoots()[i];
    EXPECT_EQ(static_cast<uint32_t>(info.root), rows[i].handle);
    EXPECT_EQ(info.kind, rows[i].kind);
    EXPECT_EQ(std::u16string(info.file_name), rows[i].file);
    EXPECT_EQ(info.preset_size, rows[i].preset);
    EXPECT_EQ(NominalRegistrySize(rows[i].handle), rows[i].nominal);
    EXPECT_EQ(std::u16string(info.short_name), rows[i].short_name);
  }
  // Unknown handles get an answer and not an error. 0x80000004 is one past the last root and has
  // size 0; 0x7FFFFFFF is one below the first and finds no entry.
  EXPECT_EQ(NominalRegistrySize(0x80000004), 0u);
  EXPECT_EQ(NominalRegistrySize(0), 0u);
  EXPECT_EQ(FindRegistryRoot(0x7FFFFFFF), nullptr);
}

// Letter case counts for some entries and not for others: \SYSTEM\state still matches, but
// \Software\Talvo\Backup\today does not. The roots differ by entry too: \System\State is skipped
// in the machine and user roots, \Drivers\Active only in the machine root, \performance only in
// the user root.
TEST(RegistrySkipRulesTest, CaptureSkipListComparesWholePaths) {
  struct Row {
    RegRoot root;
    const char16_t* path;
    bool skipped;
  };
  const Row rows[] = {
      {RegRoot::kLocalMachine, u"\\System\\State", true},
      {RegRoot::kLocalMachine, u"\\SYSTEM\\state", true},
      {RegRoot::kCurrentUser, u"\\system\\State", true},
      {RegRoot::kClassesRoot, u"\\System\\State", false},
      {RegRoot::kUsers, u"\\System\\State", false},
      {RegRoot::kLocalMachine, u"\\System\\StateX", false},
      // Only the key itself matches; the walk never gets below it.
      {RegRoot::kLocalMachine, u"\\System\\State\\Phone", false},
      {RegRoot::kLocalMachine, u"\\System", false},
      {RegRoot::kLocalMachine, u"\\Drivers\\active", true},
      {RegRoot::kCurrentUser, u"\\Drivers\\Active", false},
      {RegRoot::kLocalMachine, u"\\Drivers\\BuiltIn", false},
      {RegRoot::kLocalMachine, u"\\Software\\Talvo\\Backup\\Today", true},
      {RegRoot::kLocalMachine, u"\\Software\\Talvo\\Backup\\today", false},  // exact case only
      {RegRoot::kLocalMachine, u"\\SOFTWARE\\Talvo\\Backup\\Today", false},
      {RegRoot::kCurrentUser, u"\\Software\\Talvo\\Backup\\Today", false},
      {RegRoot::kCurrentUser, u"\\performance", true},
      {RegRoot::kLocalMachine, u"\\Performance", false},
      {RegRoot::kCurrentUser, u"", false},
  };
  for (const Row& row : rows) {
    // The root is printed in hex beside the path because the same path stands in several rows with
    // different roots.
    EXPECT_EQ(IsCaptureSkipped(row.root, row.path), row.skipped)
        << ToUtf8(row.path) << " in " << std::hex << static_cast<uint32_t>(row.root);
  }
}

// Only the start of the path has to match, so \Drivers\BuiltInX is skipped while the shorter
// \Drivers\Built and the shifted \X\Drivers\BuiltIn are not. The capture rule answers false for
// \Drivers\BuiltIn, so the two rules can't stand in for each other.
TEST(RegistrySkipRulesTest, RestoreSkipRuleIsAPrefixTestOfTheMachineRoot) {
  struct Row {
    RegRoot root;
    const char16_t* path;
    bool skipped;
  };
  const Row rows[] = {
      {RegRoot::kLocalMachine, u"\\Drivers\\BuiltIn", true},
      {RegRoot::kLocalMachine, u"\\drivers\\builtin\\Serial", true},
      {RegRoot::kLocalMachine, u"\\Drivers\\BuiltInX", true},  // no check for a backslash
      {RegRoot::kLocalMachine, u"\\Drivers\\Active", true},
      {RegRoot::kLocalMachine, u"\\Drivers\\Active\\12", true},
      {RegRoot::kLocalMachine, u"\\Drivers\\Built", false},
      {RegRoot::kLocalMachine, u"\\Drivers", false},
      {RegRoot::kLocalMachine, u"\\X\\Drivers\\BuiltIn", false},
      {RegRoot::kCurrentUser, u"\\Drivers\\BuiltIn", false},
      {RegRoot::kClassesRoot, u"\\Drivers\\Active", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(IsRestoreSkipped(row.root, row.path), row.skipped) << ToUtf8(row.path);
  }
}

TEST_F(SystemDataTest, FlushRegistryRootsSucceedsOnALiveDevice) {
  PutSz(RegRoot::kLocalMachine, u"\\A", u"v", u"x");
  EXPECT_EQ(FlushRegistryRoots(), 0u);
}

}  // namespace
}  // namespace talvo::testing
