// File transfers (RETR/STOR) and directory listings (LIST) of a session.

#include <algorithm>
#include <cstring>

#include "core/trace_log.h"
#include "ftp/ftp_session.h"
#include "platform/clock/clock.h"
#include "platform/device.h"

namespace talvo {
namespace {

constexpr uint32_t kChunk = 16384;
constexpr uint32_t kProgressFromSize = 24577;

}  // namespace

// The data connection is opened only once the path is resolved and the type is binary, so failures
// up to there return at once. After that, every way out of the loop runs through CloseData, and an
// error from the copy takes precedence over one from closing.
ErrorCode FtpSession::Transfer(std::u16string_view remote_path, uint32_t size, bool download,
                               FtpLocalStream& local, FtpProgressCallback progress,
                               void* context) {
  std::string server_path;
  ErrorCode rc = ServerPath(remote_path, &server_path);
  if (rc != 0) return rc;
  rc = EnsureType(TransferType::kBinary);
  if (rc != 0) return rc;
  rc = OpenData(download ? "RETR" : "STOR", server_path);
  if (rc != 0) return rc;

  std::vector<uint8_t> buffer(kChunk);
  uint32_t done = 0;
  bool server_closed = false;
  ErrorCode copy = 0;
  while (done < size) {
    const uint32_t want = std::min(kChunk, size - done);
    if (download) {
      size_t got = 0;
      copy = data_->Receive(buffer.data(), want, &got);
      if (copy != 0) break;
      if (got == 0) {
        server_closed = true;
        break;
      }
      uint32_t written = 0;
      copy = local.Write(buffer.data(), static_cast<uint32_t>(got), &written);
      if (copy == 0 && written < got) copy = err::kDiskFull;
      if (copy != 0) break;
      done += static_cast<uint32_t>(got);
    } else {
      uint32_t got = 0;
      copy = local.Read(buffer.data(), want, &got);
      // A local file shorter than the announced size must end as an error, because a read of zero
      // bytes would otherwise leave done unchanged and repeat the loop forever.
      if (copy == 0 && got == 0) copy = err::kHandleEof;
      if (copy != 0) break;
      copy = data_->SendAll(buffer.data(), got);
      if (copy != 0) break;
      done += got;
    }
    if (size >= kProgressFromSize && progress != nullptr) {
      // The product needs 64 bits: from 42,949,673 bytes on, done * 100 no longer fits in 32.
      const int percent = static_cast<int>(static_cast<uint64_t>(done) * 100 / size);
      // Values of 99 and above are held back; a 32768-byte transfer moved in full chunks reports
      // 50 and then goes straight to the closing -1.
      if (percent < 99 && progress(percent, context) < 0) {
        copy = err::kAborted;
        break;
      }
    }
  }
  // This call is made after failures too. A negative answer turns even a fully copied transfer
  // into an aborted one, but does not replace an earlier error.
  if (progress != nullptr && progress(-1, context) < 0 && copy == 0) copy = err::kAborted;

  const bool complete = !download || done == size || server_closed;
  const ErrorCode close = CloseData(complete);
  rc = copy != 0 ? copy : close;
  // A download that ended early is not a copy of the file, whatever the server says.
  if (rc == 0 && download && done < size) rc = err::kFtpClosedByRemote;
  if (rc != 0) {
    TraceLog::logError(0, download ? u"FTP: download failed" : u"FTP: upload failed", rc);
    // The partial upload is removed only while the control connection is still there; the result
    // of Delete is dropped so that the caller gets the transfer's error.
    if (!download && control_) Delete(remote_path);
  }
  return rc;
}

ErrorCode FtpSession::ListBegin(std::u16string_view folder, FtpListing* listing) {
  *listing = FtpListing();
  listing->buffer.resize(FtpListing::kInitialBuffer);
  ErrorCode rc = ChangeFolder(folder, true);
  if (rc == 0) rc = EnsureType(TransferType::kAscii);
  // LIST goes out without a path, so it depends on the folder change above.
  if (rc == 0) rc = OpenData("LIST", "");
  if (rc != 0) {
    listing->buffer.clear();
    return rc;
  }
  listing->active = true;
  return 0;
}

// Hands out one entry per call. Unread bytes stay between begin and end for the next call, and the
// end of the listing is reported as kNoSuchFileOrDirectory.
ErrorCode FtpSession::ListNext(FtpListing* listing, FtpDirEntry* entry) {
  if (!listing->active || !data_) return err::kNoSuchFileOrDirectory;
  const int64_t now = FileTimeToUnixSeconds(clock_->LocalNow());
  auto& l = *listing;
  for (;;) {
    // Each complete line in the buffer.
    while (l.begin < l.end) {
      char* start = l.buffer.data() + l.begin;
      char* lf = static_cast<char*>(std::memchr(start, '\n', l.end - l.begin));
      if (lf == nullptr) break;
      size_t length = static_cast<size_t>(lf - start);
      // The line is passed before it is parsed, so one the parser rejects is not met again.
      l.begin += length + 1;
      if (l.skipping) {
        l.skipping = false;
        continue;
      }
      if (length > 0 && start[length - 1] == '\r') --length;
      if (ParseFtpListingLine(std::string_view(start, length), code_page_, now, entry)) {
        return 0;
      }
    }
    if (l.server_closed) {
      // A last line without a line end.
      const size_t length = l.end - l.begin;
      const bool skip = l.skipping;
      l.begin = l.end;
      l.skipping = false;
      if (length > 0 && !skip &&
          ParseFtpListingLine(std::string_view(l.buffer.data() + l.end - length, length),
                              code_page_, now, entry)) {
        return 0;
      }
      return err::kNoSuchFileOrDirectory;
    }
    // Moves the unfinished line to the front to make room: begin 100 and end 130 become 0 and 30.
    if (l.begin > 0) {
      std::memmove(l.buffer.data(), l.buffer.data() + l.begin, l.end - l.begin);
      l.end -= l.begin;
      l.begin = 0;
    }
    // A full buffer would leave Receive no room, and zero bytes received would pass for the
    // server's close.
    if (l.end == l.buffer.size()) {
      if (l.buffer.size() + FtpListing::kGrowBy <= FtpListing::kMaxBuffer) {
        l.buffer.resize(l.buffer.size() + FtpListing::kGrowBy);
      } else {
        // No listing line is this long: drop it up to its line end.
        l.end = 0;
        l.skipping = true;
      }
    }
    size_t got = 0;
    const ErrorCode rc = data_->Receive(l.buffer.data() + l.end, l.buffer.size() - l.end, &got);
    if (rc != 0) return rc;
    if (got == 0) {
      l.server_closed = true;
    } else {
      l.end += got;
    }
  }
}

ErrorCode FtpSession::ListEnd(FtpListing* listing) {
  if (!listing->active) return 0;
  const ErrorCode rc = CloseData(listing->server_closed);
  *listing = FtpListing();
  return rc;
}

}  // namespace talvo
