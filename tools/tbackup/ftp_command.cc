#include "tools/tbackup/ftp_command.h"

#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <string>

#include "base/text.h"
#include "core/error_text.h"
#include "ftp/ftp_client.h"
#include "ftp/ftp_settings.h"
#include "ftp/ftp_setup_fields.h"
#include "platform/net/tls_channel.h"
#include "tools/tbackup/json_writer.h"

namespace talvo::cli {
namespace {

constexpr const char* kUsage =
    "usage: tbackup ftp setup [OPTIONS]     set the FTP server (no options: show it)\n"
    "       tbackup ftp test                log in with the stored settings\n"
    "       tbackup ftp log FOLDER [--clear] show a folder's session log\n\n"
    "setup options:\n"
    "  --host NAME              server name or address (a leading ftp:// is dropped)\n"
    "  --port N                 control port (0 or none: 21)\n"
    "  --user NAME              login name\n"
    "  --password               ask for the password (without echo; from stdin when\n"
    "                           stdin is not a terminal)\n"
    "  --no-password            store no password\n"
    "  --anonymous / --no-anonymous\n"
    "  --remote-dir PATH        folder on the server (absolute when it begins with /)\n"
    "  --code-page auto|ansi|oem|utf8\n"
    "  --security none|if-available|required\n"
    "  --protect-data / --no-protect-data   TLS on data connections too\n"
    "  --passive / --active     data connections\n"
    "  --ca-file PATH / --no-ca-file        extra CA certificates for a private server\n";

struct CodePageName {
  const char* name;
  int32_t value;
};
constexpr CodePageName kCodePageNames[] = {
    {"auto", kFtpCodePageAuto}, {"ansi", kFtpCodePageAnsi}, {"oem", kFtpCodePageOem},
    {"utf8", kFtpCodePageUtf8}};
constexpr const char* kSecurityNames[] = {"none", "if-available", "required"};

int Usage(CommandContext& ctx, const std::string& problem = "") {
  if (!problem.empty()) std::fprintf(ctx.err, "tbackup ftp: %s\n", problem.c_str());
  std::fputs(kUsage, ctx.err);
  return kExitUsage;
}

// One line from the terminal without echo, or from stdin when it is no terminal.
bool ReadPassword(CommandContext& ctx, std::string* password) {
  termios saved{};
  const bool tty = ctx.interactive && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (tty) {
    std::fputs("Password: ", ctx.err);
    std::fflush(ctx.err);
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool ok = static_cast<bool>(std::getline(std::cin, *password));
  if (tty) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  if (!password->empty() && password->back() == '\r') password->pop_back();
  return ok;
}

const char* CodePageLabel(int32_t value) {
  for (const auto& c : kCodePageNames) {
    if (c.value == value) return c.name;
  }
  return "auto";
}

int Show(CommandContext& ctx) {
  FtpConnectionSettings s;
  const bool defined = LoadFtpSettings(&s);
  const std::string ca_file = platform::DeviceTlsCaFile();
  const uint32_t mode = s.security_mode();
  const char* security = mode < 3 ? kSecurityNames[mode] : "none";
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("defined"); j.Bool(defined);
    j.Key("host"); j.String(s.host);
    j.Key("port"); j.Unsigned(s.port);
    j.Key("user"); j.String(s.user);
    j.Key("password_set"); j.Bool(!s.password.empty());
    j.Key("remote_dir"); j.String(s.remote_folder);
    j.Key("code_page"); j.String(CodePageLabel(s.code_page));
    j.Key("security"); j.String(security);
    j.Key("protect_data"); j.Bool(s.protect_data());
    j.Key("passive"); j.Bool(s.passive != 0);
    j.Key("anonymous"); j.Bool(s.anonymous != 0);
    j.Key("ca_file"); j.String(ca_file);
    j.EndObject();
    j.Finish();
    return kExitOk;
  }
  if (!defined) {
    std::fprintf(ctx.out, "No FTP server defined (set one with: tbackup ftp setup --host ...)\n");
    return kExitOk;
  }
  std::fprintf(ctx.out,
               "host:         %s\nport:         %u\nuser:         %s\npassword:     %s\n"
               "remote dir:   %s\ncode page:    %s\nsecurity:     %s%s\ndata:         %s\n"
               "anonymous:    %s\nCA file:      %s\n",
               ToUtf8(s.host).c_str(), s.port, ToUtf8(s.user).c_str(),
               s.password.empty() ? "(none)" : "(stored, protected)",
               ToUtf8(s.remote_folder).c_str(), CodePageLabel(s.code_page), security,
               s.protect_data() ? ", data protected" : "", s.passive ? "passive" : "active",
               s.anonymous ? "yes" : "no", ca_file.empty() ? "(system store only)" : ca_file.c_str());
  return kExitOk;
}

int Setup(const std::vector<std::string>& args, CommandContext& ctx) {
  if (args.empty()) return Show(ctx);
  FtpConnectionSettings current;
  LoadFtpSettings(&current);
  FtpSetupFields f = FillFtpSetupFields(current);
  bool protect = current.protect_data();
  bool ask_password = false;
  bool ca_given = false;
  std::string ca_file;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--host" && value(&v)) {
      f.host = FromUtf8(v);
    } else if (a == "--port" && value(&v)) {
      if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos || v.size() > 5 ||
          std::stoul(v) > 65535) {
        return Usage(ctx, "bad port " + v);
      }
      f.port = FromUtf8(v == "0" ? "" : v);
    } else if (a == "--user" && value(&v)) {
      SetFtpSetupAnonymous(&f, false);
      f.login = FromUtf8(v);
    } else if (a == "--password") {
      ask_password = true;
    } else if (a == "--no-password") {
      f.password.clear();
    } else if (a == "--anonymous") {
      SetFtpSetupAnonymous(&f, true);
    } else if (a == "--no-anonymous") {
      SetFtpSetupAnonymous(&f, false);
    } else if (a == "--remote-dir" && value(&v)) {
      f.remote_folder = FromUtf8(v);
    } else if (a == "--code-page" && value(&v)) {
      bool found = false;
      for (size_t k = 0; k < std::size(kFtpCodePageChoices); ++k) {
        if (kCodePageNames[k].name == v) {
          f.code_page_index = k;
          found = true;
        }
      }
      if (!found) return Usage(ctx, "bad code page " + v);
    } else if (a == "--security" && value(&v)) {
      bool found = false;
      for (size_t k = 0; k < std::size(kSecurityNames); ++k) {
        if (kSecurityNames[k] == v) {
          f.security_index = k;
          found = true;
        }
      }
      if (!found) return Usage(ctx, "bad security " + v);
    } else if (a == "--protect-data") {
      protect = true;
    } else if (a == "--no-protect-data") {
      protect = false;
    } else if (a == "--passive") {
      const size_t keep = f.security_index;
      SetFtpSetupPassive(&f, true);
      f.security_index = keep;
    } else if (a == "--active") {
      f.passive = false;
    } else if (a == "--ca-file" && value(&v)) {
      ca_given = true;
      ca_file = v;
    } else if (a == "--no-ca-file") {
      ca_given = true;
      ca_file.clear();
    } else {
      return Usage(ctx, "unknown or incomplete option " + a);
    }
  }
  // The dialog's rule: security needs passive mode.
  if (!f.passive) SetFtpSetupPassive(&f, false);
  if (ask_password) {
    std::string password;
    if (!ReadPassword(ctx, &password)) {
      std::fprintf(ctx.err, "tbackup ftp: no password given\n");
      return kExitFailure;
    }
    f.password = FromUtf8(password);
    std::fill(password.begin(), password.end(), '\0');
  }
  if (!CheckFtpSetupFields(f, nullptr)) {
    std::fprintf(ctx.err, "tbackup ftp: %s\n", ToUtf8(kFtpSetupMissingText).c_str());
    return kExitFailure;
  }
  FtpConnectionSettings s = CollectFtpSetupFields(f);
  if (protect && s.security_mode() != kFtpSecurityNone) s.security |= kFtpProtectData;
  if (ca_given) {
    if (ErrorCode e = platform::SetDeviceTlsCaFile(ca_file)) {
      std::fprintf(ctx.err, "tbackup ftp: cannot store the CA file: %s\n", ToUtf8(ErrorText(e)).c_str());
      return kExitFailure;
    }
  }
  if (!SaveFtpSettings(s)) {
    std::fprintf(ctx.err, "tbackup ftp: cannot store the settings\n");
    return kExitFailure;
  }
  return Show(ctx);
}

int Test(const std::vector<std::string>& args, CommandContext& ctx) {
  if (!args.empty()) return Usage(ctx, "test takes no arguments");
  FtpConnectionSettings s;
  if (!LoadFtpSettings(&s)) {
    std::fprintf(ctx.err, "tbackup ftp: %s\n", ToUtf8(ErrorText(err::kFtpNoServer)).c_str());
    return kExitFailure;
  }
  bool secure = false;
  FtpSessionLog log;
  const ErrorCode rc = FtpTest(s, &secure, nullptr, &log);
  const std::u16string status = FtpTestStatusText(rc, secure);
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("status"); j.String(status);
    j.Key("secure"); j.Bool(secure);
    j.Key("error"); j.Unsigned(rc);
    j.Key("error_text"); j.String(ErrorText(rc));
    if (rc != 0) {
      j.Key("log"); j.String(log.bytes());
    }
    j.EndObject();
    j.Finish();
  } else {
    std::fprintf(ctx.out, "%s\n", ToUtf8(status).c_str());
    if (rc != 0) {
      std::fprintf(ctx.out, "%s\n\nSession log:\n%s", ToUtf8(ErrorText(rc)).c_str(),
                   log.bytes().c_str());
    }
  }
  return rc == 0 ? kExitOk : kExitFailure;
}

class PrintingLogView : public FtpLogView {
 public:
  PrintingLogView(CommandContext& ctx, bool clear) : ctx_(ctx), clear_(clear) {}
  bool ShowLog(std::string_view log, FtpLogCommands) override {
    if (ctx_.json) {
      JsonWriter j(ctx_.out);
      j.BeginObject();
      j.Key("log"); j.String(log);
      j.Key("cleared"); j.Bool(clear_);
      j.EndObject();
      j.Finish();
    } else {
      std::fwrite(log.data(), 1, log.size(), ctx_.out);
    }
    return clear_;
  }

 private:
  CommandContext& ctx_;
  bool clear_;
};

int Log(const std::vector<std::string>& args, CommandContext& ctx) {
  std::string folder;
  bool clear = false;
  for (const std::string& a : args) {
    if (a == "--clear") {
      clear = true;
    } else if (folder.empty() && !a.empty() && a[0] != '-') {
      folder = a;
    } else {
      return Usage(ctx, "unknown option " + a);
    }
  }
  if (folder.empty()) return Usage(ctx, "log needs the device folder that holds \"ftplog\"");
  PrintingLogView view(ctx, clear);
  if (!FtpReadLog(FromUtf8(folder), &view)) {
    if (ctx.json) {
      JsonWriter j(ctx.out);
      j.BeginObject();
      j.Key("log"); j.Null();
      j.EndObject();
      j.Finish();
    } else {
      std::fprintf(ctx.out, "FTP Log Empty\n");
    }
  }
  return kExitOk;
}

int Run(const std::vector<std::string>& args, CommandContext& ctx) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, args.empty() ? ctx.err : ctx.out);
    return args.empty() ? kExitUsage : kExitOk;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "setup") return Setup(rest, ctx);
  if (args[0] == "test") return Test(rest, ctx);
  if (args[0] == "log") return Log(rest, ctx);
  return Usage(ctx, "unknown subcommand " + args[0]);
}

}  // namespace

const Command& FtpCommand() {
  static const Command command{"ftp", "FTP server settings, connection test and session log", Run};
  return command;
}

}  // namespace talvo::cli
