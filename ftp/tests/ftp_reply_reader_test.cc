/*
 * These tests drive the reply reader through fake byte sources and compare the code, the text and
 * the session log it leaves behind. A source hands over bytes in chosen pieces, the reader joins
 * them into lines until a final line ends the reply, and the log receives each line as it should
 * be shown. The reader keeps unread bytes between calls, so a test that reads twice has to use the
 * same reader and source. The last test checks the log's HTML form by itself.
 */
#include "ftp/ftp_reply_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "ftp/ftp_session_log.h"

namespace talvo {
namespace {

// Hands out the given pieces one per receive, then reports the close (or an error).
class PieceSource : public FtpByteSource {
 public:
  explicit PieceSource(std::deque<std::string> pieces, ErrorCode at_end = 0)
      : pieces_(std::move(pieces)), at_end_(at_end) {}
  // Copies at most one piece, and what does not fit in the buffer stays at the front for the next
  // call. Once the pieces are used up it reports zero bytes with at_end_; a zero at_end_ thus
  // means an orderly close. An empty piece would look just like that close.
  ErrorCode Receive(void* buffer, size_t size, size_t* received) override {
    *received = 0;
    if (pieces_.empty()) return at_end_;
    std::string& p = pieces_.front();
    const size_t n = std::min(size, p.size());
    std::memcpy(buffer, p.data(), n);
    p.erase(0, n);
    if (p.empty()) pieces_.pop_front();
    *received = n;
    return 0;
  }

 private:
  std::deque<std::string> pieces_;
  ErrorCode at_end_;
};

// Turns "220" into the three pieces "2", "2" and "0", so every line is split at every possible
// place.
std::deque<std::string> ByteByByte(const std::string& s) {
  std::deque<std::string> out;
  for (char c : s) out.emplace_back(1, c);
  return out;
}

TEST(FtpReplyReaderTest, RepliesInPiecesBodyLinesAndTheLoggedFinalLine) {
  struct Case {
    const char* what;
    std::string bytes;
    int code;
    std::string text;
    std::string log;
  } cases[] = {
      {"single line", "220 Ready\r\n", 220, "Ready", "220 Ready\n"},
      {"multi-line", "230-Hello\r\n230-More\r\n 230 not final\r\n230 Done\r\n", 230, "Done",
       "230-Hello\n230-More\n 230 not final\n230 Done\n"},
      {"250 is logged shortly", "250 Directory successfully changed.\r\n", 250,
       "Directory successfully changed.", "250 OK\n"},
      {"long 150 is cut", "150 Opening BINARY mode data connection for x.zip\r\n", 150,
       "Opening BINARY mode data connection for x.zip", "150 Opening BINARY...\n"},
      {"short 150 stays", "150 Ok to send\r\n", 150, "Ok to send", "150 Ok to send\n"},
      {"bare line feeds and no text", "200\n", 200, "", "200\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case runs whole and then byte by byte, with a new reader and log, and both runs must
    // give the same result.
    for (bool split : {false, true}) {
      PieceSource source(split ? ByteByByte(c.bytes) : std::deque<std::string>{c.bytes});
      FtpReplyReader reader;
      FtpSessionLog log;
      int code = 0;
      ASSERT_EQ(reader.Read(source, log, &code), 0u);
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(reader.text(), c.text);
      EXPECT_EQ(log.bytes(), c.log);
    }
  }
}

TEST(FtpReplyReaderTest, ConsecutiveRepliesInOneReceiveAreReadInTurn) {
  PieceSource source({"331 Password\r\n230 In\r\n"});
  FtpReplyReader reader;
  FtpSessionLog log;
  int code = 0;
  ASSERT_EQ(reader.Read(source, log, &code), 0u);
  EXPECT_EQ(code, 331);
  // The first receive already delivered both replies and the source is now empty, so this succeeds
  // only from bytes the reader kept.
  ASSERT_EQ(reader.Read(source, log, &code), 0u);
  EXPECT_EQ(code, 230);
}

TEST(FtpReplyReaderTest, LineLongerThanTheBufferIsCutWithoutEndingTheReply) {
  // The cut falls inside the body, and the rest of the long line must not count as the
  // final line even though it begins with three digits and a blank.
  std::string body = "220-" + std::string(FtpReplyReader::kBufferSize - 4, 'a') + "200 tail\r\n";
  // "220-" and kBufferSize - 4 letters fill the buffer exactly, so "200 tail" is the first thing
  // after the cut.
  PieceSource source({body + "220 Ready\r\n"});
  FtpReplyReader reader;
  FtpSessionLog log;
  int code = 0;
  ASSERT_EQ(reader.Read(source, log, &code), 0u);
  EXPECT_EQ(code, 220);
  EXPECT_EQ(reader.text(), "Ready");
}

TEST(FtpReplyReaderTest, CloseAndErrorsLogThePartialLineAndRcvErr) {
  {
    PieceSource source({"220-Hi\r\n220 Rea"});
    FtpReplyReader reader;
    FtpSessionLog log;
    int code = 0;
    // "220 Rea" has the form of a final line but lacks its line end, so it does not count as a
    // reply.
    EXPECT_EQ(reader.Read(source, log, &code), err::kFtpClosedByRemote);
    EXPECT_EQ(log.bytes(),
              "220-Hi\n220 Rea\nRcvErr SocketClosedByRemote (Server interrupted the "
              "connection.)\n");
  }
  {
    PieceSource source({"22"}, err::kTimeout);
    FtpReplyReader reader;
    FtpSessionLog log;
    int code = 0;
    EXPECT_EQ(reader.Read(source, log, &code), err::kTimeout);
    // Searching with rfind from position 0 tests only whether the log starts with this text.
    EXPECT_EQ(log.bytes().rfind("22\nRcvErr ", 0), 0u) << log.bytes();
  }
}

TEST(FtpReplyReaderTest, EndlessReplyIsRefused) {
  // Repeats a 19-byte body line without end; pos_ runs on between calls, so lines stay whole
  // across receives. Only a limit inside the reader can end this test.
  class Endless : public FtpByteSource {
   public:
    ErrorCode Receive(void* buffer, size_t size, size_t* received) override {
      static const std::string line = "220-and on and on\r\n";
      size_t n = 0;
      auto* out = static_cast<char*>(buffer);
      while (n < size) out[n++] = line[(pos_++) % line.size()];
      *received = n;
      return 0;
    }

   private:
    size_t pos_ = 0;
  } source;
  FtpReplyReader reader;
  FtpSessionLog log;
  int code = 0;
  EXPECT_EQ(reader.Read(source, log, &code), err::kFtpUnknownReply);
}

TEST(FtpSessionLogTest, HtmlPageDropsCarriageReturnsBreaksLinesAndEscapesMarkup) {
  EXPECT_EQ(FtpLogHtml("220 <b>Hi</b> & more\r\nnext\n"),
            u"<html><body>220 &lt;b&gt;Hi&lt;/b&gt; &amp; more<br>next<br></body></html>");
  // The two UTF-8 bytes C3 A9 become the single character U+00E9.
  EXPECT_EQ(FtpLogHtml("caf\xC3\xA9"), u"<html><body>caf\u00E9</body></html>");
}

}  // namespace
}  // namespace talvo
