#include "ftp/tests/proftpd_server.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/clock/clock.h"
#include "platform/net/socket.h"
#include "tests/support/run_tool.h"

namespace talvo::testing {
namespace {

constexpr const char* kProftpd = "/usr/sbin/proftpd";
constexpr const char* kModulePath = "/usr/lib/proftpd";
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

bool WriteText(const std::string& path, const std::string& text, mode_t mode) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return out.good() && chmod(path.c_str(), mode) == 0;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The CA and the server certificate, made once per test process.
struct Certificates {
  std::string dir;
  std::string ca_file;
  std::string cert_file;
  std::string key_file;
  std::string error;
  ~Certificates() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

const Certificates& TestCertificates() {
  static Certificates certs;
  static std::once_flag once;
  std::call_once(once, [] {
    certs.dir = MakeTempDir("ftps-ca");
    chmod(certs.dir.c_str(), 0755);
    const std::string d = certs.dir;
    certs.ca_file = d + "/ca.pem";
    certs.cert_file = d + "/server.pem";
    certs.key_file = d + "/server.key";
    WriteText(d + "/ext.cnf", "subjectAltName=IP:127.0.0.1\n", 0644);
    std::string out;
    const std::vector<std::vector<std::string>> steps = {
        {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", d + "/ca.key", "-out", certs.ca_file, "-days", "3", "-subj",
         "/CN=Talvo Test CA"},
        {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", certs.key_file, "-out", d + "/server.csr", "-subj",
         "/CN=talvo-test-server"},
        {"openssl", "x509", "-req", "-in", d + "/server.csr", "-CA", certs.ca_file, "-CAkey",
         d + "/ca.key", "-CAcreateserial", "-out", certs.cert_file, "-days", "3", "-extfile",
         d + "/ext.cnf"},
    };
    for (const auto& step : steps) {
      if (RunTool(step, &out) != 0) {
        certs.error = "openssl failed: " + out;
        return;
      }
    }
    chmod(certs.ca_file.c_str(), 0644);
    chmod(certs.cert_file.c_str(), 0644);
    chmod(certs.key_file.c_str(), 0600);
  });
  return certs;
}

constexpr platform::Ipv4 kLoopback = 0x7F000001;

uint16_t FreeLoopbackPort() {
  std::unique_ptr<platform::Socket> s;
  uint16_t port = 0;
  if (platform::Socket::Listen(kLoopback, 0, 1, &s) == 0) (void)s->LocalAddress(nullptr, &port);  // 0 when it fails
  return port;
}

bool CanConnect(uint16_t port) {
  platform::HostClock clock;
  std::unique_ptr<platform::Socket> s;
  return platform::Socket::Connect(kLoopback, port, clock, 1000, &s) == 0;
}

std::string UserName(uid_t uid) {
  const passwd* pw = getpwuid(uid);
  return pw != nullptr ? pw->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* gr = getgrgid(gid);
  return gr != nullptr ? gr->gr_name : std::to_string(gid);
}

}  // namespace

std::string ProftpdServer::UnavailableReason() {
  if (access(kProftpd, X_OK) != 0) return "proftpd is not installed (package proftpd-basic)";
  if (access((std::string(kModulePath) + "/mod_tls.so").c_str(), R_OK) != 0) {
    return "proftpd's mod_tls is missing";
  }
  if (FindTool({"openssl"}).empty()) return "the openssl command is missing";
  return "";
}

std::unique_ptr<ProftpdServer> ProftpdServer::Start(DataTls data_tls, std::string* error) {
  // The free port may be taken by someone else before the server binds it: try again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    bool retry = false;
    std::unique_ptr<ProftpdServer> server = StartOnce(data_tls, error, &retry);
    if (server != nullptr || !retry) return server;
  }
  return nullptr;
}

std::unique_ptr<ProftpdServer> ProftpdServer::StartOnce(DataTls data_tls, std::string* error,
                                                        bool* retry) {
  const Certificates& certs = TestCertificates();
  if (!certs.error.empty()) {
    *error = certs.error;
    return nullptr;
  }
  std::unique_ptr<ProftpdServer> server(new ProftpdServer());
  server->dir_ = MakeTempDir("proftpd");
  server->home_ = server->dir_ + "/home";
  server->ca_file_ = certs.ca_file;
  const std::string& d = server->dir_;
  const bool root = geteuid() == 0;
  const uid_t uid = root ? kNobody : geteuid();
  const gid_t gid = root ? kNoGroup : getegid();
  // The server, dropped to nobody, must reach its files.
  chmod(d.c_str(), 0755);
  mkdir(server->home_.c_str(), 0755);
  if (root && chown(server->home_.c_str(), uid, gid) != 0) {
    *error = "cannot give the FTP home to nobody";
    return nullptr;
  }

  std::string hash;
  if (RunTool({"openssl", "passwd", "-6", kPassword}, &hash) != 0) {
    *error = "openssl passwd failed: " + hash;
    return nullptr;
  }
  while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r')) hash.pop_back();
  WriteText(d + "/passwd",
            std::string(kUser) + ":" + hash + ":" + std::to_string(uid) + ":" +
                std::to_string(gid) + "::" + server->home_ + ":/bin/sh\n",
            0600);  // proftpd refuses account files that others can read
  WriteText(d + "/group", "talvo:x:" + std::to_string(gid) + ":\n", 0600);

  server->data_tls_ = data_tls;
  server->root_ = root;
  server->uid_ = uid;
  server->gid_ = gid;
  return server->Launch(error, retry) ? std::move(server) : nullptr;
}

void ProftpdServer::WriteConfig() const {
  const Certificates& certs = TestCertificates();
  const std::string& d = dir_;
  std::ostringstream conf;
  conf << "ServerType standalone\n"
       << "ServerName \"Talvo test server\"\n"
       << "DefaultServer on\n"
       << "DefaultAddress 127.0.0.1\n"
       << "SocketBindTight on\n"
       << "Port " << port_ << "\n"
       << "PidFile " << d << "/proftpd.pid\n"
       << "ScoreboardFile " << d << "/proftpd.scoreboard\n"
       << "SystemLog " << d << "/proftpd.log\n"
       // Every transfer, complete or not, for tests that check what went over the wire.
       << "TransferLog " << d << "/xfer.log\n"
       << "WtmpLog off\n"
       << "UseReverseDNS off\n"
       << "DelayEngine off\n"
       << "MaxInstances 30\n"
       << "RequireValidShell off\n"
       << "AuthOrder mod_auth_file.c\n"
       << "AuthUserFile " << d << "/passwd\n"
       << "AuthGroupFile " << d << "/group\n"
       << "Umask 022\n"
       << "AllowOverwrite on\n";
  // Only root can confine the login to its home; elsewhere the client works below the
  // login folder it is given, which the tests' paths are relative to either way.
  if (root_) conf << "DefaultRoot ~\n";
  // Root drops to nobody; a normal user's server runs as that user, named here too.
  conf << "User " << UserName(uid_) << "\nGroup " << GroupName(gid_) << "\n";
  conf << "<IfModule mod_ctrls.c>\nControlsEngine off\nControlsSocket " << d
       << "/proftpd.sock\n</IfModule>\n";
  conf << "ModulePath " << kModulePath << "\n"
       << "LoadModule mod_tls.c\n"
       << "<IfModule mod_tls.c>\n"
       << "TLSEngine on\n"
       << "TLSLog " << d << "/tls.log\n"
       << "TLSProtocol TLSv1.2 TLSv1.3\n"
       << "TLSECCertificateFile " << certs.cert_file << "\n"
       << "TLSECCertificateKeyFile " << certs.key_file << "\n"
       << "TLSVerifyClient off\n"
       << "TLSRenegotiate none\n"
       // Data connections must resume the control connection's TLS session: that is
       // proftpd's default, which NoSessionReuseRequired would turn off; it stays absent.
       << "TLSOptions EnableDiags\n"
       << "TLSRequired " << (data_tls_ == DataTls::kRequired ? "on" : "ctrl") << "\n"
       << "</IfModule>\n";
  WriteText(d + "/proftpd.conf", conf.str(), 0644);
}

bool ProftpdServer::Launch(std::string* error, bool* retry) {
  port_ = FreeLoopbackPort();
  WriteConfig();
  const std::string& d = dir_;
  const std::string conf_path = d + "/proftpd.conf";
  const std::string log_path = d + "/stdout.log";
  const std::string& dir = dir_;
  // proftpd runs below a watchdog process that stops it when the test process closes
  // the pipe: at Stop, or by dying, so no server outlives its test. (A parent-death signal
  // would not do: proftpd changes its user, which clears it.) A byte written to the pipe
  // stops it too but keeps its folder, for a restart.
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    *error = "pipe failed";
    return false;
  }
  const pid_t watchdog = fork();
  if (watchdog == 0) {
    // Only async-signal-safe calls from here on.
    close(pipe_fds[1]);
    const pid_t pid = fork();
    if (pid == 0) {
      const int fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
      }
      execl(kProftpd, kProftpd, "--nodaemon", "--config", conf_path.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    bool keep = false;
    for (;;) {
      pollfd p{};
      p.fd = pipe_fds[0];
      p.events = POLLIN;
      if (poll(&p, 1, 50) > 0) {
        char byte = 0;
        keep = read(pipe_fds[0], &byte, 1) == 1;
        break;  // closed (or written to): stop
      }
      if (pid < 0 || waitpid(pid, &status, WNOHANG) == pid) _exit(1);
    }
    kill(pid, SIGTERM);
    bool reaped = false;
    for (int i = 0; i < 300 && !reaped; ++i) {
      reaped = waitpid(pid, &status, WNOHANG) == pid;
      if (!reaped) usleep(10000);
    }
    if (!reaped) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    if (keep) _exit(0);
    // The server's folder goes with it, also when the test could not remove it.
    execl("/bin/rm", "rm", "-rf", "--", dir.c_str(), static_cast<char*>(nullptr));
    _exit(0);
  }
  close(pipe_fds[0]);
  if (watchdog < 0) {
    close(pipe_fds[1]);
    *error = "fork failed";
    return false;
  }
  watchdog_ = watchdog;
  stop_fd_ = pipe_fds[1];
  // Up within 10 seconds (it usually takes a few milliseconds).
  for (int i = 0; i < 1000; ++i) {
    if (CanConnect(port_)) return true;
    int status = 0;
    if (waitpid(watchdog, &status, WNOHANG) == watchdog) {
      watchdog_ = -1;
      close(stop_fd_);
      stop_fd_ = -1;
      *retry = true;
      *error = "proftpd exited: " + ReadText(log_path) + ReadText(d + "/proftpd.log");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  *error = "proftpd did not start listening: " + ReadText(log_path);
  return false;
}

void ProftpdServer::Stop() {
  if (stop_fd_ < 0) return;
  const char keep = 'k';
  if (write(stop_fd_, &keep, 1) != 1) {
    // The watchdog is gone already.
  }
  close(stop_fd_);
  stop_fd_ = -1;
  WaitForWatchdog();
}

bool ProftpdServer::Restart(std::string* error) {
  Stop();
  for (int attempt = 0; attempt < 3; ++attempt) {
    bool retry = false;
    if (Launch(error, &retry)) return true;
    if (!retry) return false;
  }
  return false;
}

void ProftpdServer::WaitForWatchdog() {
  if (watchdog_ > 0) {
    int status = 0;
    while (waitpid(watchdog_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  watchdog_ = -1;
}

ProftpdServer::~ProftpdServer() {
  if (stop_fd_ >= 0) close(stop_fd_);
  WaitForWatchdog();
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::string ProftpdServer::TransferLog() const { return ReadText(dir_ + "/xfer.log"); }

std::string ProftpdServer::ServerLog() const {
  return ReadText(dir_ + "/proftpd.log") + ReadText(dir_ + "/tls.log") +
         ReadText(dir_ + "/stdout.log");
}

}  // namespace talvo::testing
