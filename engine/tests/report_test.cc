// What a backup leaves for the user to read: the operation log of scheduled backups
// ("log.htm", newest entry first, never over 64000 bytes), the notice that points to
// it, and the summary of a backup the user started.
#include <string>

#include "base/format.h"
#include "base/text.h"
#include "core/device_paths.h"
#include "engine/backup_summary.h"
#include "engine/operation_log.h"
#include "engine/tests/engine_test_support.h"
#include "engine/user_notice.h"
#include "project/item_kinds.h"
#include "project/selection.h"
#include "project/set_status.h"
#include "tests/support/error_matchers.h"

namespace talvo::testing {
namespace {

// The notifier is a free function without a context, so what it hears goes into a global. SetUp
// empties it, or one test would count the notices of another.
std::vector<std::u16string> g_notices;
void RecordNotice(std::u16string_view project, std::u16string_view text) {
  g_notices.push_back(std::u16string(project) + u"|" + std::u16string(text));
}

class ReportTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_notices.clear();
    SetUserNotifier(&RecordNotice);
  }
  // Unhooks the recorder before the base fixture is torn down, so no notice reaches it after the
  // test.
  void TearDown() override {
    SetUserNotifier(nullptr);
    EngineTest::TearDown();
  }

  // Builds the list a finished backup would leave, with each row's status set by hand. Status 0
  // stands for an item the backup left out: the log skips it and the summary counts it as
  // excluded.
  static ItemList Items(const std::vector<std::tuple<std::u16string, uint32_t, ErrorCode>>& rows) {
    ItemList items;
    for (const auto& [path, kind, status] : rows) items.Add(path, kind)->status = status;
    return items;
  }
  std::u16string Log() {
    std::u16string text;
    (void)ReadOperationLog(project_, &text);  // no log reads as empty
    return text;
  }

  // 2026-03-07 09:05:02, the test clock's start.
  const FileTime start_ = kTestStartUtc;
};

TEST_F(ReportTest, AnEntryWithoutErrorsSaysHowManyItemsWereStoredInHowLong) {
  std::vector<std::tuple<std::u16string, uint32_t, ErrorCode>> rows;
  for (int i = 0; i < 120; ++i) {
    // Items 0 to 2 are done and the other 117 unchanged, which gives the 3/120 below: unchanged
    // items count in the total but not as updated.
    rows.emplace_back(Format(u"\\f%d", i), kKindFile, i < 3 ? err::kItemDone : err::kItemUnchanged);
  }
  // Starts at 1 so that the 0 checked at the end must have been written by the call.
  ErrorCode code = 1;
  // Four ticks beyond 12 seconds must not show: the duration is given in whole seconds.
  const std::u16string entry = OperationLogEntry(Items(rows), start_, 12 * kFileTimeTicksPerSecond + 4, 0, &code);
  EXPECT_EQ(entry, u"<p><b>Backup:</b> 3/7/26 9:05:02 AM</p><p>Updated: 3/120 in 12 secs<br></p><hr>\r\n");
  EXPECT_EQ(code, 0u);
}

TEST_F(ReportTest, ItemErrorsAreListedAndSummedUpInMarks) {
  const ItemList items = Items({{u"\\ok.txt", kKindFile, err::kItemDone},
                                {u"\\locked.txt", kKindFile, err::kSharingViolation},
                                {u"\\Blocked\\", kKindInaccessibleFolder, err::kAccessDenied},
                                {u"\\excluded.txt", kKindFile, 0},
                                {u"\\a&b.txt", kKindFile, err::kFileNotFound}});
  ErrorCode code = 0;
  const std::u16string entry = OperationLogEntry(items, start_, 0, 0, &code);
  // The log is HTML, so the separator >> must appear as entities, and so must the ampersand in the
  // file name further down.
  EXPECT_NE(entry.find(u"<br>\\locked.txt &gt;&gt; The process cannot access the file because it is being used by "
                       u"another process."),
            std::u16string::npos)
      << ToUtf8(entry);
  EXPECT_NE(entry.find(u"<br>\\Blocked\\ &gt;&gt; Not accessible [5]"), std::u16string::npos);
  EXPECT_NE(entry.find(u"<br>\\a&amp;b.txt &gt;&gt; "), std::u16string::npos);
  EXPECT_EQ(entry.find(u"excluded"), std::u16string::npos);
  EXPECT_NE(entry.find(u"<br>*** Access denied ***</p><hr>\r\n"), std::u16string::npos);
  // The result passed in is 0, so the code comes from the closing mark, access denied, although
  // other items failed with other errors.
  EXPECT_EQ(code, err::kAccessDenied);
}

TEST_F(ReportTest, MarksComeInTheirOrderAndTheFirstAbortDecidesItsKind) {
  // The disk-full item stands before the write fault, yet the marks come out the other way round:
  // their order is fixed and does not follow the list. Both abort kinds occur, but only the first,
  // by incoming call, gets a mark.
  const ItemList items = Items({{u"\\a", kKindFile, err::kOperationAbortedByCall},
                                {u"\\b", kKindFile, err::kAborted},
                                {u"\\c", kKindFile, err::kDiskFull},
                                {u"\\d", kKindFile, err::kWriteFault}});
  ErrorCode code = 0;
  const std::u16string entry = OperationLogEntry(items, start_, 0, err::kOperationAbortedByCall, &code);
  EXPECT_NE(entry.find(u"<br>*** Aborted by incoming call ***<br>*** Write error ***<br>*** Medium full ***</p>"),
            std::u16string::npos)
      << ToUtf8(entry);
  // A result passed in is handed back as the code, even though other marks follow the abort.
  EXPECT_EQ(code, err::kOperationAbortedByCall);
  // Without a result the last mark written stands for the entry.
  OperationLogEntry(items, start_, 0, 0, &code);
  EXPECT_EQ(code, err::kDiskFull);
}

TEST_F(ReportTest, AFailedBackupIsLoggedWithItsErrorAndTheUserIsPointedToTheLog) {
  // An empty list with an error gives a "Backup failed" entry in place of the item count, and the
  // error is returned unchanged.
  const ErrorCode code = WriteOperationLog(project_, ItemList(), start_, 0, err::kCardNotAvailable);
  EXPECT_EQ(code, err::kCardNotAvailable);
  const std::u16string log = Log();
  EXPECT_EQ(log.find(u"<p><b>Backup:</b> 3/7/26 9:05:02 AM</p><p>Backup failed: "), 0u) << ToUtf8(log);
  EXPECT_NE(log.find(u"</p><hr>\r\n"), std::u16string::npos);
  // The notice carries the project name and an empty text, hence nothing after the bar.
  // UserNoticeText turns that empty text into the pointer to the log.
  EXPECT_EQ(g_notices, (std::vector<std::u16string>{u"Test|"}));
  EXPECT_EQ(UserNoticeText(u"Test", u""), u"Talvo Backup: See log for 'Test' project");
  // Cancels and a lack of power are logged but not announced.
  WriteOperationLog(project_, ItemList(), start_, 0, err::kAborted);
  WriteOperationLog(project_, ItemList(), start_, 0, err::kNoPower);
  EXPECT_EQ(g_notices.size(), 1u);
}

TEST_F(ReportTest, TheLogKeepsNewestFirstWithin64000Bytes) {
  std::u16string text;
  ASSERT_EQ(ReadOperationLog(project_, &text), err::kLogEmpty);
  // An old log of 63990 bytes: only its beginning stays behind a new entry.
  const std::u16string old = std::u16string(31995, u'o');
  AppendLog(project_, old);
  ASSERT_EQ(WriteOperationLog(project_, ItemList(), start_, 0, 0), 0u);
  ASSERT_EQ(ReadOperationLog(project_, &text), 0u);
  // The limit is in bytes and the text in 16-bit units, hence the factor of 2.
  EXPECT_EQ(text.size() * 2, kOperationLogLimit);
  EXPECT_EQ(text.find(u"<p><b>Backup:</b>"), 0u);
  // Ending in the filler shows that the cut fell on the old text, not on the new entry.
  EXPECT_EQ(text.back(), u'o');
  const std::string bytes = dev_->ReadFile(JoinPath(project_.folder, kOperationLogFileName));
  EXPECT_EQ(bytes.size(), kOperationLogLimit);
  // The explicit length 4 is needed because the literal holds zero bytes, at which a plain C
  // string would end.
  EXPECT_EQ(bytes.substr(0, 4), std::string("<\0p\0", 4));  // UTF-16LE, no byte-order mark
}

TEST_F(ReportTest, AScheduledBackupWritesItsEntryAndTheSetRecordsItsKind) {
  Write(u"\\Data\\a.txt", "a");
  Write(u"\\Data\\b.txt", "b");
  ASSERT_EQ(RunAutoBackup(), 0u);
  const std::u16string log = Log();
  EXPECT_NE(log.find(u"Updated: 2/2 in 0 secs<br></p><hr>\r\n"), std::u16string::npos) << ToUtf8(log);
  // Starts at 1 so that a status of 0 proves it was read from the set.
  uint32_t status = 1;
  uint32_t kind = 0;
  ASSERT_EQ(ReadSetStatus(NewestSet(), &status, &kind), 0u);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(kind, kSetKindScheduled);
  // Without a maximum the next scheduled backup updates the same set.
  NextMinute();
  ASSERT_EQ(RunAutoBackup(), 0u);
  EXPECT_EQ(SetNames().size(), 1u);
  EXPECT_TRUE(backup().update);
  // Position 0 shows that the second entry went in front of the first. Both files are unchanged
  // since the first run, so 0 of 2 were updated.
  EXPECT_EQ(Log().find(u"<p><b>Backup:</b> 3/7/26 9:06:04 AM</p><p>Updated: 0/2"), 0u) << ToUtf8(Log());
  EXPECT_TRUE(g_notices.empty());
}

TEST_F(ReportTest, AScheduledBackupWithoutTheProjectsPasswordWritesNothing) {
  Write(u"\\Data\\a.txt", "a");
  project_.record.flags |= kProjectFlagEncrypt;
  // The project asks for encryption but has no password to do it with, and a scheduled run has
  // nobody to ask.
  project_.set_password(u"");
  EXPECT_EQ(RunAutoBackup(), err::kWrongPassword);
  EXPECT_TRUE(SetNames().empty());
  EXPECT_NE(Log().find(u"Backup failed: "), std::u16string::npos);
}

TEST_F(ReportTest, AScheduledBackupOfNothingCreatesNoSet) {
  // The selection is replaced by the PIM category without paths, which yields no items here. The
  // run leaves no set behind but still writes its log entry and raises one notice.
  ASSERT_EQ(SaveSelection(project_.folder, u"", kCategoryPim, {}), 0u);
  EXPECT_EQ(RunAutoBackup(), err::kNoFilesToBackup);
  EXPECT_TRUE(SetNames().empty());
  EXPECT_NE(Log().find(u"Backup failed: No files to backup."), std::u16string::npos) << ToUtf8(Log());
  EXPECT_EQ(g_notices.size(), 1u);
}

TEST_F(ReportTest, TheSummaryCountsItemsAndGivesTheHardResetHintForWholeDevices) {
  const ItemList items = Items({{u"\\a", kKindFile, err::kItemDone},
                                {u"\\b", kKindFile, err::kItemDone},
                                {u"\\c", kKindFile, err::kItemUnchanged},
                                {u"\\d", kKindFile, 0}});
  // 3725 seconds are 3600 + 120 + 5, shown as 01:02:05. Two items are done and one has status 0,
  // so the rows read 2 and 1. The unchanged item gets no row.
  const std::u16string summary = BackupSummary(items, 3725 * kFileTimeTicksPerSecond, true);
  EXPECT_EQ(summary.substr(0, summary.find(u"<br><br>")),
            u"<b>Backup summary</b><hr><table><tr><td>Time:</td><td>01:02:05</td></tr>"
            u"<tr><td>Successful:</td><td>2</td></tr><tr><td>Excluded:</td><td>1</td></tr></table>");
  EXPECT_NE(summary.find(u"<b>hard reset</b>"), std::u16string::npos);
  // An update in which nothing changed: only the time and the up-to-date line.
  const ItemList same = Items({{u"\\a", kKindFile, err::kItemUnchanged}});
  EXPECT_EQ(BackupSummary(same, 0, false),
            u"<b>Backup summary</b><hr><table><tr><td>Time:</td><td>00:00:00</td></tr></table>"
            u"Backup set is up-to-date");
  // An abort is counted in its own row and not among the errors, so two failed items give one of
  // each.
  const ItemList failed = Items({{u"\\a", kKindFile, err::kSharingViolation}, {u"\\b", kKindFile, err::kAborted}});
  const std::u16string with_errors = BackupSummary(failed, 0, true);
  EXPECT_NE(with_errors.find(u"<tr><td>Errors:</td><td>1</td></tr><tr><td>Aborted:</td><td>1</td></tr>"),
            std::u16string::npos);
  // The last argument is true as in the first summary, but with errors the hint is withheld.
  EXPECT_EQ(with_errors.find(u"hard reset"), std::u16string::npos);
}

}  // namespace
}  // namespace talvo::testing
