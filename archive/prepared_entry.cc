/*
 * Builds a ZIP entry in a memory buffer. Create makes the entry record and opens a stream on the
 * buffer, the caller writes the data through stream(), and Finish closes the stream and keeps its
 * deflate engine. After that bytes() and CopyEntry give an archive writer what it needs to place
 * the entry.
 */
#include "archive/prepared_entry.h"

#include "archive/new_entry.h"

namespace talvo {

PreparedEntry::~PreparedEntry() = default;

ErrorCode PreparedEntry::Create(std::u16string_view name, const ZipFileInfo& info, std::u16string_view password,
                                int level, bool compute_crc, bool aes, std::unique_ptr<Deflater> engine,
                                std::unique_ptr<PreparedEntry>* out) {
  NewEntry made;
  ErrorCode error = MakeNewEntry(name, info, password, level, compute_crc, aes, &made);
  if (error != err::kOk) return error;
  std::unique_ptr<PreparedEntry> prepared(new PreparedEntry());
  prepared->entry_ = std::move(made.entry);
  // A stored entry needs no engine; one passed in at level 0 is destroyed here, not handed back.
  if (level < 1) engine.reset();
  // The stream gets pointers to members of the heap object, which stay valid when *out takes it
  // over.
  error = ZipEntryStream::CreateWriter(&prepared->memory_, prepared->entry_.get(), std::move(made.name_utf8),
                                       std::move(made.options), made.encryption_pending, std::move(engine),
                                       &prepared->stream_);
  if (error != err::kOk) return error;
  *out = std::move(prepared);
  return err::kOk;
}

ErrorCode PreparedEntry::Finish() {
  if (!stream_) return err::kInvalidFunction;
  const ErrorCode error = stream_->Finish(true);
  if (error == err::kOk) {
    // The engine must be taken before the reset below destroys the stream that holds it.
    engine_ = stream_->TakeDeflater();
    finished_ = true;
  }
  stream_.reset();
  return error;
}

std::unique_ptr<ZipEntry> PreparedEntry::CopyEntry() const {
  auto copy = std::make_unique<ZipEntry>();
  copy->header_offset = entry_->header_offset;
  copy->directory_pos = entry_->directory_pos;
  copy->flags = entry_->flags;
  copy->attributes = entry_->attributes;
  copy->method = entry_->method;
  copy->modified = entry_->modified;
  copy->size = entry_->size;
  copy->crc = entry_->crc;
  copy->compressed_size = entry_->compressed_size;
  if (entry_->record) copy->record = std::make_unique<CentralRecord>(*entry_->record);
  copy->name = entry_->name;
  return copy;
}

}  // namespace talvo
