#pragma once
// "manifest.info": the list of every file stored in a mirrored set's archives, kept in
// the set's folder on the server so that an update can tell which archives changed
// without reading them. UTF-8 text:
//
//   0001 TALVO 1234         <- the file's length in bytes, the line padded to 24 characters
//   0<TAB>42                <- the number of entries of the list it was made from
//                           <- empty
//   7<TAB>dos time<TAB>size<TAB>crc<TAB>S<TAB>name      one line per file
//
// An entry names its archive by number and letter: "S" a cluster archive in "smll", "N" a
// large-file archive in the set folder, and "X" in place of the number for an archive
// whose file name is no archive number (the entry's name is that file's name without
// ".zip"). Lines end in "\n"; "\r\n" is read too.
//
// The manifest comes from the server, so the reader takes nothing on trust: the length
// must be the one the first line declares, every field must be a number of 32 bits or a
// letter it may be, an "X" name must be a plain file name (it becomes a path), and any
// line out of form rejects the whole manifest (0x200001F8) rather than a part of it.
//
// Pure functions; thread-safe.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"

namespace talvo {

inline constexpr std::u16string_view kManifestFileName = u"manifest.info";
// The largest manifest read from a server.
inline constexpr uint32_t kManifestMaxBytes = 16777215;
// ManifestEntry::archive of an archive without a number ("X").
inline constexpr uint32_t kManifestNoNumber = 0xFFFFFFFFu;
// ManifestEntry::archive bit of a large-file archive (in the set folder, "N").
inline constexpr uint32_t kManifestSetFolderBit = 0x80000000u;

// ManifestEntry::status.
inline constexpr uint8_t kManifestFromServer = 1;  // read from a manifest
inline constexpr uint8_t kManifestFromSet = 2;     // walked from a set's archives
// ManifestEntry::flags.
inline constexpr uint8_t kManifestDelete = 1;  // delete the archive at the destination
inline constexpr uint8_t kManifestCopy = 2;    // copy the archive to the destination

struct ManifestEntry {
  // The archive's number, with kManifestSetFolderBit for a large-file archive;
  // kManifestNoNumber for an archive of the set folder named otherwise.
  uint32_t archive = 0;
  uint32_t dos_time = 0;  // DOS date in the high half, DOS time in the low half
  uint32_t size = 0;      // uncompressed
  uint32_t crc = 0;
  // The file's name as stored in its archive; for kManifestNoNumber the archive's file
  // name without ".zip".
  std::u16string name;
  uint8_t status = 0;
  uint8_t flags = 0;
};

// The manifest of the entries whose status is kManifestFromServer or kManifestFromSet;
// line 2 counts the whole list.
std::string WriteManifest(const std::vector<ManifestEntry>& entries);

// Reads a manifest: 0x200001F8 for anything out of form (then *entries is empty). The
// entries get status kManifestFromServer.
ErrorCode ReadManifest(std::string_view bytes, std::vector<ManifestEntry>* entries);

// A stored name as the manifest keeps it: control characters (a tab or a line end would
// break the line) become "?". The set walk names its entries the same way, so that both
// sides of an update compare alike.
std::u16string ManifestEntryName(std::u16string_view name);

// Where the archive of an entry lies, below the set folder: "smll\10000000.zip",
// "20000000.zip", or the "X" name followed by ".zip".
std::u16string ManifestArchivePath(const ManifestEntry& entry);

}  // namespace talvo
