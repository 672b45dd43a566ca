#pragma once
// The writer of an archive that holds exactly one entry: large files get one each, and
// so does a backup set's encryption marker. The entry is streamed straight into the
// file (no update protocol), under a temporary name until it is finished.
//
// Ownership: the writer owns its file and entry stream. Threading: one thread at a time;
// a writer may be handed to another thread between calls.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "archive/buffered_file_stream.h"
#include "archive/zip_entry.h"
#include "archive/zip_entry_stream.h"

namespace talvo {

class SingleFileZip {
 public:
  // Starts the archive at `path` (an existing file there is replaced when the archive
  // is finished) with its one entry, written as AddEntry writes it: local header and,
  // for an encrypted entry, the encryption header. On failure nothing is left behind.
  // `deflate_threads` above 1 deflates the entry in pieces on that many threads.
  [[nodiscard]] static ErrorCode Create(std::u16string_view path, std::u16string_view name,
                          const ZipFileInfo& info, std::u16string_view password, int level,
                          bool compute_crc, bool aes, std::unique_ptr<SingleFileZip>* out,
                          unsigned deflate_threads = 1);
  // Discards the archive unless it was finished.
  ~SingleFileZip();
  SingleFileZip(const SingleFileZip&) = delete;
  SingleFileZip& operator=(const SingleFileZip&) = delete;

  ZipEntryStream* stream() { return stream_.get(); }  // null once completed
  const std::u16string& path() const { return path_; }

  // Unless `abort`: finishes the entry, writes the central record and the end record,
  // writes CRC and sizes into the local header and gives the archive its name; *crc (if
  // given) gets the entry's CRC-32. On abort or any error the file is deleted and the
  // error returned (0 for an abort).
  [[nodiscard]] ErrorCode Finish(uint32_t* crc, bool abort);
  // Finish in two steps, so that the data can be made durable on one thread and the
  // archive named on another, in the order the caller keeps: Complete writes the
  // directory and makes the file durable under its temporary name; Commit gives it its
  // name. Either deletes the file on error.
  [[nodiscard]] ErrorCode Complete();
  [[nodiscard]] ErrorCode Commit(uint32_t* crc);
  // Closes everything without finishing; nothing is left behind.
  void Discard();

 private:
  SingleFileZip() = default;
  [[nodiscard]] ErrorCode WriteDirectory();

  std::u16string path_;
  std::u16string temp_path_;
  std::string name_utf8_;
  ZipEntry entry_;
  std::unique_ptr<BufferedFileStream> writer_;
  std::unique_ptr<ZipEntryStream> stream_;
  bool completed_ = false;  // durable under the temporary name
  bool done_ = false;
};

}  // namespace talvo
