// The FTP Backup Sets view's command rules: the menu a row enables, the warnings and
// questions before a command and what it then runs, and the rows after it.

#include <gtest/gtest.h>

#include "base/text.h"
#include "ftp/mirror_view_rules.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/test_device.h"

namespace talvo {
namespace {

using testing::ScriptedPrompter;

// Checks command rules that work on plain row tables, with a scripted prompter in place of a user,
// so no server or file transfer is involved. Row builds the input, and menu state is read straight
// from a table and a selected index. A command takes two steps: PrepareMirrorCommand asks or
// refuses and fills a plan, then FinishMirrorCommand applies a result code to the rows through
// that plan. The tests play the transfer between the two by passing in the result they want. Rows
// are addressed by index, so the order of each table matters to the expectations below it.
constexpr std::u16string_view kProject = u"\\My Documents\\TalvoBackup\\P\\";

// Builds a row whose paths agree with its presence and results. The remote path always lies under
// P, even when another project is passed, so such a row differs only in its project folder and
// local path.
MirrorSetRow Row(std::u16string name, uint32_t presence, ErrorCode local_result = 0, ErrorCode remote_result = 0,
                 std::u16string_view project = kProject) {
  MirrorSetRow row;
  row.project_folder = std::u16string(project);
  // Filled for remote-only rows too, because a download needs to know where the set will go on the
  // device.
  row.local_set = row.project_folder + name + u"\\";
  // The same time for each row, whatever date its name carries.
  row.time = testing::CalendarTime(2026, 3, 7, 9, 5);
  // A row without the remote side keeps an empty remote path. A non-zero remote result puts "~"
  // before the folder name, so Cut becomes /My Documents/TalvoBackup/P/~Cut 26-03-04 09-05.
  if (presence & kMirrorRemote) {
    row.remote_set = u"/My Documents/TalvoBackup/P/" + std::u16string(remote_result != 0 ? u"~" : u"") + name;
  }
  // The name is moved last, since both paths above are built from it.
  row.name = std::move(name);
  row.presence = presence;
  row.local_result = local_result;
  row.remote_result = remote_result;
  return row;
}

TEST(MirrorViewRulesTest, TheMenuFollowsWhereTheSelectedSetIs) {
  const std::vector<MirrorSetRow> rows = {
      Row(u"X 26-03-07 09-05", kMirrorLocal),
      Row(u"X 26-03-06 09-05", kMirrorRemote),
      Row(u"X 26-03-05 09-05", kMirrorLocal | kMirrorRemote),
      Row(u"X 26-03-04 09-05", kMirrorRemote, 0, 0, u"\\My Documents\\TalvoBackup\\Other\\"),
  };
  EXPECT_FALSE(MirrorMenuFor(rows, std::nullopt).upload);
  const MirrorMenuState local = MirrorMenuFor(rows, 0);
  EXPECT_TRUE(local.upload && local.delete_from_card);
  EXPECT_FALSE(local.download || local.delete_from_ftp);
  // Only remote sets of the same project: an update renames the folder within it.
  ASSERT_TRUE(local.update);
  // Rows 1 and 2 qualify, row 2 although it is on the card as well; row 3 drops out because its
  // project folder is Other.
  ASSERT_EQ(local.update_items.size(), 2u);
  EXPECT_EQ(local.update_items[0].row, 1u);
  // The label comes from the row's time, not its name: row 1 is called 26-03-06, yet the label
  // reads 7.3.26.
  EXPECT_EQ(local.update_items[0].label, u"Update 7.3.26 9:05");
  EXPECT_EQ(local.update_items[0].command, 30001);
  EXPECT_EQ(local.update_items[1].command, 30002);
  const MirrorMenuState remote = MirrorMenuFor(rows, 1);
  EXPECT_TRUE(remote.download && remote.delete_from_ftp);
  EXPECT_FALSE(remote.upload || remote.delete_from_card || remote.update);
  EXPECT_FALSE(MirrorMenuFor(rows, 2).update);  // on the server already
}

TEST(MirrorViewRulesTest, TheRulesWarnAskAndPlan) {
  // The cases below pick these rows by index, so a new row belongs at the end.
  const std::vector<MirrorSetRow> rows = {
      Row(u"Local 26-03-07 09-05", kMirrorLocal),
      Row(u"Remote 26-03-06 09-05", kMirrorRemote),
      Row(u"Both 26-03-05 09-05", kMirrorLocal | kMirrorRemote),
      Row(u"Cut 26-03-04 09-05", kMirrorLocal | kMirrorRemote, 0, err::kFtpInvalidSet),
      Row(u"Broken 26-03-03 09-05", kMirrorLocal, err::kAborted),
      Row(u"CutRemote 26-03-02 09-05", kMirrorRemote, 0, err::kFtpInvalidSet),
  };
  // One command against the table above. The last three fields describe the planned transfer and
  // count only for cases that run one; refused cases leave them at their defaults.
  struct Case {
    const char* what;
    std::optional<size_t> row;
    MirrorCommand command;
    // The target row, given only for kUpdateInto.
    std::optional<size_t> other;
    std::deque<int> answers;
    bool runs;
    std::u16string message;  // the first message shown
    bool update = false;
    bool download = false;
    std::u16string remote_set = u"";
  } cases[] = {
      {"nothing selected", std::nullopt, MirrorCommand::kUpload, {}, {}, false, u"No set selected"},
      {"upload of a remote set", 1, MirrorCommand::kUpload, {}, {}, false, u"Either local or remote set missing"},
      {"download of a local set", 0, MirrorCommand::kDownload, {}, {}, false, u"Either local or remote set missing"},
      {"card deletion of a remote set", 1, MirrorCommand::kDeleteFromCard, {}, {}, false,
       u"Either local or remote set missing"},
      {"a first upload is a full copy", 0, MirrorCommand::kUpload, {}, {}, true, u"", false, false,
       u"/My Documents/TalvoBackup/P/Local 26-03-07 09-05"},
      {"upload on both sides is an update", 2, MirrorCommand::kUpload, {}, {}, true, u"", true, false,
       u"/My Documents/TalvoBackup/P/Both 26-03-05 09-05"},
      {"download on both sides is an update", 2, MirrorCommand::kDownload, {}, {}, true, u"", true, true,
       u"/My Documents/TalvoBackup/P/Both 26-03-05 09-05"},
      {"a download of a remote set only", 1, MirrorCommand::kDownload, {}, {}, true, u"", false, true,
       u"/My Documents/TalvoBackup/P/Remote 26-03-06 09-05"},
      {"no update of a cut-off upload", 3, MirrorCommand::kUpload, {}, {}, false, u"Cannot sync an invalid backupset"},
      {"nor a download into it", 3, MirrorCommand::kDownload, {}, {}, false, u"Cannot sync an invalid backupset"},
      {"an invalid local set, declined", 4, MirrorCommand::kUpload, {}, {kIdNo}, false,
       u"Local backupset is invalid.\nContinue anyway?"},
      {"an invalid local set, accepted", 4, MirrorCommand::kUpload, {}, {kIdYes}, true,
       u"Local backupset is invalid.\nContinue anyway?", false, false,
       u"/My Documents/TalvoBackup/P/Broken 26-03-03 09-05"},
      {"a cut-off remote set fetched on request", 5, MirrorCommand::kDownload, {}, {kIdYes}, true,
       u"FTP backupset is invalid.\nContinue anyway?", false, true,
       u"/My Documents/TalvoBackup/P/~CutRemote 26-03-02 09-05"},
      {"update into another remote set", 0, MirrorCommand::kUpdateInto, 1, {}, true, u"", true, false,
       u"/My Documents/TalvoBackup/P/Remote 26-03-06 09-05"},
      {"update into a cut-off one", 0, MirrorCommand::kUpdateInto, 5, {}, false, u"Cannot sync an invalid backupset"},
      {"update into a local set", 0, MirrorCommand::kUpdateInto, 4, {}, false, u"Either local or remote set missing"},
      {"FTP deletion declined", 2, MirrorCommand::kDeleteFromFtp, {}, {kIdNo}, false, u"Delete Backup Set from FTP?"},
      {"card deletion accepted", 2, MirrorCommand::kDeleteFromCard, {}, {kIdYes}, true,
       u"Delete Backup Set from card?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh prompter for each case, so neither messages nor unused answers carry over into the
    // next.
    ScriptedPrompter prompter;
    prompter.message_answers = c.answers;
    MirrorCommandPlan plan;
    EXPECT_EQ(PrepareMirrorCommand(rows, c.row, c.command, c.other, &prompter, &plan), c.runs);
    // An empty expected message means the command must run without showing anything.
    if (c.message.empty()) {
      EXPECT_TRUE(prompter.messages.empty());
    } else {
      ASSERT_FALSE(prompter.messages.empty());
      EXPECT_EQ(prompter.messages[0].text, c.message);
    }
    // A refused command has no plan to compare, and a card deletion involves no transfer. An
    // accepted FTP deletion added to the table would still reach the checks below.
    if (!c.runs || c.command == MirrorCommand::kDeleteFromCard) continue;
    EXPECT_EQ(plan.transfer.update, c.update);
    EXPECT_EQ(plan.transfer.download, c.download);
    // Row 0 has no remote path of its own, so a first upload must arrive at one that mirrors its
    // local path, with forward slashes and no trailing one.
    EXPECT_EQ(plan.transfer.remote_set, c.remote_set);
    // The local side is always the selected row's, also for kUpdateInto, where only the remote
    // side comes from the other row.
    EXPECT_EQ(plan.transfer.local_set, rows[*c.row].local_set);
    EXPECT_EQ(plan.transfer.log_folder, kProject);
  }
  // Nobody to ask: a question ends the command.
  MirrorCommandPlan plan;
  EXPECT_FALSE(PrepareMirrorCommand(rows, 2, MirrorCommand::kDeleteFromFtp, std::nullopt, nullptr, &plan));
}

TEST(MirrorViewRulesTest, TheRowsFollowTheOutcome) {
  testing::TestDevice dev;  // error texts
  std::vector<MirrorSetRow> rows = {Row(u"New 26-03-07 09-05", kMirrorLocal), Row(u"Old 26-03-06 09-05", kMirrorRemote)};
  ScriptedPrompter prompter;
  MirrorCommandPlan plan;
  ASSERT_TRUE(PrepareMirrorCommand(rows, 0, MirrorCommand::kUpdateInto, 1, &prompter, &plan));
  // Cancelled: nothing shown, the other set's folder keeps the mark of the cut-off upload.
  FinishMirrorCommand(&rows, plan, err::kAborted, true, &prompter);
  EXPECT_TRUE(prompter.messages.empty());
  ASSERT_EQ(rows.size(), 2u);
  // The result lands on the target row 1, whose remote folder was being changed, not on the
  // selected row 0.
  EXPECT_EQ(rows[1].remote_result, err::kAborted);
  EXPECT_EQ(rows[1].remote_set, u"/My Documents/TalvoBackup/P/~Old 26-03-06 09-05");
  // Done: the remote copy is this set's now, and the old row, on no side, goes.
  rows[1].remote_result = 0;
  // The result is cleared first because updating into a set marked invalid is refused, as the
  // table test shows. The path keeps its "~", and the plan must use it as it stands.
  ASSERT_TRUE(PrepareMirrorCommand(rows, 0, MirrorCommand::kUpdateInto, 1, &prompter, &plan));
  EXPECT_EQ(plan.transfer.remote_set, u"/My Documents/TalvoBackup/P/~Old 26-03-06 09-05");
  FinishMirrorCommand(&rows, plan, 0, true, &prompter);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].presence, kMirrorLocal | kMirrorRemote);
  // The folder has taken the selected set's name and lost the mark: ~Old 26-03-06 09-05 became New
  // 26-03-07 09-05.
  EXPECT_EQ(rows[0].remote_set, u"/My Documents/TalvoBackup/P/New 26-03-07 09-05");

  // A failed download of a set on the server only: the set is on the device now, with
  // the failure as its result, and the failure is shown.
  rows = {Row(u"Remote 26-03-06 09-05", kMirrorRemote)};
  ASSERT_TRUE(PrepareMirrorCommand(rows, 0, MirrorCommand::kDownload, std::nullopt, &prompter, &plan));
  FinishMirrorCommand(&rows, plan, err::kDiskFull, true, &prompter);
  EXPECT_EQ(rows[0].presence, kMirrorLocal | kMirrorRemote);
  EXPECT_EQ(rows[0].local_result, err::kDiskFull);
  // The prompter is still the one from the updates above, so a count of one also proves that the
  // successful update showed nothing.
  ASSERT_EQ(prompter.messages.size(), 1u);
  // rfind from position 0 yields 0 only if the text starts with the prefix; the error text after
  // it is left open.
  EXPECT_EQ(prompter.messages[0].text.rfind(u"Ftp Transfer Failed:\n", 0), 0u);

  // Deleted from the server: the row goes with its last side.
  prompter.messages.clear();
  // The plan is made from a temporary table and applied to an equal one built afterwards, so it
  // must not point into the rows it came from. No answer is queued, so this relies on the
  // prompter's default letting the deletion through.
  ASSERT_TRUE(PrepareMirrorCommand({Row(u"R 26-03-06 09-05", kMirrorRemote)}, 0, MirrorCommand::kDeleteFromFtp,
                                   std::nullopt, &prompter, &plan));
  rows = {Row(u"R 26-03-06 09-05", kMirrorRemote)};
  FinishMirrorCommand(&rows, plan, err::kAccessDenied, true, &prompter);
  ASSERT_EQ(rows.size(), 1u);
  // The last message is checked, since preparing the deletion may have left its question in the
  // list.
  EXPECT_EQ(prompter.messages.back().text.rfind(u"Delete failed:\n", 0), 0u);
  // The same plan is finished again, now with success; the failure before it had to leave the row
  // in place for this.
  FinishMirrorCommand(&rows, plan, 0, true, &prompter);
  EXPECT_TRUE(rows.empty());
}

}  // namespace
}  // namespace talvo
