#pragma once
// An open ZIP archive: its entry list, the reader of the existing file, and the update
// through which entries are added and removed.
//
// Updates. Every change is written to a temporary copy in the archive's folder
// ("REXP%03d.zip"); the outermost CommitUpdate copies the entries that were kept, writes
// the central directory and puts the copy in place of the archive, keeping the
// archive's creation and last-write times. Updates nest: AddEntry opens one level and
// CloseEntry commits it, so entries added inside an explicit BeginUpdate/CommitUpdate
// are committed together. An update that fails or is aborted leaves the archive file as
// it was and reads its directory again.
//
// A new archive (CreateZip with create_new) starts inside its update; its entries go
// straight into the copy, and DestroyZip's commit gives the archive its name. Until then
// no file of that name exists.
//
// Ownership: the archive owns its entries and the one entry stream that may be open at
// a time; callers hold a pointer to that stream until CloseEntry.
// Threading: one thread at a time (the operation's worker); nothing here locks.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/buffered_file_stream.h"
#include "archive/prepared_entry.h"
#include "archive/unnamed_archive.h"
#include "archive/zip_entry.h"
#include "archive/zip_entry_stream.h"
#include "archive/zlib_engine.h"

namespace talvo {

class ZipArchive {
 public:
  virtual ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Opens an existing archive (read-only, no sharing) and reads its directory, or
  // starts a new one (80 when `path` exists). Failures are logged.
  [[nodiscard]] static ErrorCode CreateZip(std::u16string_view path, bool create_new,
                             std::unique_ptr<ZipArchive>* out);

  // Adds an entry and returns its writing stream. `level` 0 stores, 1-9 deflates. The
  // entry is encrypted when a password is given, it is not a folder and its size is not
  // declared 0 (or data arrives for it after all); `aes` chooses WinZip AES over
  // traditional encryption. Errors: 206 a name over 259 UTF-8 bytes, 1324 a password
  // over 255 bytes (128 for AES), 87 a bad level, 170 another entry stream is open,
  // 0x20000131 the open update was aborted, 223 no room left in the 32-bit format.
  [[nodiscard]] ErrorCode AddEntry(std::u16string_view name, const ZipFileInfo& info,
                     std::u16string_view password, int level, bool compute_crc, bool aes,
                     ZipEntryStream** stream);
  // Places an entry written into memory ahead of the archive (finished, see
  // PreparedEntry) after the entries so far, as AddEntry and CloseEntry would have
  // written it; the bytes are copied. Errors: 87 an unfinished entry, 170 an entry stream
  // is open, 223 no room left in the 32-bit format, the file's write error.
  [[nodiscard]] ErrorCode AddPreparedEntry(const PreparedEntry& prepared);
  // Opens an entry for reading: 2 when no entry has the name, 1323 for a wrong or
  // missing password, 0x2000012E/0x2000012F for damaged headers.
  [[nodiscard]] ErrorCode OpenEntry(std::u16string_view name, std::u16string_view password,
                      ZipEntryStream** stream);
  // Finishes a stream. A writer's entry is completed and one update level committed
  // (discarding the update when the entry failed); a reader reports the data error it
  // met (23 for data that fails its CRC, 0x2000012F for damaged data or a wrong AES code).
  [[nodiscard]] virtual ErrorCode CloseEntry(ZipEntryStream* stream);
  // Removes an entry and rewrites the archive without it: 2 when missing, 0x20000130
  // for an entry written in the open update.
  [[nodiscard]] virtual ErrorCode DeleteEntry(std::u16string_view name);
  // Discards a pending update and releases the file and the entry list.
  [[nodiscard]] virtual ErrorCode Close();

  // Drops an entry from the list only; its bytes go at the next commit. 4312 past the
  // end, 0x20000130 for an entry of the open update.
  [[nodiscard]] ErrorCode RemoveEntryAt(size_t index);
  // The name and information of an entry (mask 7; attributes carry 0x40 when it is
  // encrypted). 4312 past the end.
  [[nodiscard]] ErrorCode GetEntryInfo(size_t index, std::u16string* name, ZipFileInfo* info) const;

  [[nodiscard]] ErrorCode BeginUpdate();
  // Closes one level; `keep` false marks the update aborted. The outermost commit does
  // the work.
  [[nodiscard]] ErrorCode CommitUpdate(bool keep);

  size_t entry_count() const { return entries_.size(); }
  const ZipEntry& entry(size_t index) const { return *entries_[index]; }
  // The index of the entry named exactly `name` (the last one of equal names), or -1.
  ptrdiff_t FindEntry(std::u16string_view name) const;
  const std::u16string& path() const { return path_; }
  bool updating() const { return depth_ > 0; }

 private:
  friend ErrorCode DestroyZip(std::unique_ptr<ZipArchive> archive, bool abort);
  friend ErrorCode FinishNewZip(std::unique_ptr<ZipArchive> archive, std::unique_ptr<UnnamedArchive>* out);
  ZipArchive() = default;

  [[nodiscard]] ErrorCode OpenExisting();
  [[nodiscard]] ErrorCode RereadDirectory();
  [[nodiscard]] ErrorCode WriteUpdate(std::vector<uint32_t>* header_offsets,
                        std::vector<uint32_t>* directory_positions, uint64_t* directory_start,
                        uint64_t* end_record_pos, bool durable);
  [[nodiscard]] ErrorCode CopyEntry(const ZipEntry& entry, uint32_t* new_offset);
  [[nodiscard]] ErrorCode InstallTarget();
  void DiscardTarget();
  void DropWrittenEntries();

  std::u16string path_;
  bool is_new_ = false;   // no archive file exists yet
  bool closed_ = false;   // nothing left to work on
  std::vector<std::unique_ptr<ZipEntry>> entries_;
  std::unique_ptr<BufferedFileStream> reader_;  // the existing file
  std::unique_ptr<BufferedFileStream> writer_;  // the copy being written
  std::u16string target_path_;
  uint64_t directory_start_ = 0;
  uint64_t end_record_pos_ = 0;
  int depth_ = 0;
  bool aborted_ = false;
  std::unique_ptr<ZipEntryStream> open_stream_;
  // Engines of closed streams kept for the next entry while the update is open.
  std::unique_ptr<Deflater> cached_deflater_;
  std::unique_ptr<Inflater> cached_inflater_;
};

// The archive-level operations under their usual names.
[[nodiscard]] inline ErrorCode CreateZip(std::u16string_view path, bool create_new,
                           std::unique_ptr<ZipArchive>* out) {
  return ZipArchive::CreateZip(path, create_new, out);
}
// Commits an open update (keeping its work unless `abort`), then closes the archive. A
// new archive that is aborted or fails to commit leaves no file behind; an existing one
// stays as it was. A commit failure is logged and returned.
[[nodiscard]] ErrorCode DestroyZip(std::unique_ptr<ZipArchive> archive, bool abort);
// Completes a new archive (created with create_new, no entry stream open) like DestroyZip
// but stops short of making it durable and naming it: *out gets the written archive under
// its temporary name (null when the update had been aborted, which leaves no file). Any
// other archive is simply destroyed. On error nothing is left behind.
[[nodiscard]] ErrorCode FinishNewZip(std::unique_ptr<ZipArchive> archive, std::unique_ptr<UnnamedArchive>* out);

}  // namespace talvo
