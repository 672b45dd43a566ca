// The frames that reach a device program's message socket and the replies its senders
// read: any bytes give a message, a reply or an error, never a crash, and a message that
// reads back writes the same frame again.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/process/message_wire.h"

using namespace talvo::platform;

namespace {

// Feeds the bytes through a connected socket pair, as they arrive on the device.
void Through(const uint8_t* data, size_t size, int* reader) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::abort();
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(pair[1], data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(pair[1]);
  *reader = pair[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;  // a socket pair's buffer; larger frames say nothing more
  int fd = -1;
  Through(data, size, &fd);
  WindowMessage message;
  if (ReadMessage(fd, 0, &message) == 0) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::abort();
    if (WriteMessage(pair[1], message) != 0) std::abort();
    WindowMessage again;
    if (ReadMessage(pair[0], 0, &again) != 0) std::abort();
    if (again.hwnd != message.hwnd || again.message != message.message || again.wparam != message.wparam ||
        again.lparam != message.lparam || again.data != message.data || again.sent != message.sent ||
        again.broadcast != message.broadcast) {
      std::abort();
    }
    close(pair[0]);
    close(pair[1]);
  }
  close(fd);
  Through(data, size, &fd);
  MessageReply reply;
  (void)ReadReply(fd, 0, &reply);
  close(fd);
  return 0;
}
