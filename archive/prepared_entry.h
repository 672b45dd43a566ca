#pragma once
// One entry written whole into memory before it has an archive: local header, data
// (deflated and encrypted as AddEntry would) and data descriptor, exactly the bytes it
// occupies in an archive file. The bytes do not depend on where the entry will lie, so
// helper threads can deflate entries side by side while one writer places them, in its
// own order, with ZipArchive::AddPreparedEntry.
//
// Ownership: the entry owns its memory, its stream and, until taken, its deflate engine.
// Threading: one thread at a time; a finished entry may be handed to another thread.

#include <cstdint>
#include <memory>
#include <string_view>

#include "archive/memory_stream.h"
#include "archive/zip_entry.h"
#include "archive/zip_entry_stream.h"
#include "archive/zlib_engine.h"
#include "base/error_code.h"

namespace talvo {

class PreparedEntry {
 public:
  // Starts the entry; the arguments are those of ZipArchive::AddEntry, with the same
  // errors. `engine` is a used deflate engine to reuse, or null.
  [[nodiscard]] static ErrorCode Create(std::u16string_view name, const ZipFileInfo& info,
                                        std::u16string_view password, int level, bool compute_crc, bool aes,
                                        std::unique_ptr<Deflater> engine, std::unique_ptr<PreparedEntry>* out);
  ~PreparedEntry();
  PreparedEntry(const PreparedEntry&) = delete;
  PreparedEntry& operator=(const PreparedEntry&) = delete;

  // The writing stream until Finish.
  ZipEntryStream* stream() { return stream_.get(); }
  // Completes the entry (CRC and sizes in the record and the local header) and releases
  // the stream; the deflate engine stays for TakeDeflater. After an error the entry is
  // of no use.
  [[nodiscard]] ErrorCode Finish();
  std::unique_ptr<Deflater> TakeDeflater() { return std::move(engine_); }

  bool finished() const { return finished_; }
  const ZipEntry& entry() const { return *entry_; }
  // The entry's bytes in an archive.
  std::string_view bytes() const { return memory_.view(); }
  // A copy of the entry record (the central record included) for an archive's list.
  std::unique_ptr<ZipEntry> CopyEntry() const;

 private:
  PreparedEntry() = default;

  MemoryStream memory_;
  std::unique_ptr<ZipEntry> entry_;
  std::unique_ptr<ZipEntryStream> stream_;
  std::unique_ptr<Deflater> engine_;
  bool finished_ = false;
};

}  // namespace talvo
