/*
 * Drives an FtpSession through connecting, closing and showing its log. A session is connected
 * before the caller's pointer is filled, so after FtpOpen that pointer is set only on success.
 * After a failed connection the session is closed first and its log shown then, so that lines
 * added by closing are included. The log file of an earlier session is read back separately.
 */
#include "ftp/ftp_client.h"

#include "core/trace_log.h"
#include "ftp/ftp_settings.h"
#include "platform/device.h"

namespace talvo {
namespace {

std::u16string LogFilePath(std::u16string_view folder) {
  std::u16string path(folder);
  // An empty folder gives the bare file name, with no leading separator.
  if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
  path += kFtpLogFileName;
  return path;
}

}  // namespace

ErrorCode FtpOpen(std::unique_ptr<FtpSession>* session, std::u16string_view log_folder,
                  FtpLogView* view) {
  session->reset();
  FtpConnectionSettings settings;
  if (!LoadFtpSettings(&settings)) return err::kFtpNoServer;
  auto s = std::make_unique<FtpSession>();
  // Set before Connect, so that the Close on the failure path writes the log file too.
  if (!log_folder.empty()) s->set_log_file(LogFilePath(log_folder));
  const ErrorCode rc = s->Connect(settings);
  if (rc != 0) {
    TraceLog::logError(0, u"FtpOpen", rc);
    s->Close();
    if (view != nullptr) {
      view->ShowLog(s->log().bytes(), FtpLogCommands::kDone);
      return err::kAborted;
    }
    return rc;
  }
  *session = std::move(s);
  return 0;
}

ErrorCode FtpTest(const FtpConnectionSettings& settings, bool* secure, FtpLogView* view,
                  FtpSessionLog* log_out) {
  FtpSession session;
  const ErrorCode rc = session.Connect(settings);
  *secure = rc == 0 && session.secure();
  session.Close();
  if (rc != 0 && view != nullptr) view->ShowLog(session.log().bytes(), FtpLogCommands::kDone);
  if (log_out != nullptr) *log_out = session.log();
  return rc;
}

void FtpClose(std::unique_ptr<FtpSession>* session) {
  if (*session) (*session)->Close();
  session->reset();
}

bool FtpReadLog(std::u16string_view folder, FtpLogView* view) {
  platform::Device* device = platform::CurrentDevice();
  if (device == nullptr) return false;
  const std::u16string path = LogFilePath(folder);
  std::unique_ptr<platform::File> file;
  if (device->files().CreateFile(path, platform::kGenericRead, platform::kShareRead,
                                 platform::CreateDisposition::kOpenExisting, 0, &file) != 0) {
    return false;
  }
  std::string bytes;
  char buffer[16384];
  for (;;) {
    uint32_t read = 0;
    // A read error ends the loop like the end of the file, and what was read so far is still
    // shown.
    if (file->Read(buffer, sizeof(buffer), &read) != 0 || read == 0) break;
    bytes.append(buffer, read);
    // Checked after appending, so the text can pass kMaxBytes by up to one buffer.
    if (bytes.size() > FtpSessionLog::kMaxBytes) break;
  }
  (void)file->Close();  // a reader has nothing to flush
  // The file was opened without delete sharing, so it has to be closed before this deletes it.
  if (view != nullptr && view->ShowLog(bytes, FtpLogCommands::kOkClear)) {
    (void)device->files().DeleteFile(path);  // a log that stays is shown again next time
  }
  return true;
}

}  // namespace talvo
