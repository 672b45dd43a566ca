/*
 * Tests which paths and names are left out of a backup: the rows BuildExclusions puts in, how
 * device settings move them, and how IsExcluded compares. A prefix row covers a folder and what
 * lies below it, an exact row one full path, a name pattern a bare file name and a path pattern a
 * full path with wildcards. The first test compares the lists whole, so adding, removing or
 * reordering a built-in row means changing it too.
 */
#include "project/exclusions.h"

#include <gtest/gtest.h>

#include "project/tests/items_fixture.h"

namespace talvo {
namespace {

using Strings = std::vector<std::u16string>;

class ExclusionsTest : public testing::ItemsTest {};

TEST_F(ExclusionsTest, BuiltInRowsOnAFreshDeviceInTheirOrder) {
  // The card must exist before the list is built, or it would get no row. No registry value is set
  // in this test, so the folders below are the defaults.
  AddCard(u"Storage Card");
  ExclusionList list;
  // The first switch adds the two message folder rows and the second adds the row for the card.
  // The shorter build at the end of this test leaves both out.
  ASSERT_EQ(BuildExclusions(&list, true, true), 0u);
  EXPECT_EQ(list.entries(ExclusionKind::kPrefix),
            (Strings{u"\\Windows\\Profiles\\guest\\Temporary Internet Files\\",
                     u"\\Windows\\Profiles\\guest\\History\\",
                     u"\\Windows\\Profiles\\guest\\Cookies\\",
                     u"\\Storage Card\\",
                     u"\\Application Data\\Volatile\\",
                     u"\\Temp\\",
                     u"\\Windows\\System\\DumpFiles\\",
                     u"\\Windows\\ExtraDumpFiles\\",
                     u"\\~Recycled\\",
                     u"\\Program Files\\Opera Mobile 10\\profile\\Cache\\",
                     u"\\Program Files\\Opera Mobile 10\\tmp\\",
                     u"\\Program Files\\Talvo Gallery\\ImgCache\\",
                     u"\\Application Data\\GoogleMaps\\Cache\\",
                     u"\\Application Data\\HTC\\HTC Album\\Cache\\",
                     u"\\Application Data\\HTC\\ProgLauncher\\",
                     u"\\Windows\\Opera9\\profile\\Cache\\",
                     u"\\Windows\\Temp\\",
                     u"\\Windows\\cache\\",
                     u"\\Windows\\Temporary Internet Files\\",
                     u"\\Windows\\lic\\",
                     u"\\Windows\\FilesToBeDeleted\\",
                     u"\\Windows\\System\\FilesToBeDeleted\\",
                     u"\\Windows\\System\\SQM\\Sessions\\",
                     u"\\Storage Card\\TalvoBackup\\",
                     u"\\My Documents\\TalvoBackup\\"}));
  Strings exact = {u"\\TalvoBackup.log",
                   u"\\Documents and Settings\\system.hv",
                   u"\\pim.vol",
                   u"\\cemail.vol",
                   u"\\Windows\\Messaging\\Attachments\\",
                   u"\\Windows\\Messaging\\",
                   u"\\Documents and Settings\\default.vol",
                   u"\\mxip_initdb.vol",
                   u"\\mxip_lang.vol",
                   u"\\mxip_notify.vol",
                   u"\\mxip_system.vol",
                   u"\\mxip_swmgmt.vol",
                   u"\\ati_dbg.txt"};
  // Seven transports with a data file and a map file each add 14 rows, in pairs. With the 13 rows
  // before them and the four after, the exact list has 31.
  for (const char16_t* transport :
       {u"Microsoft WDP SMS Protocol", u"Microsoft WCMP SMS Protocol",
        u"Microsoft Broadcast Message SMS Protocol (Receive Only)", u"Microsoft Text SMS Protocol",
        u"Microsoft Notification SMS Protocol (Receive Only)", u"Microsoft Status Message SMS Protocol (Receive Only)",
        u"Microsoft Raw SMS Protocol (Receive Only)"}) {
    exact.push_back(std::u16string(u"\\Windows\\MsgQueueDataFile") + transport);
    exact.push_back(std::u16string(u"\\Windows\\MsgQueueMapFile") + transport);
  }
  exact.insert(exact.end(), {u"\\Windows\\ActiveSync\\GCounterFile.mmf", u"\\Windows\\AddFullPath",
                             u"\\SUPL_log.txt", u"\\Storage Card\\PocketFS.sys"});
  EXPECT_EQ(list.entries(ExclusionKind::kExact), exact);
  EXPECT_EQ(list.entries(ExclusionKind::kNamePattern),
            (Strings{u"user.hv", u"BatteryLog0.txt", u"BatteryLog1.txt", u"ATDbg0.txt", u"ATDbg1.txt",
                     u"PocketFS.sys"}));
  // The hyphens stand in separate literals because two question marks followed by a hyphen form a
  // trigraph, which a compiler that honours trigraphs replaces with a tilde. Joining the pieces
  // could change the pattern.
  EXPECT_EQ(list.entries(ExclusionKind::kPathPattern),
            (Strings{u"\\Windows\\ActiveSync\\CtrlLog*.txt",
                     u"\\Windows\\CoreCon1.1\\{????????" u"-????" u"-????" u"-????" u"-????????????}\\*",
                     u"\\Windows\\Activesync\\{????????" u"-????" u"-????" u"-????" u"-????????????}.txt",
                     u"\\Windows\\compimeh.*", u"\\Windows\\lic\\lsoma*.db"}));

  // For a backup: no message folders, no cards.
  ExclusionList backup;
  ASSERT_EQ(BuildExclusions(&backup, false, false), 0u);
  // The two rows missing are the message folders, which leaves 29 of 31.
  EXPECT_EQ(backup.entries(ExclusionKind::kExact).size(), exact.size() - 2);
  // One less than the 25 above, as only the row for the whole card is gone.
  EXPECT_EQ(backup.entries(ExclusionKind::kPrefix).size(), 24u);
  EXPECT_FALSE(backup.IsExcluded(u"\\Windows\\Messaging\\"));
  EXPECT_FALSE(backup.IsExcluded(u"\\Storage Card\\x.txt"));
  // Files on the card are now backed up, but the backup folder there has a row of its own, so
  // earlier backups stay out.
  EXPECT_TRUE(backup.IsExcluded(u"\\Storage Card\\TalvoBackup\\Default\\project.crc"));
}

TEST_F(ExclusionsTest, RegistryAndShellFoldersMoveTheirRows) {
  using platform::RegRoot;
  // The value has no backslash at either end, yet the row must come out as "\Temp2\": a folder row
  // needs both to match full paths and to stop at the folder's name.
  SetRegistryString(RegRoot::kLocalMachine, u"System\\FileSys", u"TempPath", u"Temp2");
  SetRegistryString(RegRoot::kLocalMachine, u"init\\BootVars", u"SystemHive", u"Hives\\system.hv");
  SetRegistryString(RegRoot::kLocalMachine, u"System\\ErrorReporting\\DumpSettings", u"DumpDirectory", u"\\Dumps");
  SetRegistryString(RegRoot::kLocalMachine, u"System\\ErrorReporting\\DumpSettings", u"ExtraFilesDirectory", u"");
  SetRegistryString(RegRoot::kCurrentUser, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                    u"Cache", u"\\Web Cache");
  SetRegistryString(RegRoot::kLocalMachine, u"System\\Inbox\\Settings", u"AttachPath", u"\\Mail\\Files");
  platform::DeviceConfig config = dev_->device().config();
  // This setting moves the Windows folder, so the rows built on it must follow to \WinCE and the
  // old location must no longer match.
  config.SetString("folders", "special_36", "\\WinCE");
  ASSERT_EQ(dev_->device().UpdateConfig(config), 0u);

  ExclusionList list;
  // The rows are worked out in this call, so the settings above have to be in place before it.
  ASSERT_EQ(BuildExclusions(&list, true, false), 0u);
  const Strings& prefixes = list.entries(ExclusionKind::kPrefix);
  EXPECT_EQ(prefixes[0], u"\\Web Cache\\");
  // TempPath takes the place of the default "\Application Data\Volatile\". That row was at index 4
  // in the first test and is at 3 here, because there is no card row before it.
  EXPECT_EQ(prefixes[3], u"\\Temp2\\");
  EXPECT_EQ(prefixes[5], u"\\Dumps\\");
  // This default is a fixed path, so it keeps \Windows although the Windows folder has moved.
  EXPECT_EQ(prefixes[6], u"\\Windows\\ExtraDumpFiles\\");  // an empty value takes the default
  EXPECT_TRUE(list.IsExcluded(u"\\Temp2\\"));
  EXPECT_TRUE(list.IsExcluded(u"\\temp2\\deep\\x.dat"));
  // The row ends in a backslash, so a folder whose name merely begins with the same letters does
  // not match.
  EXPECT_FALSE(list.IsExcluded(u"\\Temp2x\\x.dat"));
  EXPECT_TRUE(list.IsExcluded(u"\\Hives\\system.hv"));
  EXPECT_TRUE(list.IsExcluded(u"\\Mail\\Files\\"));
  EXPECT_TRUE(list.IsExcluded(u"\\WinCE\\Temp\\a.tmp"));
  EXPECT_TRUE(list.IsExcluded(u"\\WinCE\\ActiveSync\\CtrlLog1.txt"));
  EXPECT_FALSE(list.IsExcluded(u"\\Windows\\Temp\\a.tmp"));
}

TEST_F(ExclusionsTest, HowEachListMatches) {
  ExclusionList list;
  ASSERT_EQ(BuildExclusions(&list, false, false), 0u);
  // Full paths and bare names are separate questions: "user.hv" matches only as a name and
  // "\pim.vol" only as a path. A caller has to ask with both to cover a file. Case is ignored in
  // either form, and folders are passed with their trailing backslash. The CoreCon folder itself
  // matches a pattern that ends in a star, because the star may stand for nothing.
  const struct {
    const char16_t* s;
    bool excluded;
  } cases[] = {
      {u"\\Windows\\Temp\\a.tmp", true},
      {u"\\Temp\\x", true},
      {u"\\TEMP\\", true},
      {u"\\Temporary\\x", false},
      {u"\\Temporary\\", false},
      {u"user.hv", true},             // a name pattern, asked with the name
      {u"USER.HV", true},
      {u"\\Windows\\user.hv", false},  // ... and never matched as a path
      {u"\\pim.vol", true},
      {u"\\PIM.VOL", true},
      {u"\\Backup\\pim.vol", false},
      {u"pim.vol", false},  // exact paths are full paths only
      {u"\\Windows\\ActiveSync\\CtrlLog7.txt", true},
      {u"\\Windows\\Other\\CtrlLog7.txt", false},
      {u"CtrlLog7.txt", false},
      {u"\\Windows\\CoreCon1.1\\{01234567-89AB-CDEF-0123-456789ABCDEF}\\", true},
      {u"\\Windows\\compimeh.dat", true},
      {u"\\My Documents\\TalvoBackup\\", true},
      {u"\\My Documents\\TalvoBackupX\\", false},
      {u"\\TalvoBackup.log", true},
  };
  // The string is added to the message because a failure in a loop would otherwise not tell which
  // row it came from.
  for (const auto& c : cases) EXPECT_EQ(list.IsExcluded(c.s), c.excluded) << ToUtf8(c.s);
}

TEST_F(ExclusionsTest, EntriesAreUniqueAndTheCardSwitchTakesOutOnlyWhatItPutIn) {
  AddCard(u"Storage Card");
  AddCard(u"SD2");
  ExclusionList list;
  ASSERT_EQ(list.AddExclusion(ExclusionKind::kPrefix, u"\\SD2\\"), 0u);
  // A second row that differs only in case is not added, but the call still returns 0 and the
  // first spelling stays.
  ASSERT_EQ(list.AddExclusion(ExclusionKind::kPrefix, u"\\sd2\\"), 0u);
  EXPECT_EQ(list.entries(ExclusionKind::kPrefix), (Strings{u"\\SD2\\"}));
  ASSERT_EQ(list.AddExclusion(ExclusionKind::kExact, u"\\SD2\\"), 0u);  // lists are separate
  EXPECT_EQ(list.entries(ExclusionKind::kExact).size(), 1u);

  // One card already has a row added by hand, so the switch adds only the row for the other.
  ASSERT_EQ(list.SetCardsExcluded(true), 0u);
  EXPECT_EQ(list.entries(ExclusionKind::kPrefix), (Strings{u"\\SD2\\", u"\\Storage Card\\"}));
  EXPECT_TRUE(list.IsExcluded(u"\\Storage Card\\a.txt"));
  // Switching off removes "\Storage Card\" but not "\SD2\", which was there before the switch.
  // Taking out the rows of both cards would lose an exclusion that was added separately.
  ASSERT_EQ(list.SetCardsExcluded(false), 0u);
  EXPECT_EQ(list.entries(ExclusionKind::kPrefix), (Strings{u"\\SD2\\"}));
  EXPECT_FALSE(list.IsExcluded(u"\\Storage Card\\a.txt"));
}

}  // namespace
}  // namespace talvo
