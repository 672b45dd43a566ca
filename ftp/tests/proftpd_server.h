#pragma once
// A real proftpd for the tests: started on a free loopback port with a generated
// configuration, a temporary CA and a server certificate (for IP 127.0.0.1 only), and
// explicit TLS required. The login user's files live in home(). As root the server runs
// as nobody/nogroup; as a normal user it runs as that user. Stopped (and waited for), its
// folder removed, by destruction, and also when the test process dies.

#include <sys/types.h>

#include <memory>
#include <string>

namespace talvo::testing {

class ProftpdServer {
 public:
  enum class DataTls {
    kRequired,  // TLSRequired on: control and data connections
    kOptional,  // TLSRequired ctrl: data connections may stay in the clear
  };

  // The reason the server cannot run here ("" when it can): no proftpd or mod_tls.
  static std::string UnavailableReason();

  // Starts the server; null (and *error says why) when it does not come up.
  static std::unique_ptr<ProftpdServer> Start(DataTls data_tls, std::string* error);
  ~ProftpdServer();

  uint16_t port() const { return port_; }
  const std::string& home() const { return home_; }  // host folder of the login user
  const std::string& ca_file() const { return ca_file_; }
  static constexpr const char* kUser = "talvo";
  static constexpr const char* kPassword = "S3cret-pass!word";
  // proftpd's own log, for failure messages.
  std::string ServerLog() const;
  // The transfer log (xferlog format): one line per file sent or received.
  std::string TransferLog() const;

  // Stops the server as if it went away (its sessions end at once), keeping its files.
  void Stop();
  // Starts it again on the same files, on a new port (port() tells which).
  bool Restart(std::string* error);

 private:
  ProftpdServer() = default;
  static std::unique_ptr<ProftpdServer> StartOnce(DataTls data_tls, std::string* error,
                                                  bool* retry);
  void WriteConfig() const;
  bool Launch(std::string* error, bool* retry);
  void WaitForWatchdog();

  DataTls data_tls_ = DataTls::kRequired;
  bool root_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::string dir_;
  std::string home_;
  std::string ca_file_;
  uint16_t port_ = 0;
  pid_t watchdog_ = -1;  // the process that runs and stops proftpd
  int stop_fd_ = -1;     // closing it stops the server
};

}  // namespace talvo::testing
