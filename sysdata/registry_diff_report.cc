/*
 * Renders a finished comparison as HTML or plain text through one shared routine, Write, with a
 * Form choosing the markup and line breaks. Write goes through the roots in report order and hands
 * each difference to WriteEntry, which appends to the same output string. The exported file is the
 * plain text turned into bytes, so both show the same content. Nothing here changes the comparison
 * it is given.
 */
#include "sysdata/registry_diff_report.h"

#include <array>

#include "core/device_paths.h"
#include "core/error_text.h"

namespace talvo {
namespace {

// The order in which the report shows the roots.
constexpr std::array<platform::RegRoot, 4> kReportOrder = {platform::RegRoot::kClassesRoot,
                                                           platform::RegRoot::kCurrentUser, platform::RegRoot::kUsers,
                                                           platform::RegRoot::kLocalMachine};

// Counted in UTF-16 units, so a character outside the basic plane takes two of them.
constexpr size_t kTextShown = 30;

// The pieces in which the two forms differ.
struct Form {
  bool html;
  std::u16string_view line;  // a line break
};

// Replaces only the characters that matter between tags, where this code puts its texts; it does
// not escape quotes, so the result does not fit inside an attribute.
std::u16string Escaped(std::u16string_view text, const Form& form) {
  if (!form.html) return std::u16string(text);
  std::u16string out;
  for (const char16_t c : text) {
    switch (c) {
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      case u'>': out += u"&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// "\A\B" becomes "A\B"; the root's empty path stays empty, so its heading in the text form is
// "[]:".
std::u16string_view KeyShown(std::u16string_view path) {
  return !path.empty() && path.front() == u'\\' ? path.substr(1) : path;
}

// The first 30 characters of a text, and "..." when it has more.
std::u16string Cut(std::u16string_view text, const Form& form) {
  // Cutting comes before escaping, so the limit counts the original characters and no entity is
  // split.
  if (text.size() <= kTextShown) return Escaped(text, form);
  size_t cut = kTextShown;
  // When the 30th unit is the first half of a pair, 29 units are kept.
  if (text[cut - 1] >= 0xD800 && text[cut - 1] < 0xDC00) --cut;  // keep a surrogate pair whole
  return Escaped(text.substr(0, cut), form) + u"...";
}

// Key entries begin with a blank line, value entries with a single line break, which groups the
// values under their heading.
void WriteEntry(const DiffEntry& e, const Form& form, std::u16string* out) {
  const std::u16string name = Escaped(e.name, form);
  switch (e.kind) {
    case DiffKind::kKeyDeleted:
      *out += form.html ? u"<br><br>&ndash;&ndash; <font color='#800000'>" + Escaped(KeyShown(e.name), form) + u"</font>"
                        : u"\n\n-- [" + Escaped(KeyShown(e.name), form) + u"]";
      break;
    case DiffKind::kKeyHeading:
      *out += form.html ? u"<br><br><font color='#0000C0'>" + Escaped(KeyShown(e.name), form) + u"</font>:"
                        : u"\n\n[" + Escaped(KeyShown(e.name), form) + u"]:";
      break;
    case DiffKind::kKeyAdded:
      *out += form.html ? u"<br><br>++ <font color='#008000'>" + Escaped(KeyShown(e.name), form) + u"</font>"
                        : u"\n\n++ [" + Escaped(KeyShown(e.name), form) + u"]";
      break;
    case DiffKind::kValueAdded:
      *out += std::u16string(form.line) + u"  ++ " + name;
      break;
    case DiffKind::kValueDeleted:
      *out += std::u16string(form.line) + (form.html ? u"  &ndash;&ndash; " : u"  -- ") + name;
      break;
    case DiffKind::kValueModified:
      *out += std::u16string(form.line) + u"  ~~ " + name;
      // An empty string still prints " -> []"; a value that is not a string prints its name alone.
      if (e.has_text) *out += u" -> [" + Cut(e.text, form) + u"]";
      break;
  }
}

std::u16string Write(const RegistryDiff& diff, const Form& form) {
  std::u16string out;
  if (form.html) {
    out += u"<b>Explanation:</b><br>++ Added<br>&ndash;&ndash; Deleted<br>~~ Modified<br><br>";
  } else {
    // The mark is part of the string itself, so the byte conversion for the file must not add
    // another.
    out.push_back(u'\xFEFF');
  }
  // Tracks the first section shown rather than the first root, so leaving out earlier roots leaves
  // no separator at the top.
  bool first = true;
  for (const platform::RegRoot root : kReportOrder) {
    const RegistryDiffSection& section = diff.Section(root);
    if (diff.omit_missing_roots && section.status == err::kOnDeviceNotInSet) continue;
    if (!first) out += form.html ? u"<br><br>" : u"\n\n";
    first = false;
    out += form.html ? u"<hr><b>" + Escaped(section.name, form) + u"</b>" : u"***** " + section.name + u" *****";
    if (section.status == err::kOnDeviceNotInSet) {
      out += form.html ? u"<br>NotInBackup" : u"\n NotInBackup";
      continue;
    }
    // "Ok" only for a root that was compared to its end and found equal.
    if (section.entries.empty() && section.status == err::kOk) out += form.html ? u"<br>Ok" : u"\nOk";
    // Entries found before an error are still listed; the error text after them tells that the
    // comparison did not reach the end.
    for (const DiffEntry& e : section.entries) WriteEntry(e, form, &out);
    if (section.status != err::kOk) {
      const std::u16string message = Escaped(ErrorText(section.status), form);
      out += form.html ? u"<br><b>" + message + u"</b><br>" : u"\n --> " + message + u"\n";
    }
  }
  return out;
}

}  // namespace

std::u16string RegistryDiffHtml(const RegistryDiff& diff) { return Write(diff, Form{true, u"<br>"}); }

std::u16string RegistryDiffText(const RegistryDiff& diff) { return Write(diff, Form{false, u"\n"}); }

std::string RegistryDiffTextFileBytes(const RegistryDiff& diff) {
  const std::u16string text = RegistryDiffText(diff);
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t c : text) {
    // Splitting by hand gives little-endian output whatever the machine's byte order: U+FEFF
    // becomes FF FE and U+20AC becomes AC 20.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

ErrorCode ExportRegistryDiffText(const RegistryDiff& diff, std::u16string_view device_path) {
  const std::string bytes = RegistryDiffTextFileBytes(diff);
  return WriteWholeFile(device_path, bytes.data(), bytes.size());
}

}  // namespace talvo
