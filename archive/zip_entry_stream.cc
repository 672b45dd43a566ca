/*
 * Turns one archive entry into a chain of layers and moves its bytes through it. A writer passes
 * data down through CRC, deflate, cipher and stored layers into the archive. A reader pulls it up
 * the same way, with inflate in place of deflate. The top layer owns the chain, while raw pointers
 * into it give access to counts, CRC and engines. A writer may put off building its chain until
 * the first data or the finish, because only then is it settled whether the entry is encrypted.
 * The first error is kept and ends all further transfer.
 */
#include "archive/zip_entry_stream.h"

#include <algorithm>

#include "archive/aes_crypto.h"
#include "archive/aes_layer.h"
#include "archive/crc_layer.h"
#include "archive/deflate_layer.h"
#include "archive/entry_record.h"
#include "archive/inflate_layer.h"
#include "archive/parallel_deflate_layer.h"
#include "archive/stored_layer.h"
#include "archive/zip_crypto_layer.h"
#include "base/byte_order.h"

namespace talvo {
namespace {

// The AES key derivation's own limit reads as the password-too-long error of the
// archive, so callers meet one code for both limits.
ErrorCode PasswordError(ErrorCode error) {
  return error == kAesPasswordTooLong ? kPasswordTooLong : error;
}

}  // namespace

// Both pointers are borrowed: the archive stream and the entry must outlive this object, since
// later calls go on using them.
ZipEntryStream::ZipEntryStream(ByteStream* archive, ZipEntry* entry, bool writing)
    : archive_(archive), entry_(entry), writing_(writing) {}

// Defined here because the header only forward-declares the layer types, and destroying the owned
// chain needs the complete type.
ZipEntryStream::~ZipEntryStream() = default;

ErrorCode ZipEntryStream::CreateWriter(ByteStream* archive, ZipEntry* entry,
                                       std::string name_utf8, EntryWriteOptions options,
                                       bool encryption_pending, std::unique_ptr<Deflater> engine,
                                       std::unique_ptr<ZipEntryStream>* out) {
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<ZipEntryStream> s(new ZipEntryStream(archive, entry, true));
  s->name_utf8_ = std::move(name_utf8);
  s->options_ = std::move(options);
  s->encryption_pending_ = encryption_pending;
  if (s->options_.level >= 1) {
    const ErrorCode error = engine ? engine->Reset(s->options_.level)
                                   : Deflater::Create(s->options_.level, &engine);
    if (error != err::kOk) return error;
    s->deflater_ = std::move(engine);
  }
  ErrorCode error = s->WriteLocalHeader();
  // An entry already marked encrypted gets its chain now, so a password error surfaces here and
  // not at the first write. Any other entry waits, because its header may still have to be
  // rewritten with encryption.
  if (error == err::kOk && entry->encrypted()) error = s->StartWriting(false);
  if (error != err::kOk) return PasswordError(error);
  *out = std::move(s);
  return err::kOk;
}

// Seeks to the entry's own offset first, so a second call overwrites the earlier header in place.
ErrorCode ZipEntryStream::WriteLocalHeader() {
  const CentralRecord& record = *entry_->record;
  const std::vector<uint8_t> header =
      LocalHeaderBytes(record, name_utf8_, entry_->aes(), entry_->method);
  ErrorCode error = archive_->Seek(entry_->header_offset);
  if (error == err::kOk) error = archive_->Write(header.data(), static_cast<uint32_t>(header.size()));
  return error;
}

ErrorCode ZipEntryStream::StartWriting(bool upgrade_to_encrypted) {
  started_ = true;
  if (upgrade_to_encrypted) {
    // Nothing follows the header yet, so it can be written again with the encryption
    // fields (and, for AES, its extra field).
    MarkEntryEncrypted(entry_->record.get(), entry_, options_.aes);
    const ErrorCode error = WriteLocalHeader();
    if (error != err::kOk) return error;
  }
  // Read after the possible upgrade, which can add an extra field and so move the data. With a
  // header at 100, a 5-byte name and an 11-byte extra field, the data starts at 100 + 30 + 5 + 11
  // = 146.
  const CentralRecord& record = *entry_->record;
  const uint64_t data_offset = entry_->header_offset + kLocalHeaderSize + name_utf8_.size() +
                               GetLe16(record.data() + central::kExtraLength);
  auto stored = StoredLayer::ForWriting(archive_, data_offset);
  stored_layer_ = stored.get();
  std::unique_ptr<EntryLayer> stack = std::move(stored);
  // The cipher goes in below the deflater, so data is compressed first and then enciphered.
  if (entry_->encrypted()) {
    std::unique_ptr<EntryLayer> cipher;
    ErrorCode error;
    if (entry_->aes()) {
      error = AesLayer::ForWriting(std::move(stack), options_.password, &cipher);
    } else {
      error = ZipCryptoLayer::ForWriting(std::move(stack), options_.password,
                                         GetLe16(record.data() + central::kTime), &cipher);
    }
    if (error != err::kOk) return error;
    stack = std::move(cipher);
  }
  if (deflater_ && options_.deflate_threads > 1) {
    auto deflate = std::make_unique<ParallelDeflateLayer>(std::move(stack), std::move(deflater_), options_.level,
                                                          options_.deflate_threads);
    parallel_layer_ = deflate.get();
    stack = std::move(deflate);
  } else if (deflater_) {
    auto deflate = std::make_unique<DeflateLayer>(std::move(stack), std::move(deflater_));
    deflate_layer_ = deflate.get();
    stack = std::move(deflate);
  }
  // The pieces' CRCs, joined, are the entry's CRC; the top layer only counts.
  auto crc = std::make_unique<CrcLayer>(std::move(stack), options_.compute_crc && !parallel_layer_);
  crc_layer_ = crc.get();
  top_ = std::move(crc);
  return err::kOk;
}

// Only the first error is stored; a later one is dropped and the first is returned again.
ErrorCode ZipEntryStream::Fail(ErrorCode error) {
  if (error_ == err::kOk) error_ = PasswordError(error);
  return error_;
}

ErrorCode ZipEntryStream::Write(const void* data, uint32_t size) {
  if (!writing_ || finished_) return err::kInvalidFunction;
  if (error_ != err::kOk) return error_;
  // Returning before the start matters: an empty write must not turn a pending entry into an
  // encrypted one.
  if (size == 0) return err::kOk;
  if (!started_) {
    const ErrorCode error = StartWriting(encryption_pending_);
    if (error != err::kOk) return Fail(error);
  }
  const ErrorCode error = top_->Write(static_cast<const uint8_t*>(data), size);
  return error == err::kOk ? err::kOk : Fail(error);
}

ErrorCode ZipEntryStream::Finish(bool patch_local_header) {
  if (!writing_ || finished_) return err::kInvalidFunction;
  finished_ = true;
  if (error_ != err::kOk) return error_;
  if (!started_) {
    // No data ever arrived, so a pending encryption is dropped and the empty entry stays in clear.
    const ErrorCode error = StartWriting(false);
    if (error != err::kOk) return Fail(error);
  }
  // Must come before the counts and the CRC are read, as finishing can still push out buffered
  // bytes and a trailing code.
  ErrorCode error = top_->Finish();
  if (error != err::kOk) return Fail(error);

  const uint32_t crc = this->crc();
  // The top layer has counted the plain bytes, the bottom one what reached the archive, encryption
  // header included.
  const uint32_t size = static_cast<uint32_t>(crc_layer_->count());
  const uint32_t compressed = static_cast<uint32_t>(stored_layer_->count());
  CentralRecord& record = *entry_->record;
  PutLe32(record.data() + central::kCrc, crc);
  PutLe32(record.data() + central::kCompressedSize, compressed);
  PutLe32(record.data() + central::kSize, size);
  entry_->crc = crc;
  entry_->size = size;
  entry_->compressed_size = compressed;

  uint64_t end = stored_layer_->position();
  // The descriptor goes straight to the archive, past the stored layer, so the compressed size
  // does not include it.
  if (entry_->encrypted() && !entry_->aes()) {
    const auto descriptor = MakeDataDescriptor(crc, compressed, size);
    error = archive_->Seek(end);
    if (error == err::kOk) error = archive_->Write(descriptor.data(), descriptor.size());
    if (error != err::kOk) return Fail(error);
    end += descriptor.size();
  }
  // CRC, compressed size and size lie next to each other in the local header, so one 12-byte write
  // fills all three.
  if (patch_local_header) {
    uint8_t values[12];
    PutLe32(values, crc);
    PutLe32(values + 4, compressed);
    PutLe32(values + 8, size);
    error = archive_->Seek(entry_->header_offset + local::kCrc);
    if (error == err::kOk) error = archive_->Write(values, sizeof(values));
    if (error != err::kOk) return Fail(error);
  }
  // Patching moved the position back into the header; the next entry has to start after this one's
  // data and descriptor.
  error = archive_->Seek(end);
  return error == err::kOk ? err::kOk : Fail(error);
}

ErrorCode ZipEntryStream::CreateReader(ByteStream* archive, ZipEntry* entry,
                                       const EntryPlacement& placement, std::string password,
                                       std::unique_ptr<Inflater> engine,
                                       std::unique_ptr<ZipEntryStream>* out) {
  if (entry->method != kMethodStored && entry->method != kMethodDeflated) {
    return err::kZipCorrupted;
  }
  std::unique_ptr<ZipEntryStream> s(new ZipEntryStream(archive, entry, false));
  s->region_ = placement.region;
  auto stored = StoredLayer::ForReading(archive, placement.data_offset, placement.region);
  s->stored_layer_ = stored.get();
  std::unique_ptr<EntryLayer> stack = std::move(stored);
  if (entry->encrypted()) {
    std::unique_ptr<EntryLayer> cipher;
    ErrorCode error;
    if (entry->aes()) {
      error = AesLayer::ForReading(std::move(stack), password, placement.region, &cipher);
    } else {
      // A region shorter than the 12-byte encryption header is refused before anything is read
      // from it.
      error = placement.region < kZipCryptoHeaderSize
                  ? err::kZipCorrupted
                  : ZipCryptoLayer::ForReading(std::move(stack), password, placement.dos_time,
                                               &cipher);
    }
    if (error != err::kOk) return PasswordError(error);
    stack = std::move(cipher);
  }
  if (entry->method == kMethodDeflated) {
    const ErrorCode error = engine ? engine->Reset() : Inflater::Create(&engine);
    if (error != err::kOk) return error;
    auto inflate = std::make_unique<InflateLayer>(std::move(stack), std::move(engine));
    s->inflate_layer_ = inflate.get();
    stack = std::move(inflate);
  }
  // Without a recorded CRC there is nothing to compare, so the layer is left out and crc_layer_
  // stays null.
  if (entry->crc_kept()) {
    auto crc = CrcLayer::ForReading(std::move(stack), entry->crc, entry->size);
    s->crc_layer_ = crc.get();
    stack = std::move(crc);
  }
  s->top_ = std::move(stack);
  s->started_ = true;
  *out = std::move(s);
  return err::kOk;
}

ErrorCode ZipEntryStream::Read(void* buffer, uint32_t size, uint32_t* read) {
  *read = 0;
  if (writing_) return err::kInvalidFunction;
  if (error_ != err::kOk || finished_) return error_;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < size) {
    size_t got = 0;
    const ErrorCode error = top_->Read(out + done, size - done, &got);
    // Bytes that came along with an error still count. If 100 are asked for and the layers give 60
    // and then fail, the caller gets 60 and the error; the next call gives 0 and the same error.
    done += static_cast<uint32_t>(got);
    if (error != err::kOk) {
      (void)Fail(error);  // kept in error_ and returned below
      break;
    }
    // Zero bytes without an error mark the end, and later reads then return 0 and success.
    if (got == 0) {
      finished_ = true;
      break;
    }
  }
  delivered_ += done;
  *read = done;
  return error_;
}

int ZipEntryStream::kind() const {
  if (writing_) return options_.level >= 1 ? kStreamDeflate : kStreamStored;
  return entry_->method == kMethodDeflated ? kStreamInflate : kStreamStored;
}

// A reader keeps its own count because its CRC layer may be absent; a writer whose chain is not
// built yet reports 0.
uint64_t ZipEntryStream::uncompressed_count() const {
  if (!writing_) return delivered_;
  return crc_layer_ ? crc_layer_->count() : 0;
}

// Takes the encryption overhead out of the bytes moved. With traditional encryption, 112 bytes
// moved give 100, and 12 or fewer give 0.
uint64_t ZipEntryStream::compressed_count() const {
  if (!stored_layer_) return 0;
  uint64_t moved = stored_layer_->count();
  const uint64_t prefix = !entry_->encrypted() ? 0
                          : entry_->aes()      ? kAesHeaderSize
                                               : kZipCryptoHeaderSize;
  moved = moved > prefix ? moved - prefix : 0;
  if (entry_->aes()) {
    // The code after the data is no data.
    if (!writing_) {
      // The reader's count is capped at the data's length, so it stops growing when the trailing
      // code is read.
      moved = std::min<uint64_t>(moved, region_ > kAesOverhead ? region_ - kAesOverhead : 0);
    } else if (finished_ && error_ == err::kOk) {
      // A writer appends the code only on finishing, so before that there is nothing to subtract.
      moved = moved > kAesAuthCodeSize ? moved - kAesAuthCodeSize : 0;
    }
  }
  return moved;
}

uint32_t ZipEntryStream::crc() const {
  // With parallel deflate the top layer computes no CRC, so the value has to come from the deflate
  // layer.
  if (parallel_layer_) return options_.compute_crc ? parallel_layer_->crc() : 0;
  return crc_layer_ ? crc_layer_->crc() : 0;
}

std::unique_ptr<Deflater> ZipEntryStream::TakeDeflater() {
  if (deflate_layer_) return deflate_layer_->TakeEngine();
  if (parallel_layer_) return parallel_layer_->TakeEngine();
  // Reached when no deflate layer was built: hands over an engine still waiting for its chain, or
  // null for a stored entry.
  return std::move(deflater_);
}

std::unique_ptr<Inflater> ZipEntryStream::TakeInflater() {
  return inflate_layer_ ? inflate_layer_->TakeEngine() : nullptr;
}

}  // namespace talvo
