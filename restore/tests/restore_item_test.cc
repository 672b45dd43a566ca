// The rules a restore applies to an item by its kind before its family writes anything.
#include "restore/restore_item.h"

#include "base/text.h"
#include "project/item_kinds.h"
#include "tests/support/test_device.h"

namespace talvo::testing {
namespace {

using RestoreItemTest = DeviceTest;

TEST_F(RestoreItemTest, KindRulesComeBeforeTheFamilyAndSayWhenAResetIsNeeded) {
  // This is the one card the test adds, so \Gone Card and \Windows in the cases are not names of a
  // present card.
  dev_->AddCard(u"Card");
  // `reset` is checked separately from the error, since a kind can be refused with
  // kUnsupportedType and still ask for a reset.
  struct Case {
    uint32_t kind;
    std::u16string_view path;
    ErrorCode expected;
    bool reset;
  } cases[] = {
      {kKindFile | kKindOnCard, u"\\Gone Card\\a.txt", err::kCardNotAvailable, false},
      {kKindFolder | kKindOnCard, u"\\Windows\\", err::kCardNotAvailable, false},
      {kKindFolder | kKindOnCard, u"\\card\\Empty\\", err::kOk, false},
      {kKindFile, u"\\Data\\..\\..\\x.txt", err::kBadPathname, false},
      {kKindFolder, u"\\A\\.\\", err::kBadPathname, false},
      {kKindDatabaseOther, u"\\mxip_system.vol\\journal.edb", err::kOk, true},
      {kKindMessageDatabase, u"\\cemail.vol\\Inbox", err::kUnsupportedType, true},
      {kKindDatabase, u"\\notify.cedb", err::kUnsupportedType, true},
  };
  uint8_t buffer[64];
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    BackupItem item;
    item.kind = c.kind;
    item.path = c.path;
    // Cleared for each case, so a true value can only come from this call and not from the case
    // before.
    bool reset = false;
    // No entry stream is passed: each of these outcomes has to be reached without reading any
    // content.
    EXPECT_EQ(RestoreItem(item, nullptr, ItemWork{dev_->device(), buffer, sizeof buffer, nullptr}, &reset),
              c.expected);
    EXPECT_EQ(reset, c.reset);
  }
  // The folder was given as \card\Empty\, so the card's name is matched without regard to case and
  // the folder is really created.
  EXPECT_TRUE(dev_->Exists(u"\\Card\\Empty"));
}

}  // namespace
}  // namespace talvo::testing
