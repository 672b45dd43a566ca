/*
 * Reads and updates a zip archive without changing it in place. An update writes new entries to a
 * temporary target through writer_, while reader_ still serves the old file; the outermost commit
 * appends the kept entries, a central directory and an end record, then moves the target over the
 * path and reopens it. BeginUpdate and CommitUpdate nest through depth_, and one abort at any
 * level discards the whole update. Only one entry stream can be open at a time, and closing a
 * writing stream commits the level that AddEntry opened.
 */
#include "archive/zip_archive.h"

#include <algorithm>

#include "archive/aes_crypto.h"
#include "archive/entry_record.h"
#include "archive/new_entry.h"
#include "archive/temp_archive.h"
#include "archive/zip_directory.h"
#include "base/byte_order.h"
#include "base/text.h"
#include "core/trace_log.h"
#include "platform/device.h"

namespace talvo {
namespace {

constexpr size_t kReadBufferSize = 32768;
constexpr size_t kNewArchiveBufferSize = 32768;
constexpr size_t kUpdateBufferSize = 65536;
constexpr uint32_t kCopyChunk = 65536;
// 65535 is the largest count that fits the 16-bit argument of MakeEndRecord, as kMaxOffset is the
// largest that survives the casts to uint32_t.
constexpr size_t kMaxEntries = 0xFFFF;
constexpr uint64_t kMaxOffset = 0xFFFFFFFFull;

platform::FileSystem& Files() { return platform::CurrentDevice()->files(); }

}  // namespace

ZipArchive::~ZipArchive() {
  (void)Close();  // a destructor has nobody to report to; callers that care close first
}

ErrorCode ZipArchive::CreateZip(std::u16string_view path, bool create_new,
                                std::unique_ptr<ZipArchive>* out) {
  std::unique_ptr<ZipArchive> archive(new ZipArchive());
  archive->path_ = std::u16string(path);
  ErrorCode error = err::kOk;
  if (path.size() > kMaxArchivePath) {
    error = err::kFilenameTooLong;
  } else if (create_new) {
    uint32_t attributes = 0;
    if (Files().GetAttributes(path, &attributes) == err::kOk) {
      error = err::kFileExists;
    } else {
      // The temporary file is requested for the folder of the final path, so the move at commit
      // stays within one folder.
      error = CreateTempArchive(FolderOfPath(path), kNewArchiveBufferSize,
                                &archive->target_path_, &archive->writer_);
    }
    if (error == err::kOk) {
      archive->is_new_ = true;
      // A new archive starts inside an update. AddEntry therefore raises the depth to 2 and
      // CloseEntry lowers it to 1 without committing; the file takes its name only when this first
      // level ends.
      archive->depth_ = 1;
    }
  } else {
    error = archive->OpenExisting();
  }
  if (error != err::kOk) {
    TraceLog::log(0, u"\nCreateZip(%s, %s) -> ERR 0x%x\n", path,
                  create_new ? u"New" : u"Old", error);
    archive->Close();
    return error;
  }
  *out = std::move(archive);
  return err::kOk;
}

ErrorCode ZipArchive::OpenExisting() {
  const ErrorCode error =
      BufferedFileStream::Open(path_, false, platform::kShareNone,
                               platform::CreateDisposition::kOpenExisting, kReadBufferSize,
                               &reader_);
  if (error != err::kOk) return error;
  return RereadDirectory();
}

// Replaces the entry list and directory positions with what the current reader yields, even when
// parsing returns an error. Without a reader there is nothing to fall back on, so the archive
// becomes closed.
ErrorCode ZipArchive::RereadDirectory() {
  if (!reader_) {
    entries_.clear();
    closed_ = true;
    return err::kInvalidHandle;
  }
  ZipDirectory directory;
  const ErrorCode error = ReadZipDirectory(reader_.get(), &directory);
  entries_ = std::move(directory.entries);
  directory_start_ = directory.directory_start;
  end_record_pos_ = directory.end_record_pos;
  return error;
}

// Searches from the back, so among duplicates the latest in the list wins: with a, b, a the result
// for a is index 2. An empty list gives -1.
ptrdiff_t ZipArchive::FindEntry(std::u16string_view name) const {
  for (size_t i = entries_.size(); i-- > 0;) {
    if (entries_[i]->name == name) return static_cast<ptrdiff_t>(i);
  }
  return -1;
}

// Only the outermost call creates a target; nested calls just count. A successful call must be
// matched by one CommitUpdate, while a failed one leaves depth_ unchanged and needs none. After an
// inner abort, further nesting is refused until the outermost level has ended.
ErrorCode ZipArchive::BeginUpdate() {
  if (closed_) return err::kInvalidHandle;
  if (depth_ > 0) {
    if (aborted_) return err::kZipUpdateAborted;
    ++depth_;
    return err::kOk;
  }
  aborted_ = false;
  const ErrorCode error =
      CreateTempArchive(FolderOfPath(path_), kUpdateBufferSize, &target_path_, &writer_);
  if (error != err::kOk) return error;
  depth_ = 1;
  return err::kOk;
}

// On success the update level stays open until CloseEntry commits it. The checks that can fail
// without touching the target come before BeginUpdate, so they return with nothing to undo.
ErrorCode ZipArchive::AddEntry(std::u16string_view name, const ZipFileInfo& info,
                               std::u16string_view password, int level, bool compute_crc,
                               bool aes, ZipEntryStream** stream) {
  *stream = nullptr;
  if (closed_) return err::kInvalidHandle;
  if (open_stream_) return err::kBusy;
  NewEntry made;
  ErrorCode error = MakeNewEntry(name, info, password, level, compute_crc, aes, &made);
  if (error != err::kOk) return error;
  if (entries_.size() >= kMaxEntries) return err::kFileTooLarge;

  error = BeginUpdate();
  if (error != err::kOk) return error;

  std::unique_ptr<ZipEntryStream> created;
  // New data goes at the end of the target. The seek is needed because OpenEntry can read an entry
  // back through the same writer_, which may leave the position elsewhere.
  const uint64_t offset = writer_->Size();
  error = offset > kMaxOffset ? err::kFileTooLarge : writer_->Seek(offset);
  if (error == err::kOk) {
    made.entry->header_offset = static_cast<uint32_t>(offset);
    std::unique_ptr<Deflater> engine = level >= 1 ? std::move(cached_deflater_) : nullptr;
    error = ZipEntryStream::CreateWriter(writer_.get(), made.entry.get(), std::move(made.name_utf8),
                                         std::move(made.options), made.encryption_pending,
                                         std::move(engine), &created);
  }
  // This marks the whole update as aborted, not just this level: entries added earlier under an
  // enclosing BeginUpdate are discarded too when that level ends.
  if (error != err::kOk) {
    (void)CommitUpdate(false);  // undoing the update; the error that ended it is the one to report
    return error;
  }
  // The stream was given a raw pointer to the entry. Moving the owning pointer into the list does
  // not move the entry itself, so that pointer stays valid as the list grows.
  entries_.push_back(std::move(made.entry));
  open_stream_ = std::move(created);
  *stream = open_stream_.get();
  return err::kOk;
}

// Appends an entry whose bytes are already complete, opening and committing its own level. Outside
// an enclosing update, each call therefore rewrites the archive; wrap several calls in BeginUpdate
// and CommitUpdate to pay for that once.
ErrorCode ZipArchive::AddPreparedEntry(const PreparedEntry& prepared) {
  if (closed_) return err::kInvalidHandle;
  if (open_stream_) return err::kBusy;
  if (!prepared.finished()) return err::kInvalidParameter;
  if (entries_.size() >= kMaxEntries) return err::kFileTooLarge;
  ErrorCode error = BeginUpdate();
  if (error != err::kOk) return error;
  const std::string_view bytes = prepared.bytes();
  const uint64_t offset = writer_->Size();
  // Checking the end rather than the start also guarantees that the byte count fits the 32-bit
  // length passed to Write.
  if (offset + bytes.size() > kMaxOffset) error = err::kFileTooLarge;
  if (error == err::kOk) error = writer_->Seek(offset);
  if (error == err::kOk) error = writer_->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (error != err::kOk) {
    (void)CommitUpdate(false);  // undoing the update; the write's error is the one to report
    return error;
  }
  std::unique_ptr<ZipEntry> entry = prepared.CopyEntry();
  // The prepared entry knows nothing of its place in this archive, so the copy gets its offset
  // here.
  entry->header_offset = static_cast<uint32_t>(offset);
  entries_.push_back(std::move(entry));
  return CommitUpdate(true);
}

ErrorCode ZipArchive::OpenEntry(std::u16string_view name, std::u16string_view password,
                                ZipEntryStream** stream) {
  *stream = nullptr;
  if (closed_) return err::kInvalidHandle;
  if (open_stream_) return err::kBusy;
  const ptrdiff_t index = FindEntry(name);
  if (index < 0) return err::kFileNotFound;
  ZipEntry* entry = entries_[static_cast<size_t>(index)].get();
  std::string password_utf8;
  ErrorCode error = PasswordToUtf8(password, &password_utf8);
  if (error != err::kOk) return error;

  EntryPlacement placement;
  ByteStream* source = nullptr;
  // An entry added in the current update exists only in the target, so it is read back through
  // writer_, with sizes taken from its in-memory record. Its data starts after the fixed header,
  // the name and the extra field: a header at 1000 with a 30-byte fixed part, a 5-byte name and no
  // extra field puts the data at 1035.
  if (entry->written()) {
    const CentralRecord& record = *entry->record;
    source = writer_.get();
    placement.region = GetLe32(record.data() + central::kCompressedSize);
    placement.dos_time = GetLe16(record.data() + central::kTime);
    placement.data_offset = uint64_t{entry->header_offset} + kLocalHeaderSize +
                            ToUtf8(entry->name).size() +
                            GetLe16(record.data() + central::kExtraLength);
  } else {
    if (!reader_) return err::kInvalidHandle;
    source = reader_.get();
    uint8_t header[kLocalHeaderSize];
    error = reader_->Seek(entry->header_offset);
    if (error == err::kOk) error = reader_->ReadFully(header, sizeof(header), err::kZipTruncated);
    if (error != err::kOk) return error;
    if (GetLe32(header) != kLocalHeaderSignature) return err::kZipCorrupted;
    // The size comes from the central record, as other readers take it; the local
    // header only says where the data begins.
    placement.region = entry->compressed_size;
    placement.dos_time = GetLe16(header + local::kTime);
    // Name and extra lengths must come from the local header here, since a zip file may give its
    // central record an extra field of another length.
    placement.data_offset = uint64_t{entry->header_offset} + kLocalHeaderSize +
                            GetLe16(header + local::kNameLength) +
                            GetLe16(header + local::kExtraLength);
    // Entry data lies before the central directory; anything else is a damaged archive.
    if (placement.data_offset + placement.region > directory_start_) return err::kZipCorrupted;
  }
  std::unique_ptr<Inflater> engine =
      entry->method == kMethodDeflated ? std::move(cached_inflater_) : nullptr;
  std::unique_ptr<ZipEntryStream> created;
  error = ZipEntryStream::CreateReader(source, entry, placement, std::move(password_utf8),
                                       std::move(engine), &created);
  if (error != err::kOk) return error;
  open_stream_ = std::move(created);
  *stream = open_stream_.get();
  return err::kOk;
}

// Ends the one open stream; any other pointer is rejected. A reader reports its status and affects
// no update level. A writer is finished first, and its result decides whether the level is kept or
// aborted; a finishing error takes precedence over a commit error.
ErrorCode ZipArchive::CloseEntry(ZipEntryStream* stream) {
  if (stream == nullptr || stream != open_stream_.get()) return err::kInvalidParameter;
  if (!stream->writing()) {
    const ErrorCode error = stream->status();
    // The inflater is worth keeping only during an update, because the outermost commit empties
    // both caches.
    if (depth_ > 0 && error == err::kOk) {
      if (auto engine = stream->TakeInflater()) cached_inflater_ = std::move(engine);
    }
    open_stream_.reset();
    return error;
  }
  const ErrorCode error = stream->Finish(true);
  if (error == err::kOk) {
    if (auto engine = stream->TakeDeflater()) cached_deflater_ = std::move(engine);
  }
  // The stream must be gone before CommitUpdate, which treats a writer still open at the outermost
  // level as half-written and would abort the update.
  open_stream_.reset();
  const ErrorCode commit_error = CommitUpdate(error == err::kOk);
  return error != err::kOk ? error : commit_error;
}

// Deletion just drops the entry from the list; its bytes disappear because the commit copies only
// listed entries. An entry written in the current update is refused, as its data is already in the
// target. If the commit fails, rereading the directory brings the entry back.
ErrorCode ZipArchive::DeleteEntry(std::u16string_view name) {
  if (closed_) return err::kInvalidHandle;
  if (open_stream_) return err::kBusy;
  const ptrdiff_t index = FindEntry(name);
  if (index < 0) return err::kFileNotFound;
  if (entries_[static_cast<size_t>(index)]->written()) return err::kZipEntryInUse;
  const ErrorCode error = BeginUpdate();
  if (error != err::kOk) return error;
  entries_.erase(entries_.begin() + index);
  return CommitUpdate(true);
}

// Unlike DeleteEntry, this starts no update and changes only the list in memory. The removal
// reaches the file with the next successful commit, and an aborted update undoes it by rereading
// the directory.
ErrorCode ZipArchive::RemoveEntryAt(size_t index) {
  if (index >= entries_.size()) return err::kNoSuchFileOrDirectory;
  if (entries_[index]->written()) return err::kZipEntryInUse;
  if (open_stream_ && open_stream_->entry() == entries_[index].get()) return err::kBusy;
  entries_.erase(entries_.begin() + static_cast<ptrdiff_t>(index));
  return err::kOk;
}

ErrorCode ZipArchive::GetEntryInfo(size_t index, std::u16string* name, ZipFileInfo* info) const {
  if (index >= entries_.size()) return err::kNoSuchFileOrDirectory;
  const ZipEntry& e = *entries_[index];
  if (name) *name = e.name;
  if (info) {
    info->mask = kInfoListed;
    info->attributes = e.attributes | (e.encrypted() ? kListedEncryptedAttribute : 0);
    info->modified = e.modified;
    info->size = e.size;
    info->crc = e.crc;
  }
  return err::kOk;
}

// Ends one level; only the last one touches the file. An abort is sticky: at depth 3, one call
// with keep false followed by two with keep true still discards everything.
ErrorCode ZipArchive::CommitUpdate(bool keep) {
  if (depth_ == 0) return err::kInvalidFunction;
  if (!keep) aborted_ = true;
  if (--depth_ > 0) return err::kOk;

  if (open_stream_) {
    // A writer left open at the end of the update cannot be committed half-written.
    if (open_stream_->writing()) aborted_ = true;
    // An open stream refers to the reader or the writer, both of which are about to be closed or
    // replaced, so it has to go first.
    open_stream_.reset();
  }
  cached_deflater_.reset();
  cached_inflater_.reset();

  // Undoing a new archive leaves no file behind it, so the object closes. An existing archive
  // still has its old file, and rereading it drops added entries and restores removed ones.
  if (aborted_) {
    DiscardTarget();
    if (is_new_) {
      closed_ = true;
      entries_.clear();
    } else {
      (void)RereadDirectory();  // back to what the file holds; an unreadable file shows at the next call
    }
    return err::kOk;
  }

  std::vector<uint32_t> offsets;
  std::vector<uint32_t> positions;
  uint64_t start = 0;
  uint64_t end = 0;
  // New offsets are collected apart from the entries, because copying still needs each kept
  // entry's old header_offset and directory_pos to find it in the old file.
  ErrorCode error = WriteUpdate(&offsets, &positions, &start, &end, true);
  if (error == err::kOk) error = InstallTarget();
  if (error != err::kOk) {
    DiscardTarget();
    if (is_new_) {
      closed_ = true;
      entries_.clear();
    } else {
      (void)RereadDirectory();  // back to what the file holds; the update's error is the one to report
    }
    return error;
  }
  // The reader now serves the new file, so the entries take their new positions. Clearing the
  // written flag sends later OpenEntry calls to the reader, and the in-memory records are no
  // longer needed.
  for (size_t i = 0; i < entries_.size(); ++i) {
    ZipEntry& e = *entries_[i];
    e.header_offset = offsets[i];
    e.directory_pos = positions[i];
    e.flags &= static_cast<uint8_t>(~kEntryWritten);
    e.record.reset();
  }
  directory_start_ = start;
  end_record_pos_ = end;
  is_new_ = false;
  return err::kOk;
}

// Copies a kept entry to the writer's current position without decompressing or decrypting it. The
// fixed header and the name are written separately, because the re-encoded name may differ in
// length from the old one; the extra field, the data and any descriptor follow as one unbroken
// run. The caller must have made sure that reader_ exists.
ErrorCode ZipArchive::CopyEntry(const ZipEntry& entry, uint32_t* new_offset) {
  uint8_t header[kLocalHeaderSize];
  ErrorCode error = reader_->Seek(entry.header_offset);
  if (error == err::kOk) error = reader_->ReadFully(header, sizeof(header), err::kZipTruncated);
  if (error != err::kOk) return error;
  if (GetLe32(header) != kLocalHeaderSignature) return err::kZipCorrupted;
  const uint16_t old_name_length = GetLe16(header + local::kNameLength);
  const uint16_t extra_length = GetLe16(header + local::kExtraLength);
  const bool descriptor = (GetLe16(header + local::kFlags) & kGpDataDescriptor) != 0;
  const uint64_t source = uint64_t{entry.header_offset} + kLocalHeaderSize + old_name_length;
  const uint64_t length =
      uint64_t{extra_length} + entry.compressed_size + (descriptor ? kDataDescriptorSize : 0);
  // The run must end before the old central directory. This also catches damaged lengths before
  // anything is written to the target.
  if (source + length > directory_start_) return err::kZipCorrupted;

  std::string name_utf8;
  error = EntryNameToUtf8(entry.name, &name_utf8);
  if (error != err::kOk) return error;
  const uint64_t offset = writer_->Tell();
  if (offset > kMaxOffset) return err::kFileTooLarge;
  *new_offset = static_cast<uint32_t>(offset);
  PutLe16(header + local::kNameLength, static_cast<uint16_t>(name_utf8.size()));
  error = writer_->Write(header, sizeof(header));
  if (error == err::kOk) error = writer_->Write(name_utf8.data(), static_cast<uint32_t>(name_utf8.size()));
  if (error != err::kOk) return error;

  error = reader_->Seek(source);
  if (error != err::kOk) return error;
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(length, kCopyChunk)));
  uint64_t left = length;
  while (left > 0) {
    // A run of 150000 bytes goes in pieces of 65536, 65536 and 18928. An empty run skips the loop.
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(left, kCopyChunk));
    uint32_t got = 0;
    error = reader_->Read(chunk.data(), n, &got);
    if (error != err::kOk) return error;
    if (got != n) return err::kReadFault;
    error = writer_->Write(chunk.data(), n);
    if (error != err::kOk) return error == err::kWriteFault ? err::kDiskFull : error;
    left -= n;
  }
  return err::kOk;
}

// Completes the target. With durable set it also flushes and closes it and drops writer_;
// otherwise the writer stays open so that its file can be detached. An early error leaves the
// writer open as well, and the caller has to discard the target.
ErrorCode ZipArchive::WriteUpdate(std::vector<uint32_t>* header_offsets,
                                  std::vector<uint32_t>* directory_positions,
                                  uint64_t* directory_start, uint64_t* end_record_pos, bool durable) {
  if (entries_.size() > kMaxEntries) return err::kFileTooLarge;
  header_offsets->assign(entries_.size(), 0);
  directory_positions->assign(entries_.size(), 0);
  ErrorCode error = writer_->Seek(writer_->Size());
  if (error != err::kOk) return error;

  // (a) The kept entries follow the new ones, copied as they are.
  for (size_t i = 0; i < entries_.size(); ++i) {
    const ZipEntry& e = *entries_[i];
    if (e.written()) {
      (*header_offsets)[i] = e.header_offset;
      continue;
    }
    if (!reader_) return err::kInvalidHandle;
    error = CopyEntry(e, &(*header_offsets)[i]);
    if (error != err::kOk) return error;
  }

  // (b) The central directory in list order.
  const uint64_t start = writer_->Tell();
  // Data order and list order can differ. With A and B kept and C new, the data lies as C, A, B
  // while the directory still lists A, B, C.
  for (size_t i = 0; i < entries_.size(); ++i) {
    const ZipEntry& e = *entries_[i];
    CentralRecord record{};
    if (e.written()) {
      record = *e.record;
    } else {
      // The reader is known to exist here, since the copy loop returns an error for a kept entry
      // without one. Starting from the old record carries over its other fields; the offset must
      // be replaced because the data has moved.
      error = reader_->Seek(e.directory_pos);
      if (error == err::kOk) {
        error = reader_->ReadFully(record.data(), kCentralRecordSize, err::kZipTruncated);
      }
      if (error != err::kOk) return error;
      PutLe32(record.data() + central::kSignature, kCentralRecordSignature);
    }
    PutLe32(record.data() + central::kHeaderOffset, (*header_offsets)[i]);
    std::string name_utf8;
    error = EntryNameToUtf8(e.name, &name_utf8);
    if (error != err::kOk) return error;
    const uint64_t position = writer_->Tell();
    if (position > kMaxOffset) return err::kFileTooLarge;
    (*directory_positions)[i] = static_cast<uint32_t>(position);
    const std::vector<uint8_t> bytes = CentralRecordBytes(record, name_utf8, e.aes(), e.method);
    error = writer_->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (error != err::kOk) return error;
  }

  // (c) The end record; (d) the copy made durable, unless the caller does that.
  const uint64_t end = writer_->Tell();
  // This bound also keeps the directory's start and size within the 32 bits of the casts below.
  if (end + kEndRecordSize > kMaxOffset) return err::kFileTooLarge;
  const auto end_record = MakeEndRecord(static_cast<uint16_t>(entries_.size()),
                                        static_cast<uint32_t>(end - start),
                                        static_cast<uint32_t>(start));
  error = writer_->Write(end_record.data(), end_record.size());
  *directory_start = start;
  *end_record_pos = end;
  if (!durable) return error;  // the caller makes the copy durable and closes it
  if (error == err::kOk) error = writer_->Flush();
  // The close runs even after an error, so the handle is released; the earlier error is still the
  // one returned.
  const ErrorCode close_error = writer_->Close();
  writer_.reset();
  if (error == err::kOk) error = close_error;
  return error;
}

// Puts the closed target in place and reopens the reader on it. WriteUpdate must have run with
// durable set, so that the data is flushed before it takes the name.
ErrorCode ZipArchive::InstallTarget() {
  platform::FileSystem& fs = Files();
  if (is_new_) {
    ErrorCode error = fs.MoveFile(target_path_, path_);
    if (error != err::kOk) return error;
    // An empty target_path_ tells DiscardTarget that there is no temporary file left to delete.
    target_path_.clear();
    return BufferedFileStream::Open(path_, false, platform::kShareNone,
                                    platform::CreateDisposition::kOpenExisting, kReadBufferSize,
                                    &reader_);
  }
  FileTime creation = 0;
  FileTime last_write = 0;
  // The times are read while the old file is still open, so that the replacement can keep its
  // creation and last write times. The reader was opened without sharing and is closed before the
  // file is replaced.
  ErrorCode error = reader_->file()->GetTimes(&creation, nullptr, &last_write);
  if (error != err::kOk) return error;
  (void)reader_->Close();  // a reader has nothing to flush
  reader_.reset();
  error = ReplaceWithTemp(target_path_, path_);
  if (error == err::kOk) {
    target_path_.clear();
    // Losing the times is no reason to undo the update.
    const ErrorCode times_error = fs.SetTimes(path_, &creation, nullptr, &last_write);
    if (times_error != err::kOk) {
      TraceLog::log(0, u"SetFileTime(%s) -> ERR 0x%x\n", path_, times_error);
    }
  }
  // The path is reopened even when the replacement failed, because CommitUpdate then needs a
  // reader to restore the old entry list.
  const ErrorCode open_error =
      BufferedFileStream::Open(path_, false, platform::kShareNone,
                               platform::CreateDisposition::kOpenExisting, kReadBufferSize,
                               &reader_);
  return error != err::kOk ? error : open_error;
}

void ZipArchive::DiscardTarget() {
  if (writer_) {
    (void)writer_->Close();  // discarded: the target is deleted below
    writer_.reset();
  }
  if (!target_path_.empty()) {
    const ErrorCode error = Files().DeleteFile(target_path_);
    if (error != err::kOk && error != err::kFileNotFound) {
      TraceLog::log(0, u"DeleteFile(%s) -> ERR 0x%x\n", target_path_, error);
    }
    target_path_.clear();
  }
}

// Levels are aborted while the reader is still open, because undoing an update rereads the
// directory. Repeated calls are harmless, which the destructor relies on.
ErrorCode ZipArchive::Close() {
  open_stream_.reset();
  while (depth_ > 0) (void)CommitUpdate(false);  // closing undoes what was not committed
  // Catches a writer left after the depth was set to zero directly, as FinishNewZip does.
  if (writer_) DiscardTarget();
  if (reader_) {
    (void)reader_->Close();  // a reader has nothing to flush
    reader_.reset();
  }
  entries_.clear();
  cached_deflater_.reset();
  cached_inflater_.reset();
  closed_ = true;
  return err::kOk;
}

// Finishes an open writer unless aborting, then ends the remaining levels, keeping them only while
// no error has occurred. The first error is returned; an abort always returns kOk.
ErrorCode DestroyZip(std::unique_ptr<ZipArchive> archive, bool abort) {
  if (!archive) return err::kInvalidParameter;
  ErrorCode result = err::kOk;
  if (archive->open_stream_ && archive->open_stream_->writing() && !abort) {
    result = archive->CloseEntry(archive->open_stream_.get());
  }
  archive->open_stream_.reset();
  while (archive->depth_ > 0) {
    const ErrorCode error = archive->CommitUpdate(!abort && result == err::kOk);
    if (error != err::kOk && result == err::kOk) result = error;
  }
  if (result != err::kOk && !abort) {
    TraceLog::log(0, u"DestroyZip(%s) -> ERR 0x%x\n", archive->path_, result);
  }
  archive->Close();
  return abort ? err::kOk : result;
}

}  // namespace talvo

namespace talvo {

ErrorCode FinishNewZip(std::unique_ptr<ZipArchive> archive, std::unique_ptr<UnnamedArchive>* out) {
  out->reset();
  if (!archive) return err::kInvalidParameter;
  // Only a new archive at its initial level with no open stream can be handed over. Others are
  // completed here, so a caller can receive kOk with a null *out; an aborted new archive gives the
  // same result.
  if (!archive->is_new_ || archive->depth_ != 1 || archive->open_stream_) {
    return DestroyZip(std::move(archive), false);
  }
  ErrorCode error = err::kOk;
  if (!archive->aborted_) {
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> positions;
    uint64_t start = 0;
    uint64_t end = 0;
    error = archive->WriteUpdate(&offsets, &positions, &start, &end, false);
    std::unique_ptr<platform::File> file;
    if (error == err::kOk) error = archive->writer_->DetachFile(&file);
    if (error == err::kOk) {
      *out = std::make_unique<UnnamedArchive>(std::move(file), std::move(archive->target_path_), archive->path_);
      // A moved-from string has unspecified contents. Clearing it keeps Close from deleting the
      // file that now belongs to the UnnamedArchive.
      archive->target_path_.clear();
    } else {
      TraceLog::log(0, u"FinishNewZip(%s) -> ERR 0x%x\n", archive->path_, error);
    }
  }
  // With the depth at zero, Close skips CommitUpdate and goes straight to discarding the writer
  // and any target path that is left.
  archive->depth_ = 0;
  archive->Close();  // discards what was not handed over
  return error;
}

}  // namespace talvo
