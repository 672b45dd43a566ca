// The registry differences: the comparing stream against a stored capture of the same
// root (what it lists for each kind of change, and in which order), damaged stored
// captures and writers that break the record pieces, and the report's two forms.
#include <functional>
#include <string>
#include <vector>

#include "archive/memory_stream.h"
#include "base/text.h"
#include "platform/device.h"
#include "core/error_text.h"
#include "sysdata/registry_capture.h"
#include "sysdata/registry_compare_stream.h"
#include "sysdata/registry_diff.h"
#include "sysdata/registry_diff_report.h"
#include "sysdata/tests/registry_test_support.h"

namespace talvo::testing {
namespace {

using platform::kRegDword;

// Drives the registry comparison from both ends: helpers build a live root and store its capture,
// a test changes the root, and a second capture then goes into a comparing stream that reads the
// stored bytes alongside. The differences land in a section, which the tests flatten to short
// strings so that kind, name, text and order are checked together. The stored capture has to be
// taken before the change, and Finish has to follow a complete capture. The report test at the end
// skips this path and fills its sections by hand.
constexpr RegRoot kHkcu = RegRoot::kCurrentUser;

// The layout serves the changes below. \Gone has a subkey without values, so deleting it affects
// two stored key records. \M holds a, m and z, so a new n falls between stored names. \Z comes
// last in capture order, so deleting it leaves stored records with no live record after them.
void MakeRegistry() {
  PutSz(kHkcu, u"", u"r", u"root");
  Put(kHkcu, u"\\A", u"x", kRegDword, DwordData(1));
  PutSz(kHkcu, u"\\A", u"y", u"text");
  MakeKey(kHkcu, u"\\A\\B");
  PutSz(kHkcu, u"\\A\\B", u"b", u"bee");
  PutSz(kHkcu, u"\\Gone", u"g", u"g");
  MakeKey(kHkcu, u"\\Gone\\Sub");
  PutSz(kHkcu, u"\\M", u"a", u"1");
  PutSz(kHkcu, u"\\M", u"m", u"2");
  PutSz(kHkcu, u"\\M", u"z", u"3");
  PutSz(kHkcu, u"\\Z", u"last", u"z");
}

// Compares the live root with `stored` into `section`; the result of the capture or of
// the end of the comparison.
ErrorCode Diff(std::string_view stored, RegistryDiffSection* section) {
  MemoryStream in(stored);
  ByteStreamCaptureReader reader(&in);
  RegistryCompareStream compare(&reader, section);
  ErrorCode error = CaptureRegistryRoot(kHkcu, &compare, nullptr);
  // Stored records left over count as deletions only once the live root has been written
  // completely, so Finish is skipped when the capture fails and that error is the result.
  if (error == err::kOk) error = compare.Finish();
  section->status = error;
  return error;
}

// "kind path-or-name [text]" per entry.
std::vector<std::string> Entries(const RegistryDiffSection& section) {
  std::vector<std::string> out;
  for (const DiffEntry& e : section.entries) {
    // The kind appears as its number: in the lists below 1 is a value added, 2 deleted, 4
    // modified, 16 a key added, 32 deleted, and 64 the heading of a key whose values differ. The
    // root's path is empty, so its heading reads "64 " with a trailing space.
    std::string line = std::to_string(static_cast<uint32_t>(e.kind)) + " " + ToUtf8(e.name);
    if (e.has_text) line += " [" + ToUtf8(e.text) + "]";
    out.push_back(line);
  }
  return out;
}

// A failed ASSERT returns from this helper alone; the calling test records the failure and runs
// on.
void DeleteKey(std::u16string_view path) {
  ASSERT_EQ(platform::CurrentDevice()->registry().DeleteKey(platform::RegKey::Root(kHkcu), path), 0u);
}
void DeleteValue(std::u16string_view path, std::u16string_view name) {
  platform::Registry& reg = platform::CurrentDevice()->registry();
  platform::RegKey key;
  ASSERT_EQ(reg.OpenKey(platform::RegKey::Root(kHkcu), path, true, &key), 0u);
  ASSERT_EQ(reg.DeleteValue(key, name), 0u);
}

TEST_F(SystemDataTest, AnUnchangedRootHasNoDifference) {
  MakeRegistry();
  RegistryDiffSection section;
  ASSERT_EQ(Diff(CaptureOf(kHkcu), &section), 0u);
  EXPECT_EQ(Entries(section), std::vector<std::string>{});
}

TEST(RegistryDiffTest, EachChangeIsListedAsWhatItIs) {
  const struct {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> entries;
  } cases[] = {
      {"value added, string and not",
       [] {
         // A string value brings its text into the entry and a DWORD does not. Both stand under
         // one heading, since a heading belongs to the key and not to the single value.
         PutSz(kHkcu, u"\\A", u"w", u"new text");
         Put(kHkcu, u"\\A", u"z", kRegDword, DwordData(7));
       },
       {"64 \\A", "1 w [new text]", "1 z"}},
      {"value modified: data, then type", [] {
         // The bytes of m stay the same and only the type changes, which is enough for "modified";
         // as the value is now binary, its entry has no text.
         PutSz(kHkcu, u"\\A", u"y", u"other");
         Put(kHkcu, u"\\M", u"m", platform::kRegBinary, SzData(u"2"));
       },
       {"64 \\A", "4 y [other]", "64 \\M", "4 m"}},
      {"values deleted before, between and after the live ones", [] {
         // The live key is left with n alone against the stored a, m and z. Merging by name gives
         // a and m deleted, n added, then z deleted, so one live value has to be weighed against
         // several stored ones.
         DeleteValue(u"\\M", u"a");
         DeleteValue(u"\\M", u"m");
         DeleteValue(u"\\M", u"z");
         PutSz(kHkcu, u"\\M", u"n", u"new");
       },
       {"64 \\M", "2 a", "2 m", "1 n [new]", "2 z"}},
      {"the last value of the last key deleted", [] { DeleteValue(u"\\Z", u"last"); }, {"64 \\Z", "2 last"}},
      {"a new key with subkeys and values: its top key only",
       [] {
         // In capture order "-" sorts before "\", so \New-Sibling arrives between \New and
         // \New\Deeper. The subkeys must still be recognised as part of \New, and the sibling must
         // not be, although its path starts with the same characters.
         PutSz(kHkcu, u"\\New", u"v", u"v");
         PutSz(kHkcu, u"\\New\\Deeper", u"v", u"v");
         MakeKey(kHkcu, u"\\New\\Deeper\\Deepest");
         MakeKey(kHkcu, u"\\New-Sibling");
       },
       {"16 \\New", "16 \\New-Sibling"}},
      {"a deleted key with subkeys: each stored key in stored order", [] { DeleteKey(u"\\Gone"); },
       {"32 \\Gone", "32 \\Gone\\Sub"}},
      {"keys deleted at the end", [] { DeleteKey(u"\\Z"); }, {"32 \\Z"}},
      {"a new key last", [] { MakeKey(kHkcu, u"\\ZZ"); }, {"16 \\ZZ"}},
      {"a value of the root", [] { PutSz(kHkcu, u"", u"r", u"changed"); }, {"64 ", "4 r [changed]"}},
  };
  // A new device for each case keeps one change from showing up in the next case's list.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestDevice dev;
    MakeRegistry();
    const std::string stored = CaptureOf(kHkcu);
    c.change();
    RegistryDiffSection section;
    ASSERT_EQ(Diff(stored, &section), 0u);
    EXPECT_EQ(Entries(section), c.entries);
  }
}

TEST_F(SystemDataTest, ADamagedStoredCaptureEndsTheRootWithItsErrorAndKeepsWhatWasFound) {
  MakeRegistry();
  const std::string stored = CaptureOf(kHkcu);
  PutSz(kHkcu, u"", u"r", u"changed");  // found before the damage
  RegistryDiffSection section;
  // The last value's data is "z" with its terminator, four bytes, so the cut leaves one of them.
  // The fault thus appears at the very end, after the root's changed value has been listed.
  EXPECT_EQ(Diff(stored.substr(0, stored.size() - 3), &section), err::kReadFault);
  EXPECT_EQ(Entries(section).front(), "64 ");
  // A key head is two 32-bit numbers, the path length and the value count. Here the length is
  // 0x7FFFFFFF with nothing behind it.
  EXPECT_EQ(Diff(std::string("\xff\xff\xff\x7f\0\0\0\0", 8), &section), err::kReadFault);

  // A writer that does not hand over the records in their pieces.
  MemoryStream in(stored);
  ByteStreamCaptureReader reader(&in);
  RegistryCompareStream compare(&reader, &section);
  // The root's record starts with an 8-byte key head followed by a 12-byte value head, so a first
  // piece of 12 bytes fits neither. The error sticks: Finish returns it again.
  EXPECT_EQ(compare.Write(stored.data(), 12), err::kTooComplexToCompare);
  EXPECT_EQ(compare.Finish(), err::kTooComplexToCompare);
}

TEST(RegistryDiffReportTest, HtmlAndTextFormsShowEverySectionInTheirOrder) {
  RegistryDiff diff;
  diff.Section(RegRoot::kClassesRoot).status = err::kOk;
  RegistryDiffSection& user = diff.Section(RegRoot::kCurrentUser);
  user.status = err::kOk;
  // The entries cover the formatting edges: a name with markup characters, a text of 40 characters
  // that is cut to 30 plus dots, one of exactly 30 that stays whole, and a modified value without
  // text.
  user.entries = {{DiffKind::kKeyDeleted, u"\\Old", u"", false},
                  {DiffKind::kKeyHeading, u"\\Soft<ware>", u"", false},
                  {DiffKind::kValueAdded, u"new", u"n", true},
                  {DiffKind::kValueDeleted, u"gone", u"", false},
                  {DiffKind::kValueModified, u"long", u"0123456789012345678901234567890123456789", true},
                  {DiffKind::kValueModified, u"thirty", u"012345678901234567890123456789", true},
                  {DiffKind::kValueModified, u"bin", u"", false},
                  {DiffKind::kKeyAdded, u"\\New", u"", false}};
  diff.Section(RegRoot::kLocalMachine).status = err::kReadFault;  // HKEY_USERS stays not in the backup

  // The HTML form drops a path's leading backslash and escapes < and >. A root with status Ok and
  // no entries shows "Ok", while a root with an error shows the error text in its place.
  EXPECT_EQ(ToUtf8(RegistryDiffHtml(diff)),
            "<b>Explanation:</b><br>++ Added<br>&ndash;&ndash; Deleted<br>~~ Modified<br><br>"
            "<hr><b>HKEY_CLASSES_ROOT</b><br>Ok<br><br>"
            "<hr><b>HKEY_CURRENT_USER</b>"
            "<br><br>&ndash;&ndash; <font color='#800000'>Old</font>"
            "<br><br><font color='#0000C0'>Soft&lt;ware&gt;</font>:"
            "<br>  ++ new<br>  &ndash;&ndash; gone"
            "<br>  ~~ long -> [012345678901234567890123456789...]"
            "<br>  ~~ thirty -> [012345678901234567890123456789]<br>  ~~ bin"
            "<br><br>++ <font color='#008000'>New</font><br><br>"
            "<hr><b>HKEY_USERS</b><br>NotInBackup<br><br>"
            "<hr><b>HKEY_LOCAL_MACHINE</b><br><b>" +
                ToUtf8(ErrorText(err::kReadFault)) + "</b><br>");
  // The file form is UTF-16 with the low byte first: the mark FF FE, then the first asterisk as 2A
  // 00. In the string form that mark is one character, which substr(1) takes off below.
  const std::string text = RegistryDiffTextFileBytes(diff);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(0, 4), std::string("\xFF\xFE*\0", 4));
  EXPECT_EQ(ToUtf8(RegistryDiffText(diff).substr(1)),
            "***** HKEY_CLASSES_ROOT *****\nOk\n\n"
            "***** HKEY_CURRENT_USER *****"
            "\n\n-- [Old]\n\n[Soft<ware>]:\n  ++ new\n  -- gone"
            "\n  ~~ long -> [012345678901234567890123456789...]"
            "\n  ~~ thirty -> [012345678901234567890123456789]\n  ~~ bin\n\n++ [New]\n\n"
            "***** HKEY_USERS *****\n NotInBackup\n\n"
            "***** HKEY_LOCAL_MACHINE *****\n --> " +
                ToUtf8(ErrorText(err::kReadFault)) + "\n");
  EXPECT_NE(text.substr(text.size() - 2), std::string(2, '\0')) << "no terminating zero";

  // A single root compared: the roots not in the backup are left out.
  diff.omit_missing_roots = true;
  EXPECT_EQ(ToUtf8(RegistryDiffText(diff)).find("HKEY_USERS"), std::string::npos);
}

}  // namespace
}  // namespace talvo::testing
