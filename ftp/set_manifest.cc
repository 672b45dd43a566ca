/*
 * Builds manifest entries by walking the files stored in a set's archives. Numbered archives give
 * an entry per stored file; a numberless large-file archive is summed up in one entry that grows
 * while its files are visited. That entry must stay the last in the list until its checksum is
 * set.
 */
#include "ftp/set_manifest.h"

#include <algorithm>

#include "archive/zip_format.h"
#include "project/set_checksum.h"
#include "project/set_walk.h"

namespace talvo {
namespace {

uint32_t DosTimeOf(FileTime time) {
  uint16_t date = 0;
  uint16_t clock = 0;
  ToDosDateTime(time, &date, &clock);
  // With the date in the upper 16 bits, a plain integer comparison orders by time; the std::max
  // below relies on it.
  return static_cast<uint32_t>(date) << 16 | clock;
}

std::u16string ArchiveStem(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"\\/");
  std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  // "photos.zip" becomes "photos"; a name of four characters or fewer is kept whole.
  if (name.size() > 4) name.remove_suffix(4);  // ".zip"
  return std::u16string(name);
}

}  // namespace

ErrorCode ManifestOfSet(std::u16string_view set_path, OperationProgress* progress,
                        std::vector<ManifestEntry>* entries) {
  entries->clear();
  // An archive without a number is one entry; its entries' CRC values make its checksum.
  std::u16string whole_archive;  // its path while its entries come
  std::vector<uint32_t> whole_crcs;
  auto finish_whole = [&] {
    if (!whole_archive.empty()) entries->back().crc = SetChecksum(whole_crcs);
    whole_archive.clear();
    whole_crcs.clear();
  };
  const ErrorCode result = ForEachSetEntry(
      set_path,
      [&](const SetEntryVisit& visit) -> ErrorCode {
        // Must come before a push_back, since finish_whole writes the checksum into the last
        // entry. It changes nothing when no whole archive is open.
        if (visit.archive->path() != whole_archive) finish_whole();
        if (visit.archive_number == 0) {
          if (!visit.large_file_archive) return err::kOk;
          if (whole_archive.empty()) {
            whole_archive = visit.archive->path();
            ManifestEntry whole;
            whole.archive = kManifestNoNumber;
            whole.name = ManifestEntryName(ArchiveStem(visit.archive->path()));
            whole.status = kManifestFromSet;
            entries->push_back(std::move(whole));
          }
          ManifestEntry& whole = entries->back();
          whole.dos_time = std::max(whole.dos_time, DosTimeOf(visit.info.modified));
          whole.size += visit.info.size;
          whole_crcs.push_back(visit.info.crc);
          return err::kOk;
        }
        ManifestEntry entry;
        entry.archive = visit.archive_number | (visit.large_file_archive ? kManifestSetFolderBit : 0);
        entry.dos_time = DosTimeOf(visit.info.modified);
        entry.size = visit.info.size;
        entry.crc = visit.info.crc;
        entry.name = ManifestEntryName(visit.name);
        entry.status = kManifestFromSet;
        entries->push_back(std::move(entry));
        return err::kOk;
      },
      progress, false);
  // The last archive has no successor to close it, and a walk that stopped early may leave one
  // open too.
  finish_whole();
  return result;
}

}  // namespace talvo
