/*
 * Collects the session log in one byte string that stops growing at its limit, and turns log bytes
 * into an HTML page.
 */
#include "ftp/ftp_session_log.h"

#include "base/text.h"

namespace talvo {

void FtpSessionLog::Append(std::string_view bytes) {
  if (truncated_) return;
  // A piece that would cross the limit is dropped whole, not cut. The notice is added without a
  // check, so the log may end slightly past kMaxBytes.
  if (bytes_.size() + bytes.size() > kMaxBytes) {
    bytes_.append("\n[log truncated]\n");
    truncated_ = true;
    return;
  }
  bytes_.append(bytes);
}

void FtpSessionLog::AddLine(std::string_view text) {
  Append(text);
  if (text.empty() || text.back() != '\n') Append("\n");
}

void FtpSessionLog::AddLine(std::u16string_view text) { AddLine(ToUtf8(text)); }

std::u16string FtpLogHtml(std::string_view log_bytes) {
  const std::u16string text = FromUtf8(log_bytes);
  std::u16string page = u"<html><body>";
  page.reserve(text.size() + 32);
  for (char16_t c : text) {
    switch (c) {
      case u'\r': break;
      case u'\n': page += u"<br>"; break;
      case u'<': page += u"&lt;"; break;
      case u'>': page += u"&gt;"; break;
      case u'&': page += u"&amp;"; break;
      default: page.push_back(c);
    }
  }
  page += u"</body></html>";
  return page;
}

}  // namespace talvo
