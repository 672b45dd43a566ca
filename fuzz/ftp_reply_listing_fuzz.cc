// Fuzz target for what an FTP server sends: the reply reader (replies arriving in pieces
// of every size, including lines longer than its buffer) and the listing-line parser in
// each code page.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "ftp/ftp_connection_settings.h"
#include "ftp/ftp_listing.h"
#include "ftp/ftp_reply_reader.h"
#include "ftp/ftp_session_log.h"

namespace {

// Gives the input in pieces whose sizes come from the input itself, then the close.
class FuzzSource : public talvo::FtpByteSource {
 public:
  FuzzSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  talvo::ErrorCode Receive(void* buffer, size_t size, size_t* received) override {
    *received = 0;
    if (pos_ >= size_) return 0;
    const size_t piece = 1 + (data_[pos_] % 97) * 13;
    const size_t n = std::min({size, piece, size_ - pos_});
    std::memcpy(buffer, data_ + pos_, n);
    pos_ += n;
    *received = n;
    return 0;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    FuzzSource source(data, size);
    talvo::FtpReplyReader reader;
    talvo::FtpSessionLog log;
    int code = 0;
    for (int replies = 0; replies < 10000; ++replies) {
      if (reader.Read(source, log, &code) != 0) break;
      if (code < 0 || code > 999) __builtin_trap();
    }
    talvo::FtpLogHtml(log.bytes());
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int64_t now = talvo::FtpCalendarSeconds(2026, 3, 7, 9, 5);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    for (int32_t cp : {talvo::kFtpCodePageAnsi, talvo::kFtpCodePageOem, talvo::kFtpCodePageUtf8}) {
      talvo::FtpDirEntry entry;
      if (talvo::ParseFtpListingLine(line, cp, now, &entry) &&
          (entry.name.empty() || entry.name.size() > talvo::kFtpDirEntryNameMax)) {
        __builtin_trap();
      }
    }
    start = end + 1;
  }
  return 0;
}
