// tbackup verify, diff, compare, check and rm, run as the real binary on the sample
// device after a backup: what each finds on a changed device, in damaged sets and between
// two sets, and that a removal leaves a set that passes both checks. The documents are
// read by Python's json module.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/zip_archive.h"
#include "archive/zip_format.h"
#include "base/text.h"
#include "core/card_list.h"
#include "platform/device.h"
#include "platform/registry/registry.h"
#include "sample/sample_device.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_device.h"
#include "tools/tbackup/exit_codes.h"
#include "tools/tbackup/tests/process_runner.h"
#include "tools/tbackup/tests/sample_device_fixture.h"

namespace talvo::cli {
namespace {

namespace fs = std::filesystem;

// The leading backslash belongs to the device path. ArchiveOf drops it before matching archive
// entries, so a path added here has to keep that form.
constexpr std::u16string_view kPlan = u"\\My Documents\\Business Plan 2026.doc";   // a cluster of several
constexpr std::u16string_view kNotes = u"\\My Documents\\Meeting Notes.txt";       // a cluster of several
constexpr std::u16string_view kPanorama = u"\\My Documents\\My Pictures\\Panorama Harbour.jpg";  // own archive
constexpr std::u16string_view kBudget = u"\\My Documents\\Budget 2026.xls";

// Evaluates a Python expression over the document `d` (argv[2]) in the file argv[1]; a
// list is printed one element a line.
constexpr const char* kQuery = R"PY(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
v = eval(sys.argv[2])
print("\n".join(str(x) for x in v) if isinstance(v, (list, tuple)) else v)
)PY";

// Each test starts from a fresh sample device and one complete backup of it, then changes the
// device or the set and runs the tool again as a separate process. State passes between those runs
// only through the device's files and registry, and results come back as exit codes, JSON
// documents and exported reports.
class VerifyCommandsTest : public SampleDeviceTest {
 protected:
  // BackUp needs the device made by the base SetUp. The assertion returns early if that failed, so
  // no backup is tried on a half-built fixture.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(SampleDeviceTest::SetUp());
    set_ = BackUp();
  }

  // The device and progress options go in front of the caller's arguments, so args must begin with
  // the subcommand.
  ProcessResult Tbackup(std::vector<std::string> args) {
    args.insert(args.begin(), {"--device", dev_->root(), "--no-progress"});
    return RunTbackupProcess(args);
  }
  // A new set; its device path.
  std::u16string BackUp() {
    // The offset is kept in the fixture rather than in this function, so a second BackUp in the
    // same test continues from what the first one left there.
    NextMinutesForProcesses(dev_->device(), &offset_);
    const ProcessResult r = Tbackup({"backup", "--json"});
    EXPECT_EQ(r.rc, kExitOk) << r.out << r.err;
    std::u16string path;
    EXPECT_TRUE(Utf8ToUtf16(Query(r.out, "d['set']['path']"), &path));
    return path;
  }
  // Runs the expression in Python and returns what it prints, so results compare as text: a
  // boolean is "True", a number its digits, and an empty list the empty string. Trailing newlines
  // are stripped, so expected lists end without one. The same query.json is overwritten by each
  // call. If Python fails, for instance because doc is not JSON, the test is marked failed but
  // goes on with the output collected.
  std::string Query(const std::string& doc, const std::string& expression) {
    const std::string path = dev_->root() + "/query.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(path, std::ios::binary) << doc;
    std::string out;
    const int rc = testing::RunTool({"python3", "-c", kQuery, path, expression}, &out);
    EXPECT_EQ(rc, 0) << out << "\n" << doc.substr(0, 400);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // "path=label" of every item of the document's `list` whose result is not "ok".
  std::string Findings(const std::string& doc, const std::string& list = "d['items']") {
    // Sorting makes the result independent of the order in which the tool lists items. The list
    // argument is spliced in as Python source, so a caller can point it at another part of the
    // document, such as d['deep']['items'].
    return Query(doc, "sorted(i['path'] + '=' + i['label'] for i in " + list + " if i['result'] != 'ok')");
  }
  // A device path as a Python string.
  static std::string Py(std::u16string_view path) {
    // A raw string keeps the backslashes of the path from being read as escapes. The path must not
    // contain a single quote or end in a backslash, as either would break the literal.
    return "r'" + ToUtf8(path) + "'";
  }
  std::string Host(std::u16string_view device_path) { return dev_->HostPath(device_path); }
  // The host path of the archive that holds `item` in `set`, and where its data and its
  // central record lie.
  std::string ArchiveOf(std::u16string_view set, std::u16string_view item, uint64_t* data = nullptr,
                        uint64_t* central = nullptr) {
    // Opens the .zip files below the set one by one and stops at the first entry whose name ends
    // with the item's path. An archive that does not open is skipped, so callers look up an
    // archive before they damage it.
    for (const auto& entry : fs::recursive_directory_iterator(Host(set))) {
      if (entry.path().extension() != ".zip") continue;
      std::u16string relative;
      EXPECT_TRUE(Utf8ToUtf16(fs::relative(entry.path(), Host(set)).string(), &relative));
      // The host's relative path has forward slashes, while the device path passed to CreateZip is
      // built with backslashes. The set's path already ends in one, so the two are simply joined.
      std::replace(relative.begin(), relative.end(), u'/', u'\\');
      std::unique_ptr<ZipArchive> zip;
      if (CreateZip(std::u16string(set) + relative, false, &zip) != 0) continue;
      for (size_t i = 0; i < zip->entry_count(); ++i) {
        const ZipEntry& e = zip->entry(i);
        const std::u16string_view tail = item.substr(1);
        // Only the end of the name is compared, so an entry may carry a prefix before the item's
        // path. A longer file name with the same ending would match too, so items should be given
        // with enough of their path to be unique.
        if (!std::u16string_view(e.name).ends_with(tail)) continue;
        // In a zip file the local header is followed by the name and then the data. The sum counts
        // the name in UTF-8 bytes and holds for entries without an extra field between the name
        // and the data.
        if (data != nullptr) *data = e.header_offset + kLocalHeaderSize + ToUtf8(e.name).size();
        if (central != nullptr) *central = e.directory_pos;
        return entry.path().string();
      }
    }
    // A fatal assertion cannot be used in a function that returns a value, so this records a
    // failure and returns an empty path, leaving data and central untouched.
    ADD_FAILURE() << "no archive holds " << ToUtf8(item);
    return {};
  }
  // Opening for both reading and writing keeps the existing contents; writing alone would truncate
  // the file. Bytes are replaced in place, so the size stays the same as long as the offset lies
  // inside the file. The assertion leaves only this helper, not the calling test.
  static void Patch(const std::string& host, uint64_t offset, std::string_view bytes) {
    std::fstream f(host, std::ios::binary | std::ios::in | std::ios::out);
    ASSERT_TRUE(f.good()) << host;
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string ReadByte(const std::string& host, uint64_t offset) {
    std::ifstream f(host, std::ios::binary);
    f.seekg(static_cast<std::streamoff>(offset));
    return std::string(1, static_cast<char>(f.get()));
  }
  // The last component of a set's path, without its closing backslash, as the commands take it.
  // For "\A\Set1\" (8 characters) the search starts at index 6, past the closing backslash, and
  // finds the one at 2; the result is the 4 characters from index 3, "Set1".
  std::string Ref(std::u16string_view set) {
    return ToUtf8(set.substr(set.rfind(u'\\', set.size() - 2) + 1, set.size() - 2 - set.rfind(u'\\', set.size() - 2)));
  }

  // Device path of the set made in SetUp. It ends in a backslash, which Ref relies on and which
  // lets file names be appended directly.
  std::u16string set_;
  int64_t offset_ = 0;
};

// Verify compares content and diff compares dates and sizes, so the same four changes give four
// findings in one and three in the other.
TEST_F(VerifyCommandsTest, VerifyAndDiffListExactlyWhatChangedWasAddedAndDeleted) {
  ProcessResult r = Tbackup({"verify", "--json"});
  EXPECT_EQ(r.rc, kExitOk) << r.out << r.err;
  EXPECT_EQ(Query(r.out, "d['verdict']"), "no_difference");
  EXPECT_EQ(Findings(r.out), "");

  // Same size and time, other bytes: only a comparison of content sees the change.
  const FileTime plan_time = ([&] {
    // The time has to be read before the file is rewritten below. The lambda returns a value, so
    // it can use EXPECT but not ASSERT.
    platform::FindData info;
    EXPECT_EQ(dev_->device().files().GetInfo(kPlan, &info), 0u);
    return info.last_write_time;
  })();
  std::string plan = dev_->ReadFile(kPlan);
  // Flipping bits in one byte changes the content and keeps the length.
  plan[100] ^= 0x55;
  dev_->WriteFile(kPlan, plan);
  // Rewriting the file gave it a new date; putting the old one back leaves content as the only
  // difference.
  ASSERT_EQ(dev_->device().files().SetTimes(kPlan, nullptr, nullptr, &plan_time), 0u);
  dev_->WriteFile(kNotes, "longer notes than before, and newer");
  dev_->WriteFile(u"\\My Documents\\New.txt", "new");
  ASSERT_EQ(dev_->device().files().DeleteFile(kBudget), 0u);

  r = Tbackup({"verify", "--json"});
  EXPECT_EQ(r.rc, kExitFailure) << r.out << r.err;
  EXPECT_EQ(Query(r.out, "d['verdict']"), "differences");
  // The label for changed content is itself "!=", so such a line reads path, "=", "!=".
  EXPECT_EQ(Findings(r.out), "\\My Documents\\Budget 2026.xls=NotInDevice\n"
                             "\\My Documents\\Business Plan 2026.doc=!=\n"
                             "\\My Documents\\Meeting Notes.txt=!=\n"
                             "\\My Documents\\New.txt=NotInBackup");
  r = Tbackup({"verify"});
  EXPECT_EQ(r.rc, kExitFailure);
  EXPECT_NE(r.out.find("Verdict: Differences found\n"), std::string::npos) << r.out;

  // By dates and sizes the touched-up plan looks the same; its content does not.
  r = Tbackup({"diff", "--json"});
  EXPECT_EQ(r.rc, kExitFailure) << r.out << r.err;
  EXPECT_EQ(Query(r.out, "sorted(i['path'] + '=' + i['date_state'] for i in d['items'] if i['different'])"),
            "\\My Documents\\Budget 2026.xls=only_in_set\n"
            "\\My Documents\\Meeting Notes.txt=newer_on_device\n"
            "\\My Documents\\New.txt=only_on_device");
  // New.txt, the notes and the deleted budget are counted; the plan is not.
  EXPECT_EQ(Query(r.out, "d['differences']"), "3");
}

TEST_F(VerifyCommandsTest, DifferencesAppliedEitherWayLeaveNoneWhenVerifiedAgain) {
  const std::string notes_before = dev_->ReadFile(kNotes);
  const std::string budget_before = dev_->ReadFile(kBudget);
  dev_->WriteFile(kNotes, "changed on the device");
  dev_->WriteFile(u"\\My Documents\\New.txt", "new");
  ASSERT_EQ(dev_->device().files().DeleteFile(kBudget), 0u);

  // Onto the device: what the set holds comes back; what only the device has stays.
  ProcessResult r = Tbackup({"diff", "--json", "--apply", "to-device"});
  // Differences were found, yet the exit code is success because they were applied; a plain diff
  // exits with failure in that case.
  EXPECT_EQ(r.rc, kExitOk) << r.out << r.err;
  EXPECT_EQ(Query(r.out, "sorted(i['path'] + '=' + i['label'] for i in d['applied']['items'])"),
            ToUtf8(kBudget) + "=OK\n" + ToUtf8(kNotes) + "=OK");
  EXPECT_EQ(dev_->ReadFile(kNotes), notes_before);
  EXPECT_EQ(dev_->ReadFile(kBudget), budget_before);
  r = Tbackup({"verify", "--json"});
  EXPECT_EQ(Findings(r.out), "\\My Documents\\New.txt=NotInBackup");

  // Into the set: the new file is stored, the rest of the set stays as it was.
  dev_->WriteFile(kNotes, "changed again");
  r = Tbackup({"diff", "--json", "--apply", "to-set"});
  EXPECT_EQ(r.rc, kExitOk) << r.out << r.err;
  EXPECT_EQ(Query(r.out, "sorted(i['path'] + '=' + i['label'] for i in d['applied']['items'])"),
            ToUtf8(kNotes) + "=OK\n\\My Documents\\New.txt=OK");
  r = Tbackup({"verify", "--json"});
  EXPECT_EQ(r.rc, kExitOk) << r.out;
  EXPECT_EQ(Findings(r.out), "");
  // Storing into the set rewrites part of it, so the deep check confirms that its archives and
  // checksum still agree.
  r = Tbackup({"check", "--deep", "--json"});
  EXPECT_EQ(r.rc, kExitOk) << r.out;

  // Nothing left to apply.
  r = Tbackup({"diff", "--apply", "to-set"});
  EXPECT_EQ(r.rc, kExitOk) << r.out << r.err;
}

// Each kind of damage is applied alone to a restored copy of the set, then seen by the quick
// check, the deep check and verify.
TEST_F(VerifyCommandsTest, DamagedSetsAreFoundAndNamedNeverCrashing) {
  const std::string pristine = dev_->root() + "/pristine";
  fs::copy(Host(set_), pristine, fs::copy_options::recursive);
  // The set is removed first because fs::copy without an overwrite option reports an error for
  // files that already exist, and because nothing of the previous damage may remain.
  const auto restore_set = [&] {
    fs::remove_all(Host(set_));
    fs::copy(pristine, Host(set_), fs::copy_options::recursive);
  };
  const std::string plan_entry = "\\My Documents\\Business Plan 2026.doc";
  // In findings, "DAMAGED" is a marker of this test, a text ending in "=ERROR" stands for a whole
  // unreadable archive, and anything else must equal the listed items exactly. An empty text means
  // the deep check names no item.
  struct Case {
    const char* what;
    std::function<void()> damage;
    const char* quick;     // the quick check's problem, or "" when it passes
    std::string findings;  // what the deep check lists
  };
  // The lambdas run inside the loop, after restore_set, so ArchiveOf searches an intact set each
  // time.
  const Case cases[] = {
      {"a flipped byte in stored data",
       [&] {
         // One bit changes 40 bytes into the entry's compressed data. The quick check is expected
         // to pass here, since only reading the data reveals it.
         uint64_t data = 0;
         const std::string zip = ArchiveOf(set_, kPlan, &data);
         Patch(zip, data + 40, std::string(1, static_cast<char>(ReadByte(zip, data + 40)[0] ^ 0x10)));
       },
       "", "DAMAGED"},
      {"a cluster cut short",
       [&] {
         const std::string zip = ArchiveOf(set_, kPlan);
         // A zip file's central directory lies at its end, so half a file has lost it and no entry
         // can be listed. The finding therefore names the archive, not the files in it.
         fs::resize_file(zip, fs::file_size(zip) / 2);
       },
       "mismatch", "smll\\10000000.zip=ERROR"},
      {"a missing large-file archive", [&] { fs::remove(ArchiveOf(set_, kPanorama)); }, "mismatch", ""},
      {"a changed CRC in the archive's list",
       [&] {
         // In a central directory record the CRC-32 starts at byte 16, after the 4-byte signature
         // and six 2-byte fields. The stored data stays intact, but it no longer matches the
         // listed CRC. Unlike a flipped data byte, this change is also seen by the quick check.
         uint64_t central = 0;
         const std::string zip = ArchiveOf(set_, kPlan, nullptr, &central);
         Patch(zip, central + 16, std::string(1, static_cast<char>(ReadByte(zip, central + 16)[0] ^ 0x01)));
       },
       "mismatch", plan_entry + "=DataError(CRC)"},
      {"no project.crc", [&] { fs::remove(Host(set_ + u"project.crc")); }, "missing", ""},
      {"a changed project.crc",
       [&] { Patch(Host(set_ + u"project.crc"), 0, std::string(1, static_cast<char>(ReadByte(Host(set_ + u"project.crc"), 0)[0] ^ 0x01))); },
       "mismatch", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restore_set();
    c.damage();
    ProcessResult r = Tbackup({"check", "--json"});
    // An empty quick text starts with the terminating zero, which counts as false, so success is
    // expected exactly where the quick check names no problem.
    EXPECT_EQ(r.rc, *c.quick ? kExitFailure : kExitOk) << r.out << r.err;
    EXPECT_EQ(Query(r.out, "d['quick']['problem'] or ''"), c.quick);
    r = Tbackup({"check", "--deep", "--json"});
    // Failure and "damaged" are expected even in the cases where the deep list is empty, so the
    // verdict does not rest on the deep items alone.
    EXPECT_EQ(r.rc, kExitFailure) << r.out << r.err;
    EXPECT_EQ(Query(r.out, "d['verdict']"), "damaged");
    const std::string found = Findings(r.out, "d['deep']['items']");
    if (c.findings == "DAMAGED") {
      // Damaged deflate data is found either by its CRC or by the inflater.
      const std::string code = Query(r.out, "[i['code'] for i in d['deep']['items']]");
      // Comparing with a single code also proves that exactly one item is listed, since a second
      // would add a line to the text.
      EXPECT_TRUE(code == "23" || code == std::to_string(0x2000012F)) << r.out;
      EXPECT_EQ(Query(r.out, "[i['path'] for i in d['deep']['items']]"), plan_entry);
    } else if (c.findings.ends_with("=ERROR")) {
      EXPECT_EQ(Query(r.out, "[i['path'] + '=' + str(i['archive_unreadable']) for i in d['deep']['items']]"),
                "smll\\10000000.zip=True");
    } else {
      EXPECT_EQ(found, c.findings);
    }
    // Verify reads the damaged set too, and lists what it cannot trust.
    r = Tbackup({"verify", "--json"});
    // Either result is accepted, because some damage does not touch the files' content. Any other
    // exit code fails, and so does output that is not a JSON document.
    EXPECT_TRUE(r.rc == kExitOk || r.rc == kExitFailure) << r.rc << r.err;
    EXPECT_EQ(Query(r.out, "'verdict' in d"), "True");
  }
  // What verify makes of the missing archive: the picture is no longer in the backup.
  restore_set();
  // Restoring first matters, as the last case leaves a changed project.crc behind.
  fs::remove(ArchiveOf(set_, kPanorama));
  const ProcessResult r = Tbackup({"verify", "--json"});
  EXPECT_EQ(Findings(r.out), ToUtf8(kPanorama) + "=NotInBackup");
}

TEST_F(VerifyCommandsTest, CompareListsWhatDiffersByDateSizeAndContent) {
  // Only one set exists so far, so "latest" and its own name refer to the same set.
  ProcessResult r = Tbackup({"compare", "--json", "latest", Ref(set_)});
  EXPECT_EQ(r.rc, kExitOk) << r.out << r.err;
  EXPECT_EQ(Query(r.out, "d['verdict']"), "equal");

  platform::FindData info;
  ASSERT_EQ(dev_->device().files().GetInfo(kPlan, &info), 0u);
  std::string plan = dev_->ReadFile(kPlan);
  plan[10] ^= 0x01;
  dev_->WriteFile(kPlan, plan);  // content (and, written now, its date)
  // Uses the time read before the file was rewritten; info is filled again for the panorama
  // further down, so this call has to come first.
  ASSERT_EQ(dev_->device().files().SetTimes(kPlan, nullptr, nullptr, &info.last_write_time), 0u);  // content only
  dev_->WriteFile(kNotes, "other notes");                                                  // all three
  ASSERT_EQ(dev_->device().files().GetInfo(kPanorama, &info), 0u);
  // File times count in ticks, so an hour is 3600 seconds times the ticks per second.
  const FileTime later = info.last_write_time + 3600 * kFileTimeTicksPerSecond;
  ASSERT_EQ(dev_->device().files().SetTimes(kPanorama, nullptr, nullptr, &later), 0u);  // date only
  ASSERT_EQ(dev_->device().files().DeleteFile(kBudget), 0u);
  dev_->WriteFile(u"\\My Documents\\New.txt", "new");
  // The second set is made after the changes, so it holds the new state and set_ the old one.
  const std::u16string second = BackUp();

  r = Tbackup({"compare", "--json", Ref(set_), Ref(second)});
  EXPECT_EQ(r.rc, kExitFailure) << r.out << r.err;
  EXPECT_EQ(Query(r.out, "d['verdict']"), "differences");
  // Items with the result "ok" are kept when differs_by is not empty, which is how the panorama
  // appears: a date alone is reported but leaves the result "ok". "(1)" marks a file found only in
  // the first set and "(2)" one only in the second; both have nothing to compare, hence the space
  // at the end.
  EXPECT_EQ(Query(r.out, "sorted(i['path'] + '=' + i['label'] + ' ' + ','.join(i['differs_by']) for i in d['items']"
                         " if i['kind'] == 'file' and (i['result'] != 'ok' or i['differs_by']))"),
            "\\My Documents\\Budget 2026.xls=(1) \n"
            "\\My Documents\\Business Plan 2026.doc=!= content\n"
            "\\My Documents\\Meeting Notes.txt=!= date,size,content\n"
            "\\My Documents\\My Pictures\\Panorama Harbour.jpg=OK date\n"
            "\\My Documents\\New.txt=(2) ");
  // A set compared with itself is equal in every item.
  r = Tbackup({"compare", "--json", Ref(second), Ref(second)});
  EXPECT_EQ(r.rc, kExitOk) << r.out;
  EXPECT_EQ(Findings(r.out), "");
}

TEST_F(VerifyCommandsTest, RmTakesItemsOutOfTheirArchivesAndTheSetStillPassesBothChecks) {
  // Both archives are looked up before the removal, because afterwards no entry would lead to
  // them.
  const std::string cluster = ArchiveOf(set_, kPlan);
  const std::string panorama = ArchiveOf(set_, kPanorama);
  // Without --yes and without a terminal the confirmation is not given, so the command fails and
  // the plan is still there for the next call to remove.
  ProcessResult r = Tbackup({"rm", Ref(set_), ToUtf8(kPlan)});
  EXPECT_EQ(r.rc, kExitFailure) << "nobody said Yes: " << r.out << r.err;
  const std::string crc_before = ReadHostFile(Host(set_ + u"project.crc"));

  r = Tbackup({"rm", "--json", "--yes", Ref(set_), ToUtf8(kPlan), ToUtf8(kPanorama)});
  EXPECT_EQ(r.rc, kExitOk) << r.out << r.err;
  EXPECT_EQ(Query(r.out, "sorted(d['removed'])"), ToUtf8(kPlan) + "\n" + ToUtf8(kPanorama));
  EXPECT_EQ(Query(r.out, "d['checksum_renewed']"), "True");
  EXPECT_TRUE(fs::exists(cluster)) << "the cluster keeps its other files";
  EXPECT_FALSE(fs::exists(panorama)) << "the picture was its archive's only entry";
  // The checksum file must change along with the archives, or the checks below would report a
  // mismatch.
  EXPECT_NE(ReadHostFile(Host(set_ + u"project.crc")), crc_before);

  r = Tbackup({"ls", "--json", Ref(set_)});
  EXPECT_EQ(Query(r.out, "[e['path'] for e in d['entries'] if e['path'] in (" + Py(kPlan) + ", " + Py(kPanorama) + ")]"), "");
  r = Tbackup({"check", "--deep", "--json", Ref(set_)});
  EXPECT_EQ(r.rc, kExitOk) << r.out << r.err;
  // The pair is turned into one string because Query would print a tuple one element a line.
  EXPECT_EQ(Query(r.out, "str((d['quick']['passed'], d['deep']['damaged']))"), "(True, 0)");

  // A pattern that matches nothing has its own exit code, distinct from a refused or failed
  // removal.
  r = Tbackup({"rm", "--yes", Ref(set_), "\\Nowhere\\*"});
  EXPECT_EQ(r.rc, kExitNotFound) << r.out << r.err;
}

// Compares the registry with the captures in the set: first unchanged, then after edits under two
// roots, and last with one capture damaged. The edits stay in place throughout, so later
// expectations build on earlier ones.
TEST_F(VerifyCommandsTest, RegdiffListsExactlyTheKeysAndValuesAddedDeletedAndModified) {
  ProcessResult r = Tbackup({"regdiff", "--json"});
  EXPECT_EQ(r.rc, kExitOk) << r.out << r.err;
  EXPECT_EQ(Query(r.out, "[x['root'] + '=' + x['state'] for x in d['roots']]"),
            "HKEY_CLASSES_ROOT=equal\nHKEY_CURRENT_USER=equal\nHKEY_LOCAL_MACHINE=equal\nHKEY_USERS=equal");

  using platform::RegRoot;
  platform::Registry& reg = dev_->device().registry();
  const auto put = [&](RegRoot root, std::u16string_view key, std::u16string_view name, std::u16string_view text) {
    const std::vector<uint8_t> data = platform::RegStringData(text);
    ASSERT_EQ(reg.PutValue(root, key, name, platform::kRegSz, data.data(), static_cast<uint32_t>(data.size())), 0u);
  };
  const platform::RegKey user = platform::RegKey::Root(RegRoot::kCurrentUser);
  // Of this new branch only the topmost key, NewApp, is expected in the report; the keys and
  // values below it are not listed separately. A deleted branch differs: Notes Plus and its subkey
  // Settings each get a line.
  put(RegRoot::kCurrentUser, u"\\Software\\NewApp\\Sub\\Deeper", u"V", u"below a new key");
  put(RegRoot::kCurrentUser, u"\\Software\\NewApp", u"W", u"in a new key");
  ASSERT_EQ(reg.DeleteKey(user, u"\\Software\\Notes Plus"), 0u);  // with its subkey Settings
  const std::u16string forty = u"\\Storage Card\\Pictures\\From the camera 1";
  // The length matters for the HTML report, which shows the first 30 characters followed by "...";
  // the JSON document carries all 40.
  ASSERT_EQ(forty.size(), 40u);
  put(RegRoot::kCurrentUser, u"\\Software\\Talvo Gallery", u"Folder", forty);
  platform::RegKey gallery;
  ASSERT_EQ(reg.OpenKey(user, u"\\Software\\Talvo Gallery", true, &gallery), 0u);
  ASSERT_EQ(reg.DeleteValue(gallery, u"ThumbSize"), 0u);
  put(RegRoot::kLocalMachine, u"\\Software\\Talvo\\Backup", u"Added", u"new");

  const std::string html = dev_->root() + "/report.html";
  r = Tbackup({"regdiff", "--json", "--html", html});
  EXPECT_EQ(r.rc, kExitFailure) << r.out << r.err;
  // Entries for keys have no value or text, so get() supplies an empty string and None, which
  // gives the two spaces before "None".
  EXPECT_EQ(Query(r.out, "[x['root'] + ' ' + e['kind'] + ' ' + e['key'] + ' ' + e.get('value', '') + ' ' +"
                         " str(e.get('text')) for x in d['roots'] for e in x['entries']]"),
            "HKEY_CURRENT_USER key_added \\Software\\NewApp  None\n"
            "HKEY_CURRENT_USER key_deleted \\Software\\Notes Plus  None\n"
            "HKEY_CURRENT_USER key_deleted \\Software\\Notes Plus\\Settings  None\n"
            "HKEY_CURRENT_USER value_modified \\Software\\Talvo Gallery Folder " + ToUtf8(forty) + "\n"
            "HKEY_CURRENT_USER value_deleted \\Software\\Talvo Gallery ThumbSize None\n"
            "HKEY_LOCAL_MACHINE value_added \\Software\\Talvo\\Backup Added new");
  const std::string page = ReadHostFile(html);
  EXPECT_NE(page.find("<br>  ~~ Folder -> [\\Storage Card\\Pictures\\From th...]"), std::string::npos) << page;
  EXPECT_NE(page.find("<hr><b>HKEY_CLASSES_ROOT</b><br>Ok"), std::string::npos) << page;

  // One root, exported as text: UTF-16 with its byte order mark, the other roots left out.
  const std::string text = dev_->root() + "/report.txt";
  r = Tbackup({"regdiff", "--root", "hklm", "--text", text});
  EXPECT_EQ(r.rc, kExitFailure) << r.out << r.err;
  std::string exported = ReadHostFile(text);
  ASSERT_GE(exported.size(), 2u);
  EXPECT_EQ(exported.substr(0, 2), "\xFF\xFE");
  std::string narrow;
  // Takes the low byte of each little-endian UTF-16 unit, starting after the two bytes of the
  // mark. This is enough because the expected text is plain ASCII.
  for (size_t i = 2; i + 1 < exported.size(); i += 2) narrow.push_back(exported[i]);
  EXPECT_EQ(narrow, "***** HKEY_LOCAL_MACHINE *****\n\n[Software\\Talvo\\Backup]:\n  ++ Added");

  r = Tbackup({"regdiff", "--root", "HKEY_NOWHERE"});
  EXPECT_EQ(r.rc, kExitUsage);

  // A damaged capture fails its own root only, with the error, and keeps the others.
  uint64_t data = 0;
  const std::string zip = ArchiveOf(set_, u"\\hkey_current_user.reg", &data);
  // The XOR with a nonzero value is certain to change the byte, which lies 20 bytes into the
  // capture's compressed data.
  Patch(zip, data + 20, std::string(1, static_cast<char>(ReadByte(zip, data + 20)[0] ^ 0x5A)));
  r = Tbackup({"regdiff", "--json"});
  EXPECT_EQ(r.rc, kExitFailure) << r.out << r.err;
  // HKEY_LOCAL_MACHINE is still different because of the value "Added" put there earlier, which
  // shows that the failure of one root does not stop the comparison of the others.
  EXPECT_EQ(Query(r.out, "[x['root'] + '=' + x['state'] for x in d['roots']]"),
            "HKEY_CLASSES_ROOT=equal\nHKEY_CURRENT_USER=failed\nHKEY_LOCAL_MACHINE=different\nHKEY_USERS=equal");
  EXPECT_NE(Query(r.out, "[x['error']['code'] for x in d['roots'] if x['error']]"), "");
}

}  // namespace
}  // namespace talvo::cli
