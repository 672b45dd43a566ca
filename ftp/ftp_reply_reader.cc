/*
 * Collects a server reply line by line from a byte source, logs the lines and returns the code of
 * the one that ends the reply. Read splits the buffer at line feeds and TakeLine decides whether a
 * line is the final one. Bytes left between read_ and end_ stay for the next call, so when "150
 * ..." and "226 ..." arrive together the second Read can answer without receiving.
 */
#include "ftp/ftp_reply_reader.h"

#include <cstdio>
#include <cstring>

#include "base/text.h"
#include "core/error_text.h"
#include "ftp/ftp_session_log.h"

namespace talvo {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The error's message for "RcvErr %s": its text in UTF-8, at most 256 bytes.
std::string ReceiveErrorMessage(ErrorCode code) {
  std::string text;
  if (!Utf16ToUtf8(ErrorText(code), &text)) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "[Err %x]", code);
    return buffer;
  }
  if (text.size() > 256) {
    // Steps back over UTF-8 continuation bytes so that no character is split: if a three-byte one
    // starts at 255, 255 bytes remain.
    size_t cut = 256;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  return text;
}

}  // namespace

bool FtpReplyReader::TakeLine(const char* line, size_t size, bool cut, FtpSessionLog& log,
                              int* code) {
  const bool continues = continuation_;
  continuation_ = cut;
  if (size > 0 && line[size - 1] == '\r') --size;
  const std::string_view text(line, size);
  // A final line is three digits alone or followed by a blank. "230-Welcome" is body, and so is
  // the rest of a line that was cut, even if it begins with digits.
  const bool final_line = !continues && size >= 3 && IsDigit(line[0]) && IsDigit(line[1]) &&
                          IsDigit(line[2]) && (size == 3 || line[3] == ' ');
  if (!final_line) {
    log.AddLine(text);
    return false;
  }
  *code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
  // Keeps the text after the code in full; the shortening below affects only the log.
  text_.assign(size > 4 ? text.substr(4) : std::string_view());
  if (*code == 250) {
    log.AddLine("250 OK");
  } else if (*code == 150 && size > 25) {
    std::string shortened(text.substr(0, 18));
    shortened += "...";
    log.AddLine(shortened);
  } else {
    log.AddLine(text);
  }
  return true;
}

ErrorCode FtpReplyReader::Read(FtpByteSource& source, FtpSessionLog& log, int* code) {
  text_.clear();
  *code = 0;
  size_t consumed = 0;
  for (;;) {
    // Every complete line in the buffer first.
    while (read_ < end_) {
      const char* start = buffer_ + read_;
      const void* lf = std::memchr(start, '\n', end_ - read_);
      if (lf == nullptr) break;
      const size_t length = static_cast<size_t>(static_cast<const char*>(lf) - start);
      read_ += length + 1;
      consumed += length + 1;
      if (TakeLine(start, length, false, log, code)) return 0;
    }
    // With read_ above 0, moving the rest to the front makes room instead. Either way Receive is
    // offered at least one byte of space.
    if (read_ == 0 && end_ == kBufferSize) {
      // A line longer than the buffer: its first part is a line of its own.
      const bool done = TakeLine(buffer_, end_, true, log, code);
      consumed += end_;
      read_ = end_ = 0;
      // A final line that was cut ends the reply here; its rest reads as body later.
      if (done) return 0;
    }
    // Bounds a reply whose final line never comes.
    if (consumed > kMaxReplyBytes) {
      log.AddLine("RcvErr reply too long");
      return err::kFtpUnknownReply;
    }
    if (read_ > 0) {
      std::memmove(buffer_, buffer_ + read_, end_ - read_);
      end_ -= read_;
      read_ = 0;
    }
    size_t received = 0;
    ErrorCode rc = source.Receive(buffer_ + end_, kBufferSize - end_, &received);
    // Success with no bytes means the server closed the connection.
    if (rc == 0 && received == 0) rc = err::kFtpClosedByRemote;
    if (rc != 0) {
      if (end_ > read_) log.AddLine(std::string_view(buffer_ + read_, end_ - read_));
      // An unfinished line is logged, then dropped, so it cannot run into a later reply.
      read_ = end_ = 0;
      continuation_ = false;
      log.AddLine("RcvErr " + ReceiveErrorMessage(rc));
      return rc;
    }
    end_ += received;
  }
}

}  // namespace talvo
