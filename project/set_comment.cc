/*
 * Encodes, decodes and updates the comment file of a backup set. Reading loads the bytes up to a
 * limit and hands them to DecodeSetComment, which accepts damaged input and falls back to defaults
 * piece by piece. SaveSetComment replaces the whole file, so WriteSetComment first reads the old
 * comment and then changes only the fields that a backup records. The encoder and the decoder must
 * agree on the order of the lines and on the two terminators.
 */
#include "project/set_comment.h"

#include <memory>

#include "base/format.h"
#include "core/device_paths.h"
#include "platform/device.h"

namespace talvo {
namespace {

// The file is a few hundred bytes; more than this is not read.
constexpr uint32_t kReadLimit = 65536;

// Looks at the first character only, so "12" reads as 1 and a text that does not start with a
// digit reads as 0.
uint32_t DigitOf(std::u16string_view part) {
  if (part.empty() || part[0] < u'0' || part[0] > u'9') return 0;
  return static_cast<uint32_t>(part[0] - u'0');
}

// The text after the first line feed, or "".
std::u16string_view AfterFirstLine(std::u16string_view part) {
  const size_t lf = part.find(u'\n');
  return lf == std::u16string_view::npos ? std::u16string_view() : part.substr(lf + 1);
}

// Splits off the text up to the next line feed (all of it when there is none).
std::u16string_view TakeLine(std::u16string_view* rest) {
  const size_t lf = rest->find(u'\n');
  std::u16string_view line = rest->substr(0, lf);
  *rest = lf == std::u16string_view::npos ? std::u16string_view() : rest->substr(lf + 1);
  return line;
}

// Stops at the first character that is not a digit, so "12a" gives 12 and an empty text 0. Values
// beyond 32 bits are held at 0xFFFFFFFF; checking after each digit keeps the 64-bit value from
// overflowing too.
uint32_t NumberOf(std::u16string_view text) {
  uint64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    value = value * 10 + static_cast<uint64_t>(c - u'0');
    if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return static_cast<uint32_t>(value);
}

// "a.b.c" into three numbers; missing ones stay as they are.
void SplitVersion(std::u16string_view line, uint32_t* a, uint32_t* b, uint32_t* c) {
  // An empty part between dots is stored as 0, while a part missing at the end leaves its field
  // alone: "5..7" gives 5, 0, 7, and "5.2" does not touch the third. Anything after a third dot is
  // ignored.
  uint32_t* fields[3] = {a, b, c};
  for (uint32_t* field : fields) {
    if (line.empty()) return;
    const size_t dot = line.find(u'.');
    *field = NumberOf(line.substr(0, dot));
    line = dot == std::u16string_view::npos ? std::u16string_view() : line.substr(dot + 1);
  }
}

}  // namespace

std::vector<uint8_t> EncodeSetComment(const SetComment& c) {
  std::u16string text = Format(u"%d\n%s", c.icon, c.note);
  // The terminator, not a line feed, ends the note, so a note of several lines survives the round
  // trip.
  text.push_back(u'\0');
  text += Format(u"%d\n%u.%u.%u\n%u.%u.%u\n%s", c.whole_default_selection, c.os_major, c.os_minor, c.os_build,
                 c.extra[0], c.extra[1], c.extra[2], c.oem_info);
  text.push_back(u'\0');
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t ch : text) {
    // Low byte first, whatever the byte order of the machine: "A" becomes 41 00.
    bytes.push_back(static_cast<uint8_t>(ch));
    bytes.push_back(static_cast<uint8_t>(ch >> 8));
  }
  return bytes;
}

SetComment DecodeSetComment(const uint8_t* data, size_t size) {
  std::u16string text;
  text.reserve(size / 2);
  // The bound i + 1 < size drops an odd last byte instead of reading past the data.
  for (size_t i = 0; i + 1 < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  const std::u16string_view all(text);
  const size_t end1 = all.find(u'\0');
  const std::u16string_view first = all.substr(0, end1);
  std::u16string_view second;
  // Without a first terminator everything belongs to the first string, and the fields of the
  // second keep their defaults. A missing second terminator does no harm, as the text then runs to
  // the end.
  if (end1 != std::u16string_view::npos) {
    second = all.substr(end1 + 1);
    second = second.substr(0, second.find(u'\0'));
  }

  SetComment c;
  c.icon = DigitOf(first);
  if (c.icon >= kSetIconCount) c.icon = 0;
  c.note = std::u16string(AfterFirstLine(first));
  c.whole_default_selection = DigitOf(second);
  std::u16string_view rest = AfterFirstLine(second);
  SplitVersion(TakeLine(&rest), &c.os_major, &c.os_minor, &c.os_build);
  SplitVersion(TakeLine(&rest), &c.extra[0], &c.extra[1], &c.extra[2]);
  // The OEM text comes last and takes all that remains, line feeds included.
  c.oem_info = std::u16string(rest);
  return c;
}

ErrorCode ReadSetComment(std::u16string_view set_path, SetComment* comment) {
  *comment = SetComment{};
  platform::Device* device = platform::CurrentDevice();
  if (device == nullptr) return err::kNotReady;
  std::unique_ptr<platform::File> file;
  ErrorCode e = device->files().CreateFile(JoinPath(set_path, kSetCommentFileName), platform::kGenericRead,
                                           platform::kShareRead, platform::CreateDisposition::kOpenExisting, 0,
                                           &file);
  // WriteSetComment takes this one code to mean a set without a comment, so a missing path has to
  // map to it as well.
  if (e == err::kPathNotFound) e = err::kFileNotFound;
  if (e != 0) return e;
  std::vector<uint8_t> bytes(kReadLimit);
  size_t done = 0;
  // A read may return less than was asked for, so reading goes on until it returns nothing or the
  // buffer is full.
  while (done < bytes.size()) {
    uint32_t got = 0;
    e = file->Read(bytes.data() + done, static_cast<uint32_t>(bytes.size() - done), &got);
    if (e != 0) return e;
    if (got == 0) break;
    done += got;
  }
  *comment = DecodeSetComment(bytes.data(), done);
  return 0;
}

ErrorCode SaveSetComment(std::u16string_view set_path, const SetComment& comment) {
  const std::vector<uint8_t> bytes = EncodeSetComment(comment);
  return WriteWholeFile(JoinPath(set_path, kSetCommentFileName), bytes.data(), bytes.size());
}

ErrorCode WriteSetComment(std::u16string_view set_path, bool whole_default_selection) {
  platform::Device* device = platform::CurrentDevice();
  if (device == nullptr) return err::kNotReady;
  SetComment comment;
  // A set without a comment starts with icon 0 and no note; one that cannot be read now
  // is left alone rather than lose the user's note.
  const ErrorCode read = ReadSetComment(set_path, &comment);
  if (read != 0 && read != err::kFileNotFound) return read;
  comment.whole_default_selection = whole_default_selection ? 1 : 0;
  const platform::OsVersion version = device->os_version();
  comment.os_major = version.major;
  comment.os_minor = version.minor;
  comment.os_build = version.build;
  comment.oem_info = device->oem_info();
  return SaveSetComment(set_path, comment);
}

// The build number does not show for 5.1 and 5.2; 6.1.7600 gives "v6.1.7600".
std::u16string SystemVersionText(uint32_t major, uint32_t minor, uint32_t build) {
  if (major == 0 && minor == 0 && build == 0) return u"";
  if (major == 5 && minor == 1) return u"WM 5";
  if (major == 5 && minor == 2) return u"WM 6";
  return Format(u"v%d.%d.%d", major, minor, build);
}

}  // namespace talvo
