#pragma once
// Reads FTP replies from the control connection: lines end with a line feed; a line that
// begins with three digits and a blank ends the reply and gives its code; the other
// lines (the body of a multi-line reply) go to the session log as they arrive. Replies are
// parsed in place in a buffer of kBufferSize bytes; a longer line is cut into pieces, of
// which only the first can end a reply.
//
// Threading: belongs to its session's thread.

#include <cstddef>
#include <string>

#include "base/error_code.h"

namespace talvo {

class FtpSessionLog;

// Where the reader gets its bytes: *received 0 with success means the peer closed.
class FtpByteSource {
 public:
  virtual ~FtpByteSource() = default;
  virtual ErrorCode Receive(void* buffer, size_t size, size_t* received) = 0;
};

class FtpReplyReader {
 public:
  static constexpr size_t kBufferSize = 1048;
  // A reply that goes on past this many bytes is not an FTP reply (0x200001F6).
  static constexpr size_t kMaxReplyBytes = 1024 * 1024;

  // Reads one whole reply and sets *code. The server closing the connection gives
  // 0x200001FA, a receive failure its code; either way the partial line and
  // "RcvErr <message>" are logged.
  ErrorCode Read(FtpByteSource& source, FtpSessionLog& log, int* code);

  // The text of the last reply after its code and blank, without the line end; valid
  // until the next Read.
  const std::string& text() const { return text_; }
  // Drops whatever was received but not yet read (after the connection changed).
  void Reset() { read_ = end_ = 0; continuation_ = false; }

 private:
  // Handles one line; true when it ended the reply.
  bool TakeLine(const char* line, size_t size, bool cut, FtpSessionLog& log, int* code);

  char buffer_[kBufferSize];
  size_t read_ = 0;
  size_t end_ = 0;
  bool continuation_ = false;  // the next line continues one that was cut
  std::string text_;
};

}  // namespace talvo
