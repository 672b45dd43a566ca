#pragma once
// The stream through which one entry's data is written or read: a stack of entry layers
// (CRC, deflate or inflate, cipher, stored) over the archive's byte stream. Archives
// create these (AddEntry, OpenEntry) and own them; callers use Write or Read and hand
// the stream back with the archive's CloseEntry.
//
// Threading: one thread at a time, like the archive.

#include <cstdint>
#include <memory>
#include <string>

#include "archive/byte_stream.h"
#include "archive/zip_entry.h"
#include "archive/zlib_engine.h"

namespace talvo {

class CrcLayer;
class DeflateLayer;
class EntryLayer;
class InflateLayer;
class ParallelDeflateLayer;
class StoredLayer;

// The kind codes of entry streams.
inline constexpr int kStreamStored = 1;   // reading or writing method 0
inline constexpr int kStreamInflate = 2;  // reading method 8
inline constexpr int kStreamDeflate = 3;  // writing method 8

struct EntryWriteOptions {
  int level = 6;         // 0 stores, 1-9 deflate
  std::string password;  // UTF-8; empty: no encryption
  bool aes = false;
  bool compute_crc = true;
  // Above 1, deflate runs in pieces on up to this many threads (one deflate stream all
  // the same); a large entry gains, a small one would only pay for the threads.
  unsigned deflate_threads = 1;
};

// Where a reading stream finds its entry's data.
struct EntryPlacement {
  uint64_t data_offset = 0;  // first byte after the local header and its extra field
  uint32_t region = 0;       // compressed size: encryption header, data and AES code
  uint16_t dos_time = 0;     // the traditional cipher's check value
};

class ZipEntryStream {
 public:
  // A writer for `entry`, whose record has been built and whose header offset is set.
  // Writes the local header and, when the entry is encrypted, the encryption header.
  // An entry that has a password but was declared empty is written unencrypted unless
  // data arrives after all: then it becomes encrypted before its first byte, so file
  // contents never go out in clear because a file grew after it was listed.
  // `engine` is a used deflate engine to reuse, or null.
  [[nodiscard]] static ErrorCode CreateWriter(ByteStream* archive, ZipEntry* entry, std::string name_utf8,
                                EntryWriteOptions options, bool encryption_pending,
                                std::unique_ptr<Deflater> engine,
                                std::unique_ptr<ZipEntryStream>* out);
  // A reader for `entry`. Tests the password of an encrypted entry (1323 when empty or
  // wrong); a method other than 0 and 8 gives 0x2000012F.
  [[nodiscard]] static ErrorCode CreateReader(ByteStream* archive, ZipEntry* entry,
                                const EntryPlacement& placement, std::string password,
                                std::unique_ptr<Inflater> engine,
                                std::unique_ptr<ZipEntryStream>* out);
  ~ZipEntryStream();

  // Writing streams only. After an error every later call returns it.
  [[nodiscard]] ErrorCode Write(const void* data, uint32_t size);
  // Reading streams only: fills the buffer unless the data ends; *read == 0 at the end.
  // The stream checks what it delivers: once the entry's recorded size has been read
  // (or the data ends), a CRC-32 or size that differs from the record gives 23. A data
  // error (23, damaged deflate data or a wrong AES code 0x2000012F, data cut short) is
  // returned once the bytes before it have been delivered; later reads return 0 and the
  // error. Callers need no check of their own.
  [[nodiscard]] ErrorCode Read(void* buffer, uint32_t size, uint32_t* read);

  // Writing: finishes the data, appends the AES code or the data descriptor, fills the
  // entry's record and, when `patch_local_header`, writes CRC and sizes into the local
  // header. The archive stream is left after the entry.
  [[nodiscard]] ErrorCode Finish(bool patch_local_header);
  // Reading: the data error met, if any.
  [[nodiscard]] ErrorCode status() const { return error_; }

  bool writing() const { return writing_; }
  int kind() const;
  uint64_t uncompressed_count() const;
  uint64_t compressed_count() const;
  // The running CRC-32 of the bytes so far (0 for a writer that computes none, and for a
  // reader of an entry whose record keeps no CRC). A writer deflating in pieces knows it
  // only for the pieces written out: of all the data once finished.
  uint32_t crc() const;
  // The CRC the entry records.
  uint32_t expected_crc() const { return entry_->crc; }
  ZipEntry* entry() { return entry_; }

  // The zlib engine, for the next stream of the same kind; null when there is none.
  std::unique_ptr<Deflater> TakeDeflater();
  std::unique_ptr<Inflater> TakeInflater();

 private:
  ZipEntryStream(ByteStream* archive, ZipEntry* entry, bool writing);
  [[nodiscard]] ErrorCode WriteLocalHeader();
  [[nodiscard]] ErrorCode StartWriting(bool encrypt);
  [[nodiscard]] ErrorCode Fail(ErrorCode error);

  ByteStream* archive_;
  ZipEntry* entry_;
  const bool writing_;
  std::string name_utf8_;
  EntryWriteOptions options_;
  bool encryption_pending_ = false;
  bool started_ = false;
  bool finished_ = false;
  ErrorCode error_ = err::kOk;
  uint32_t region_ = 0;  // reading: the entry's compressed size

  std::unique_ptr<Deflater> deflater_;  // until the stack is built
  std::unique_ptr<EntryLayer> top_;
  CrcLayer* crc_layer_ = nullptr;
  DeflateLayer* deflate_layer_ = nullptr;
  ParallelDeflateLayer* parallel_layer_ = nullptr;  // keeps the CRC in its place
  InflateLayer* inflate_layer_ = nullptr;
  StoredLayer* stored_layer_ = nullptr;
  uint64_t delivered_ = 0;  // reading
};

}  // namespace talvo
