/*
 * Turns a list of archive entries into the manifest text and back, and derives an archive's path
 * from its entry. The writer splits the archive value into a number and a letter, and the reader
 * joins them again. Reading goes line by line, with a check for each of the first three lines and
 * a parser for the rest; the first misfit clears the list and ends the read. The declared length
 * covers the whole text, which is why the writer fills it in last.
 */
#include "ftp/mirror_manifest.h"

#include <cstdio>

#include "base/format.h"
#include "base/text.h"
#include "ftp/mirror_names.h"
#include "project/set_archives.h"

namespace talvo {
namespace {

constexpr std::string_view kMagic = "0001 TALVO ";
constexpr size_t kFirstLineWidth = 24;  // without its line feed
constexpr size_t kEntryFields = 6;

bool ParseU32(std::string_view text, uint32_t* value) {
  // Ten digits hold the largest 32-bit value and cannot overflow the 64-bit sum, so 4294967296 is
  // parsed in full and then refused by the range check.
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > 0xFFFFFFFFull) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// The first line: the magic, the length in digits, blanks up to its width.
bool FirstLineFits(std::string_view line, size_t total) {
  // The magic takes 11 of the 24 characters, leaving 13: for a file of 1234 bytes, four digits and
  // nine blanks.
  if (line.size() != kFirstLineWidth || line.substr(0, kMagic.size()) != kMagic) return false;
  std::string_view rest = line.substr(kMagic.size());
  const size_t digits = rest.find_first_not_of("0123456789");
  uint32_t length = 0;
  if (!ParseU32(rest.substr(0, digits), &length)) return false;
  if (digits != std::string_view::npos && rest.find_first_not_of(' ', digits) != std::string_view::npos) return false;
  return length == total;
}

bool SecondLineFits(std::string_view line) {
  const size_t tab = line.find('\t');
  uint32_t ignored = 0;
  // Both halves must be numbers, which also refuses a second tab. Their values are dropped: the
  // count may exceed the entries that follow, since the writer also counts those it leaves out.
  return tab != std::string_view::npos && ParseU32(line.substr(0, tab), &ignored) &&
         ParseU32(line.substr(tab + 1), &ignored);
}

bool ParseEntry(std::string_view line, ManifestEntry* entry) {
  std::string_view fields[kEntryFields];
  size_t count = 0;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    if (count == kEntryFields) return false;  // a sixth tab
    fields[count++] = line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (count != kEntryFields) return false;
  if (!ParseU32(fields[1], &entry->dos_time) || !ParseU32(fields[2], &entry->size) ||
      !ParseU32(fields[3], &entry->crc)) {
    return false;
  }
  if (fields[4] != "N" && fields[4] != "S") return false;
  const bool set_folder = fields[4] == "N";
  if (!Utf8ToUtf16(fields[5], &entry->name) || entry->name.empty()) return false;
  for (const char16_t c : entry->name) {
    if (c < 0x20) return false;
  }
  // The name is checked again with its extension because of the length limit: 253 characters pass
  // alone but make 257 with ".zip".
  if (fields[0] == "X") {
    // The name becomes the archive's file name.
    if (!set_folder || !IsSafeMirrorName(entry->name) || !IsSafeMirrorName(entry->name + u".zip")) return false;
    entry->archive = kManifestNoNumber;
  } else {
    uint32_t number = 0;
    if (!ParseU32(fields[0], &number)) return false;
    // Written without the folder bit; read with or without it for the set folder.
    if (set_folder) number &= ~kManifestSetFolderBit;
    // An "S" line with the folder bit set is refused here, as is number zero; "N" with 7 is stored
    // as 0x80000007.
    if (number == 0 || (number & kManifestSetFolderBit) != 0) return false;
    entry->archive = set_folder ? number | kManifestSetFolderBit : number;
  }
  entry->status = kManifestFromServer;
  entry->flags = 0;
  return true;
}

}  // namespace

std::u16string ManifestEntryName(std::u16string_view name) {
  std::u16string safe(name);
  for (char16_t& c : safe) {
    if (c < 0x20) c = u'?';
  }
  return safe;
}

std::string WriteManifest(const std::vector<ManifestEntry>& entries) {
  // The "X" and its blanks reserve room for the length, so filling it in later does not change the
  // size it states.
  std::string out = std::string(kMagic) + "X" + std::string(kFirstLineWidth - kMagic.size() - 1, ' ') + "\n";
  out += ToUtf8(Format(u"0\t%u\n\n", static_cast<uint32_t>(entries.size())));
  for (const ManifestEntry& e : entries) {
    if (e.status != kManifestFromServer && e.status != kManifestFromSet) continue;
    const bool no_number = e.archive == kManifestNoNumber;
    const bool set_folder = no_number || (e.archive & kManifestSetFolderBit) != 0;
    const std::u16string number = no_number ? u"X" : ToU16(e.archive & ~kManifestSetFolderBit);
    out += ToUtf8(Format(u"%s\t%lu\t%lu\t%lu\t%c\t", number, e.dos_time, e.size, e.crc,
                         set_folder ? u'N' : u'S'));
    out += ToUtf8(ManifestEntryName(e.name));
    out += '\n';
  }
  // The length over the "X" and its blanks.
  const std::string length = std::to_string(out.size());
  // Replaces as many characters as it writes: "1234" covers the "X" and three blanks, and the line
  // stays 24 wide.
  out.replace(kMagic.size(), length.size(), length);
  return out;
}

ErrorCode ReadManifest(std::string_view bytes, std::vector<ManifestEntry>* entries) {
  entries->clear();
  if (bytes.size() > kManifestMaxBytes) return err::kFtpInvalidSet;
  size_t line_number = 0;
  for (size_t start = 0; start < bytes.size();) {
    const size_t lf = bytes.find('\n', start);
    std::string_view line = bytes.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    start = lf == std::string_view::npos ? bytes.size() : lf + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++line_number;
    bool fits = true;
    if (line_number == 1) {
      // The full byte count is compared, carriage returns included, so a cut-off manifest fails at
      // its first line.
      fits = FirstLineFits(line, bytes.size());
    } else if (line_number == 2) {
      fits = SecondLineFits(line);
    } else if (line_number == 3) {
      fits = line.empty();
    } else {
      ManifestEntry entry;
      fits = ParseEntry(line, &entry);
      if (fits) entries->push_back(std::move(entry));
    }
    if (!fits) {
      entries->clear();
      return err::kFtpInvalidSet;
    }
  }
  // Empty input never enters the loop and is refused here, as is a header without entries.
  if (entries->empty()) return err::kFtpInvalidSet;
  return err::kOk;
}

std::u16string ManifestArchivePath(const ManifestEntry& entry) {
  // This value has the folder bit set too, so it must be tested before the bit.
  if (entry.archive == kManifestNoNumber) return entry.name + u".zip";
  const uint32_t number = entry.archive & ~kManifestSetFolderBit;
  if ((entry.archive & kManifestSetFolderBit) != 0) return ArchiveName(number);
  return std::u16string(kClusterFolderName) + u"\\" + ArchiveName(number);
}

}  // namespace talvo
