/*
 * Converts between archive numbers and file names and builds archive paths. ArchiveNumber undoes
 * ArchiveName exactly, while IsArchiveFileName is looser: it accepts "1a.zip", for which
 * ArchiveNumber gives 0, so a yes from it does not promise a usable number.
 */
#include "project/set_archives.h"

#include "base/text.h"
#include "core/device_paths.h"
#include "project/backup_item.h"

namespace talvo {
namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

std::u16string ArchiveName(uint32_t number) {
  std::u16string name;
  // Digit i comes from bits 4*i to 4*i+3, so the lowest digit is written first. The count is fixed
  // at eight, which gives the 12 characters ArchiveNumber counts back from the end.
  for (int i = 0; i < 8; ++i) name.push_back(kHexDigits[(number >> (4 * i)) & 0xF]);
  name += u".zip";
  return name;
}

uint32_t ArchiveNumber(std::u16string_view name) {
  if (name.size() < 12) return 0;
  // Counting from the end lets a full path work as well as a bare name; the last four characters
  // are not compared with ".zip".
  const std::u16string_view digits = name.substr(name.size() - 12, 8);
  uint32_t number = 0;
  for (int i = 7; i >= 0; --i) {
    const char16_t c = digits[static_cast<size_t>(i)];
    // Only the upper-case form that ArchiveName writes counts.
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) return 0;
    number = (number << 4) | static_cast<uint32_t>(HexDigit(c));
  }
  return number;
}

bool IsArchiveFileName(std::u16string_view name) {
  size_t i = 0;
  while (i < name.size() && IsBlank(name[i])) ++i;
  if (i < name.size() && (name[i] == u'+' || name[i] == u'-')) ++i;
  // "0x" counts as a prefix only when a digit follows; otherwise the "0" is the number.
  if (i + 2 < name.size() && name[i] == u'0' && (name[i + 1] == u'x' || name[i + 1] == u'X') &&
      HexDigit(name[i + 2]) >= 0) {
    i += 2;
  }
  const size_t digits_start = i;
  // Noting a non-zero digit instead of computing the value means that a long run of digits cannot
  // overflow.
  bool non_zero = false;
  while (i < name.size() && HexDigit(name[i]) >= 0) {
    if (name[i] != u'0') non_zero = true;
    ++i;
  }
  if (i == digits_start || !non_zero) return false;
  return EqualsNoCase(name.substr(i), u".zip");
}

std::u16string ArchivePath(std::u16string_view set_path, uint32_t number, bool own_archive) {
  std::u16string folder(set_path);
  if (!own_archive) folder = JoinPath(folder, kClusterFolderName);
  return JoinPath(folder, ArchiveName(number));
}

std::u16string ArchivePath(const BackupItem& item, std::u16string_view set_path) {
  return ArchivePath(set_path, item.archive_id, item.own_archive != 0);
}

}  // namespace talvo
