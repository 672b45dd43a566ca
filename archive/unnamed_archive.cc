/*
 * Takes a finished temporary file through two ordered steps, flush with close and then rename,
 * with one flag recording the success of each. The destructor runs Discard, which does nothing
 * after a successful rename.
 */
#include "archive/unnamed_archive.h"

#include "core/trace_log.h"
#include "platform/device.h"

namespace talvo {

UnnamedArchive::UnnamedArchive(std::unique_ptr<platform::File> file, std::u16string temp_path,
                               std::u16string path)
    : file_(std::move(file)), temp_path_(std::move(temp_path)), path_(std::move(path)) {}

UnnamedArchive::~UnnamedArchive() { Discard(); }

ErrorCode UnnamedArchive::MakeDurable() {
  // The handle is gone after the first call, so a repeat reports the recorded outcome instead of
  // flushing again.
  if (!file_) return durable_ ? err::kOk : err::kInvalidHandle;
  ErrorCode error = file_->Flush();
  const ErrorCode close_error = file_->Close();
  file_.reset();
  // The flush error wins; the close error counts only after a good flush.
  if (error == err::kOk) error = close_error;
  durable_ = error == err::kOk;
  return error;
}

ErrorCode UnnamedArchive::Name() {
  if (!durable_) return err::kInvalidFunction;
  if (named_) return err::kOk;
  const ErrorCode error = platform::CurrentDevice()->files().MoveFile(temp_path_, path_);
  if (error != err::kOk) return error;
  named_ = true;
  return err::kOk;
}

void UnnamedArchive::Discard() {
  if (named_) return;
  if (file_) {
    (void)file_->Close();  // discarded: the file is deleted below
    file_.reset();
  }
  if (temp_path_.empty()) return;
  const ErrorCode error = platform::CurrentDevice()->files().DeleteFile(temp_path_);
  if (error != err::kOk && error != err::kFileNotFound) {
    TraceLog::log(0, u"DeleteFile(%s) -> ERR 0x%x\n", temp_path_, error);
  }
  temp_path_.clear();
}

}  // namespace talvo
