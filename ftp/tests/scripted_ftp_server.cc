/*
 * Plays the server side of an FTP session so that a test can dictate each byte the client sees.
 * The constructor listens on a port the system picks, then starts a thread that accepts one client
 * and hands the script a Connection. Script steps block in turn on that thread, while the test
 * drives the client on its own. Both sides share the command and failure lists under a mutex; a
 * failed step is noted there and the script carries on. Call Join before reading the lists, or
 * they may be incomplete.
 */
#include "ftp/tests/scripted_ftp_server.h"

#include <chrono>
#include <vector>

namespace talvo::testing {
namespace {

// The script waits this long for the client at any step, so a broken client cannot
// hang the test run.
constexpr uint32_t kScriptWaitMs = 20000;
constexpr platform::Ipv4 kLoopback = 0x7F000001;

}  // namespace

ScriptedFtpServer::ScriptedFtpServer(Script script) {
  if (platform::Socket::Listen(kLoopback, 0, 1, &listener_) != 0 ||
      listener_->LocalAddress(nullptr, &port_) != 0) {
    Fail("cannot listen");
    return;
  }
  // Started last, so port_ is set before the thread runs and before the constructor returns. After
  // a failed listen there is no thread, and Join returns at once.
  thread_ = std::thread([this, script = std::move(script)] {
    // Lives on the thread's stack, so sockets the script left open are released when it returns.
    Connection c(*this);
    if (listener_->Accept(clock_, kScriptWaitMs, &c.control_) != 0) {
      Fail("no client connected");
      return;
    }
    script(c);
  });
}

// The thread uses the members through this, so it must end before they are destroyed.
ScriptedFtpServer::~ScriptedFtpServer() { Join(); }

void ScriptedFtpServer::Join() {
  if (thread_.joinable()) thread_.join();
}

std::vector<std::string> ScriptedFtpServer::commands() {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

std::vector<std::string> ScriptedFtpServer::failures() {
  std::lock_guard<std::mutex> lock(mutex_);
  return failures_;
}

void ScriptedFtpServer::Fail(std::string what) {
  std::lock_guard<std::mutex> lock(mutex_);
  failures_.push_back(std::move(what));
}

void ScriptedFtpServer::Record(std::string line) {
  std::lock_guard<std::mutex> lock(mutex_);
  commands_.push_back(std::move(line));
}

void ScriptedFtpServer::Connection::Send(std::string_view bytes) {
  while (!bytes.empty() && control_) {
    size_t sent = 0;
    if (control_->Send(bytes.data(), bytes.size(), &sent, server_.clock_, kScriptWaitMs) != 0) {
      server_.Fail("send failed");
      return;
    }
    bytes.remove_prefix(sent);
  }
}

// One receive may bring several lines or part of one. With "USER a\r\nPA" pending, this returns
// "USER a" and keeps "PA" for the next call.
std::string ScriptedFtpServer::Connection::ReadLine() {
  for (;;) {
    const size_t lf = pending_.find('\n');
    if (lf != std::string::npos) {
      std::string line = pending_.substr(0, lf);
      pending_.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      server_.Record(line);
      return line;
    }
    if (!control_) return "";
    char buffer[4096];
    size_t got = 0;
    if (control_->Receive(buffer, sizeof(buffer), &got, server_.clock_, kScriptWaitMs) != 0 ||
        got == 0) {
      // A timeout or error looks like a close here; an unfinished line stays in pending_,
      // unrecorded.
      return "";
    }
    pending_.append(buffer, got);
  }
}

void ScriptedFtpServer::Connection::Expect(std::string_view prefix, std::string_view reply) {
  const std::string line = ReadLine();
  if (line.compare(0, prefix.size(), prefix) != 0) {
    server_.Fail("expected \"" + std::string(prefix) + "\", got \"" + line + "\"");
  }
  // Sent even after a mismatch, so the client is not left waiting for a reply.
  if (!reply.empty()) Reply(reply);
}

void ScriptedFtpServer::Connection::Close() {
  data_.reset();
  data_listener_.reset();
  control_.reset();
}

void ScriptedFtpServer::Connection::WaitForClientClose() {
  while (control_ && !ReadLine().empty()) {
  }
  // ReadLine gives "" for an empty line too; drain until the socket really closes.
  char buffer[256];
  // Starts nonzero to enter the loop; a receive of 0 bytes means the client closed.
  size_t got = 1;
  while (control_ && got > 0 &&
         control_->Receive(buffer, sizeof(buffer), &got, server_.clock_, kScriptWaitMs) == 0) {
  }
}

std::string ScriptedFtpServer::Connection::ListenForData() {
  uint16_t port = 0;
  if (platform::Socket::Listen(kLoopback, 0, 1, &data_listener_) != 0 ||
      data_listener_->LocalAddress(nullptr, &port) != 0) {
    server_.Fail("cannot listen for data");
    return "";
  }
  // The port goes out as high and low byte: 50000 gives "195,80", as 195 * 256 + 80 = 50000.
  return "127,0,0,1," + std::to_string(port >> 8) + "," + std::to_string(port & 0xFF);
}

void ScriptedFtpServer::Connection::AcceptData() {
  if (!data_listener_ || data_listener_->Accept(server_.clock_, kScriptWaitMs, &data_) != 0) {
    server_.Fail("no data connection");
  }
  // One listener serves one transfer; the next needs ListenForData again.
  data_listener_.reset();
}

void ScriptedFtpServer::Connection::SendData(std::string_view bytes) {
  while (!bytes.empty() && data_) {
    size_t sent = 0;
    if (data_->Send(bytes.data(), bytes.size(), &sent, server_.clock_, kScriptWaitMs) != 0) {
      server_.Fail("data send failed");
      return;
    }
    bytes.remove_prefix(sent);
  }
}

size_t ScriptedFtpServer::Connection::ReceiveData(size_t piece, uint32_t pause_ms) {
  std::vector<char> buffer(piece);
  size_t total = 0;
  while (data_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    size_t got = 0;
    if (data_->Receive(buffer.data(), buffer.size(), &got, server_.clock_, kScriptWaitMs) != 0) {
      server_.Fail("data receive failed");
      break;
    }
    if (got == 0) break;
    total += got;
  }
  return total;
}

// The client takes this close as the end of the data, which SendData alone does not signal.
void ScriptedFtpServer::Connection::CloseData() { data_.reset(); }

void ScriptedFtpServer::Connection::Login() {
  Reply("220 Scripted server ready");
  Expect("USER ", "331 Password required");
  Expect("PASS ", "230 Logged in");
  Expect("OPTS UTF8 ON", "200 UTF8 set to on");
  Expect("PWD", "257 \"/home/u\" is the current directory");
}

}  // namespace talvo::testing
