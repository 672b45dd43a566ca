// The set of stale entries: order and lookups, marking with ancestors, entries that share
// a path, and the removal pass for files and folders.
#include "sysdata/stale_entry_set.h"

#include "base/text.h"
#include "platform/device.h"
#include "sysdata/tests/registry_test_support.h"

namespace talvo::testing {
namespace {

std::vector<std::string> Paths(const StaleEntrySet& set) {
  std::vector<std::string> out;
  for (const StaleEntry* e : set.Entries()) out.push_back(ToUtf8(e->path) + (e->pending ? "" : " kept"));
  return out;
}

TEST(StaleEntrySetTest, KeepsCaseInsensitiveOrderAndMarksAncestorsUpToTheFirstKept) {
  StaleEntrySet set;
  StaleEntry* top = set.Add(u"\\Top\\", StaleKind::kFolder, nullptr);
  StaleEntry* mid = set.Add(u"\\Top\\mid\\", StaleKind::kFolder, top);
  set.Add(u"\\Top\\Mid\\b.txt", StaleKind::kFile, mid);
  set.Add(u"\\Top\\MID\\A.txt", StaleKind::kFile, mid);
  set.Add(u"\\Top\\_x", StaleKind::kFile, top);
  EXPECT_EQ(set.Add(u"\\TOP\\", StaleKind::kFolder, nullptr), top);  // no second entry
  EXPECT_EQ(Paths(set), (std::vector<std::string>{"\\Top\\", "\\Top\\_x", "\\Top\\mid\\",
                                                  "\\Top\\MID\\A.txt", "\\Top\\Mid\\b.txt"}));
  EXPECT_EQ(set.Find(u"\\top\\MID\\a.TXT")->kind, StaleKind::kFile);
  EXPECT_EQ(set.Find(u"\\Top\\mid"), nullptr);
  EXPECT_EQ(set.Find(u"\\Top\\_x", StaleKind::kFolder), nullptr);

  EXPECT_TRUE(set.MarkKept(u"\\top\\mid\\a.txt"));
  EXPECT_FALSE(top->pending);
  EXPECT_FALSE(mid->pending);
  // Marking stops at the first ancestor already kept.
  top->pending = true;
  EXPECT_TRUE(set.MarkKept(u"\\Top\\Mid\\b.txt"));
  EXPECT_TRUE(top->pending);
  EXPECT_FALSE(set.MarkKept(u"\\Nowhere"));
}

// A value's path is its key's path and its name, which may hold backslashes: a value of
// \A named "B\C", a value of \A\B named "C" and the key \A\B\C share one path.
TEST(StaleEntrySetTest, EntriesSharingAPathStaySeparate) {
  StaleEntrySet set;
  StaleEntry* a = set.Add(u"\\A", StaleKind::kRegistryKey, nullptr);
  StaleEntry* ab = set.Add(u"\\A\\B", StaleKind::kRegistryKey, a);
  StaleEntry* abc = set.Add(u"\\A\\B\\C", StaleKind::kRegistryKey, ab);
  StaleEntry* in_a = set.Add(u"\\A\\B\\C", StaleKind::kRegistryValue, a);
  StaleEntry* in_ab = set.AddValue(u"\\A\\B", u"C", ab);
  ASSERT_NE(in_a, nullptr);
  EXPECT_EQ(set.size(), 5u);
  EXPECT_EQ(in_a->key_path, u"\\A");
  EXPECT_EQ(in_a->value_name, u"B\\C");
  EXPECT_EQ(in_ab->key_path, u"\\A\\B");
  EXPECT_EQ(set.FindValue(u"\\a", u"b\\c"), in_a);
  EXPECT_EQ(set.Find(u"\\A\\B\\C", StaleKind::kRegistryKey), abc);
  // A value path that does not continue its key's path is refused.
  EXPECT_EQ(set.Add(u"\\X\\v", StaleKind::kRegistryValue, a), nullptr);
  EXPECT_EQ(set.Add(u"\\Av", StaleKind::kRegistryValue, a), nullptr);

  EXPECT_TRUE(set.MarkValueKept(u"\\A", u"B\\C"));
  EXPECT_FALSE(in_a->pending);
  EXPECT_FALSE(a->pending);
  EXPECT_TRUE(ab->pending);
  EXPECT_TRUE(in_ab->pending);
  EXPECT_TRUE(abc->pending);
  EXPECT_TRUE(set.MarkKept(u"\\A\\B\\C", StaleKind::kRegistryKey));
  EXPECT_FALSE(abc->pending);
  EXPECT_FALSE(ab->pending);
  EXPECT_TRUE(in_ab->pending);
}

TEST_F(SystemDataTest, RemovalPassDeletesPendingFilesThenTheirFolders) {
  dev_->WriteFile(u"\\Keep\\a.txt", "a");
  dev_->WriteFile(u"\\Keep\\stale.txt", "s");
  dev_->WriteFile(u"\\Gone\\Sub\\ro.txt", "r");
  dev_->WriteFile(u"\\Gone\\x.txt", "x");
  platform::FileSystem& files = dev_->device().files();
  ASSERT_EQ(files.SetAttributes(u"\\Gone\\Sub\\ro.txt", platform::kAttrReadOnly), 0u);
  PutSz(RegRoot::kLocalMachine, u"\\Key", u"v", u"1");

  StaleEntrySet set;
  StaleEntry* keep = set.Add(u"\\Keep\\", StaleKind::kFolder, nullptr);
  set.Add(u"\\Keep\\a.txt", StaleKind::kFile, keep);
  set.Add(u"\\Keep\\stale.txt", StaleKind::kFile, keep);
  StaleEntry* gone = set.Add(u"\\Gone\\", StaleKind::kFolder, nullptr);
  StaleEntry* sub = set.Add(u"\\Gone\\Sub\\", StaleKind::kFolder, gone);
  set.Add(u"\\Gone\\Sub\\ro.txt", StaleKind::kFile, sub);
  set.Add(u"\\Gone\\x.txt", StaleKind::kFile, gone);
  StaleEntry* key = set.Add(u"\\Key", StaleKind::kRegistryKey, nullptr);
  set.Add(u"\\Key\\v", StaleKind::kRegistryValue, key);
  set.MarkKept(u"\\Keep\\a.txt");

  set.RemoveUnmarked(std::nullopt);  // registry entries need their root
  EXPECT_TRUE(dev_->Exists(u"\\Keep\\a.txt"));
  EXPECT_FALSE(dev_->Exists(u"\\Keep\\stale.txt"));
  EXPECT_FALSE(dev_->Exists(u"\\Gone"));
  EXPECT_TRUE(HasValue(RegRoot::kLocalMachine, u"\\Key", u"v"));

  set.RemoveUnmarked(RegRoot::kLocalMachine);
  EXPECT_FALSE(HasKey(RegRoot::kLocalMachine, u"\\Key"));
}

}  // namespace
}  // namespace talvo::testing
