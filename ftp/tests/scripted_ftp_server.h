#pragma once
// A small FTP server of the tests' own on loopback, for what real servers rarely do: it
// accepts one control connection and runs a script (a function on its own thread) that
// sends exact bytes, reads the client's commands and can offer a passive data connection.
// Everything the script finds wrong is collected in failures().

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/net/socket.h"

namespace talvo::testing {

class ScriptedFtpServer {
 public:
  class Connection {
   public:
    // Sends bytes as they are.
    void Send(std::string_view bytes);
    // Sends one reply line with "\r\n".
    void Reply(std::string_view line) { Send(std::string(line) + "\r\n"); }
    // The next command line without its line end; "" once the client has closed.
    std::string ReadLine();
    // Reads a command that must begin with `prefix`, then sends `reply` (when not empty).
    void Expect(std::string_view prefix, std::string_view reply = "");
    // Closes the control connection.
    void Close();
    // Reads until the client closes the connection.
    void WaitForClientClose();

    // Starts listening for a passive data connection; the "h1,h2,h3,h4,p1,p2" text.
    std::string ListenForData();
    void AcceptData();
    void SendData(std::string_view bytes);
    // Reads the data connection until the client closes it, `piece` bytes at a time with a
    // pause of `pause_ms` before each: a slow server. The bytes received.
    size_t ReceiveData(size_t piece, uint32_t pause_ms);
    void CloseData();

    // The usual login: greeting, USER/331, PASS/230, OPTS/200, PWD/257 "/home/u".
    void Login();

   private:
    friend class ScriptedFtpServer;
    explicit Connection(ScriptedFtpServer& server) : server_(server) {}
    ScriptedFtpServer& server_;
    std::unique_ptr<platform::Socket> control_;
    std::unique_ptr<platform::Socket> data_listener_;
    std::unique_ptr<platform::Socket> data_;
    std::string pending_;
  };

  using Script = std::function<void(Connection&)>;

  explicit ScriptedFtpServer(Script script);
  ~ScriptedFtpServer();  // waits for the script

  uint16_t port() const { return port_; }
  // Waits for the script to finish.
  void Join();
  // The command lines the client sent, in order.
  std::vector<std::string> commands();
  std::vector<std::string> failures();

 private:
  void Fail(std::string what);
  void Record(std::string line);

  platform::HostClock clock_;
  std::unique_ptr<platform::Socket> listener_;
  uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> commands_;  // guarded by mutex_
  std::vector<std::string> failures_;  // guarded by mutex_
};

}  // namespace talvo::testing
