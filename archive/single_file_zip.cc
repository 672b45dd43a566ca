/*
 * Streams one entry into a file under a temporary name and turns that file into a finished
 * archive. Create checks the arguments, opens the temporary file and sets up the stream that the
 * caller writes the data to. Complete ends the stream, appends the directory and closes the file;
 * Commit then moves it to path_, and Finish runs both. The flags completed_ and done_ enforce this
 * order, and once Commit or Discard has set done_, no later call touches a file.
 */
#include "archive/single_file_zip.h"

#include "archive/aes_crypto.h"
#include "archive/entry_record.h"
#include "archive/temp_archive.h"
#include "base/byte_order.h"
#include "platform/device.h"

namespace talvo {
namespace {

constexpr size_t kBufferSize = 32768;

}  // namespace

ErrorCode SingleFileZip::Create(std::u16string_view path, std::u16string_view name,
                                const ZipFileInfo& info, std::u16string_view password,
                                int level, bool compute_crc, bool aes,
                                std::unique_ptr<SingleFileZip>* out, unsigned deflate_threads) {
  if (level < 0 || level > 9) return err::kInvalidParameter;
  if (path.size() > kMaxArchivePath) return err::kFilenameTooLong;
  std::unique_ptr<SingleFileZip> zip(new SingleFileZip());
  zip->path_ = std::u16string(path);
  ErrorCode error = EntryNameToUtf8(name, &zip->name_utf8_);
  if (error != err::kOk) return error;
  if (zip->name_utf8_.empty()) return err::kInvalidParameter;
  EntryWriteOptions options;
  error = PasswordToUtf8(password, &options.password);
  if (error != err::kOk) return error;
  // This limit counts UTF-8 bytes, not characters, so it can only be tested on the converted
  // password.
  if (aes && options.password.size() > kAesMaxPasswordBytes) return kPasswordTooLong;
  options.level = level;
  options.aes = aes;
  options.compute_crc = compute_crc;
  options.deflate_threads = deflate_threads;

  // The checks above come first so that a refused call creates no file. Using the folder of the
  // final path keeps the later move within one folder.
  error = CreateTempArchive(FolderOfPath(path), kBufferSize, &zip->temp_path_, &zip->writer_);
  if (error != err::kOk) return error;

  ZipEntry& entry = zip->entry_;
  entry.name = std::u16string(name);
  entry.record = std::make_unique<CentralRecord>(
      BuildEntryRecord(info, level, platform::CurrentDevice()->clock().LocalNow()));
  entry.flags = kEntryWritten;
  entry.method = level >= 1 ? kMethodDeflated : kMethodStored;
  entry.attributes = (*entry.record)[central::kExternalAttributes];
  const bool has_password = !options.password.empty();
  const bool encrypt = EntryQualifiesForEncryption(info, has_password);
  // True for an entry that has a password but is not encrypted now, unless its attributes are
  // given and have bit 0x10 set. With a password and no kInfoAttributes in the mask it is true
  // whenever encrypt is false.
  const bool pending = has_password && !encrypt &&
                       ((info.mask & kInfoAttributes) == 0 || (info.attributes & 0x10) == 0);
  if (encrypt) MarkEntryEncrypted(entry.record.get(), &entry, aes);
  error = ZipEntryStream::CreateWriter(zip->writer_.get(), &entry, zip->name_utf8_,
                                       std::move(options), pending, nullptr, &zip->stream_);
  if (error != err::kOk) return error;  // the destructor removes the file
  *out = std::move(zip);
  return err::kOk;
}

SingleFileZip::~SingleFileZip() { Discard(); }

ErrorCode SingleFileZip::WriteDirectory() {
  // The stream has to end first: only then does Tell give the offset where the directory starts,
  // and only then are the CRC and sizes in entry_ final.
  ErrorCode error = stream_->Finish(false);
  if (error != err::kOk) return error;
  const uint64_t start = writer_->Tell();
  CentralRecord record = *entry_.record;
  PutLe32(record.data() + central::kHeaderOffset, 0);
  const std::vector<uint8_t> bytes =
      CentralRecordBytes(record, name_utf8_, entry_.aes(), entry_.method);
  const uint64_t end = start + bytes.size();
  // Tested in 64 bits before the casts below. A start of 0xFFFFFFF0 plus 60 directory bytes gives
  // 0x10000002C, which is refused here; in 32 bits it would wrap to 0x2C.
  if (end + kEndRecordSize > 0xFFFFFFFFull) return err::kFileTooLarge;
  const auto end_record =
      MakeEndRecord(1, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(start));
  error = writer_->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (error == err::kOk) error = writer_->Write(end_record.data(), end_record.size());
  if (error != err::kOk) return error;
  uint8_t values[12];
  PutLe32(values, entry_.crc);
  PutLe32(values + 4, entry_.compressed_size);
  PutLe32(values + 8, entry_.size);
  // This seek moves back into the local header, so it must follow the appended records. One write
  // covers the three adjacent fields.
  error = writer_->Seek(local::kCrc);
  if (error == err::kOk) error = writer_->Write(values, sizeof(values));
  if (error == err::kOk) error = writer_->Flush();
  return error;
}

ErrorCode SingleFileZip::Finish(uint32_t* crc, bool abort) {
  if (done_) return err::kInvalidFunction;
  if (abort) {
    Discard();
    return err::kOk;
  }
  const ErrorCode error = Complete();
  return error != err::kOk ? error : Commit(crc);
}

ErrorCode SingleFileZip::Complete() {
  if (done_ || completed_) return err::kInvalidFunction;
  ErrorCode error = WriteDirectory();
  // The file is closed even when the directory failed, and the earlier error is the one reported.
  const ErrorCode close_error = writer_->Close();
  if (error == err::kOk) error = close_error;
  if (error != err::kOk) {
    Discard();
    return error;
  }
  stream_.reset();
  writer_.reset();
  completed_ = true;
  return err::kOk;
}

ErrorCode SingleFileZip::Commit(uint32_t* crc) {
  if (done_ || !completed_) return err::kInvalidFunction;
  const ErrorCode error = ReplaceWithTemp(temp_path_, path_);
  if (error != err::kOk) {
    Discard();
    return error;
  }
  if (crc) *crc = entry_.crc;
  done_ = true;
  return err::kOk;
}

// Setting done_ first makes repeated calls, and the destructor after a Commit, do nothing. The
// stream goes before the writer it was created on, and the file, opened without sharing, is closed
// before it is deleted. An empty temp_path_ means Create failed before it had a file.
void SingleFileZip::Discard() {
  if (done_) return;
  done_ = true;
  stream_.reset();
  if (writer_) {
    (void)writer_->Close();  // discarded: the temporary copy is deleted below
    writer_.reset();
  }
  if (!temp_path_.empty()) {
    // Best effort: a copy left behind is removed by the next backup into the set.
    (void)platform::CurrentDevice()->files().DeleteFile(temp_path_);
  }
}

}  // namespace talvo
