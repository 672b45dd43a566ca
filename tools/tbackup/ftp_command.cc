/*
 * Shows and changes the stored FTP connection settings, tests a login with them and prints a
 * folder's session log. Changing the settings is a read-modify-write: the stored settings become
 * the dialog's fields, the options alter those fields in turn, and only fields that pass the
 * checks are converted back and saved. The handlers share no state in memory; what one run leaves
 * for the next is what the settings store holds. Results go to ctx.out, as one JSON object or as
 * text depending on ctx.json. The command tables at the end tie the handlers to their names and
 * add the mirror commands.
 */
#include "tools/tbackup/ftp_command.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "base/text.h"
#include "core/error_text.h"
#include "ftp/ftp_client.h"
#include "ftp/ftp_settings.h"
#include "ftp/ftp_setup_fields.h"
#include "platform/net/tls_channel.h"
#include "tools/tbackup/error_words.h"
#include "tools/tbackup/ftp_mirror_commands.h"
#include "tools/tbackup/json_writer.h"
#include "tools/tbackup/password_source.h"

namespace talvo::cli {
namespace {

using Takes = OptionSpec::Takes;

// The FTP server's password may be longer than a set's.
constexpr size_t kFtpPasswordLength = 62;

// Ties a --code-page word to the stored value. CodePageLabel goes by the value, Setup by the
// entry's position.
struct CodePageName {
  const char* name;
  int32_t value;
};
// The order matters as well as the pairs: Setup stores the position found here as code_page_index,
// so "utf8" gives 3. Moving an entry would make a word select another code page.
constexpr CodePageName kCodePageNames[] = {
    {"auto", kFtpCodePageAuto}, {"ansi", kFtpCodePageAnsi}, {"oem", kFtpCodePageOem},
    {"utf8", kFtpCodePageUtf8}};
// The position is the security mode: Show indexes the table with security_mode(), and Setup stores
// the position as security_index, which it compares with kFtpSecurityNone.
constexpr const char* kSecurityNames[] = {"none", "if-available", "required"};

// The reverse lookup, for display. A stored value that is not in the table reads as "auto" instead
// of failing.
const char* CodePageLabel(int32_t value) {
  for (const auto& c : kCodePageNames) {
    if (c.value == value) return c.name;
  }
  return "auto";
}

// Reads the settings from the store each time, so when Setup ends with it the user sees what was
// saved rather than what was typed. Of the password it tells only whether there is one.
int Show(CommandContext& ctx) {
  FtpConnectionSettings s;
  const bool defined = LoadFtpSettings(&s);
  // The CA file is kept by the platform layer and not in FtpConnectionSettings, so it is fetched
  // on its own.
  const std::string ca_file = platform::DeviceTlsCaFile();
  const uint32_t mode = s.security_mode();
  // The bound keeps the index inside the table's three names; a stored mode of 3 or more is shown
  // as "none".
  const char* security = mode < 3 ? kSecurityNames[mode] : "none";
  // JSON has the same keys whether or not a server is stored; "defined" tells the two cases apart.
  // The text form prints a hint instead.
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
  // Having no server is a valid answer here, so the exit code is 0. Test needs a server and fails
  // with 10 in the same state.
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

// Returns at the first wrong option, before anything is stored, so a command line refused during
// parsing leaves the old settings whole.
int Setup(const CommandArgs& args, CommandContext& ctx) {
  if (args.options.empty()) return Show(ctx);
  FtpConnectionSettings current;
  // The result is not needed: on the first setup nothing is stored yet, and CheckFtpSetupFields
  // below decides whether the options gave enough.
  LoadFtpSettings(&current);
  FtpSetupFields f = FillFtpSetupFields(current);
  // Carried beside the fields and put back after CollectFtpSetupFields, so a run that does not
  // mention data protection keeps the stored choice.
  bool protect = current.protect_data();
  // Tells --no-ca-file, which stores an empty path, from a run that does not mention the CA file
  // and must leave it alone.
  bool ca_given = false;
  std::string ca_file;
  // In the order given: the later of two opposite options wins, as in the dialog.
  for (const auto& [name, v] : args.options) {
    if (name == "--host") {
      f.host = FromUtf8(v);
    } else if (name == "--port") {
      // The tests rely on their order: std::stoul throws on text without digits, so it runs only
      // on one to five digits. 99999 gets that far and is refused for its value, 123456 already
      // for its length.
      if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos || v.size() > 5 ||
          std::stoul(v) > 65535) {
        return ctx.Usage("--port " + v + ": a port is a number from 0 to 65535");
      }
      // The field is left empty for 0, which selects the default port 21.
      f.port = FromUtf8(v == "0" ? "" : v);
    } else if (name == "--user") {
      // A login name implies a login that is not anonymous. The name is set after the switch, so
      // nothing the switch does to the fields can replace it.
      SetFtpSetupAnonymous(&f, false);
      f.login = FromUtf8(v);
    } else if (name == "--no-password") {
      f.password.clear();
    } else if (name == "--anonymous") {
      SetFtpSetupAnonymous(&f, true);
    } else if (name == "--no-anonymous") {
      SetFtpSetupAnonymous(&f, false);
    } else if (name == "--remote-dir") {
      f.remote_folder = FromUtf8(v);
    } else if (name == "--code-page") {
      const auto it = std::find_if(std::begin(kCodePageNames), std::end(kCodePageNames),
                                   [&](const CodePageName& c) { return v == c.name; });
      if (it == std::end(kCodePageNames)) {
        return ctx.Usage("--code-page " + v + ": the code page is auto, ansi, oem or utf8");
      }
      f.code_page_index = static_cast<size_t>(it - std::begin(kCodePageNames));
    } else if (name == "--security") {
      const auto it = std::find_if(std::begin(kSecurityNames), std::end(kSecurityNames),
                                   [&](const char* n) { return v == n; });
      if (it == std::end(kSecurityNames)) {
        return ctx.Usage("--security " + v + ": the security is none, if-available or required");
      }
      f.security_index = static_cast<size_t>(it - std::begin(kSecurityNames));
    } else if (name == "--protect-data") {
      protect = true;
    } else if (name == "--no-protect-data") {
      protect = false;
    } else if (name == "--passive") {
      // Switching the mode through the dialog's rule may touch the security too, so the index is
      // put back: "--security required --passive" has to end with "required".
      const size_t keep = f.security_index;
      SetFtpSetupPassive(&f, true);
      f.security_index = keep;
    } else if (name == "--active") {
      // Set directly and not through SetFtpSetupPassive, which would turn the security off at once
      // and hide the conflict from the check after the loop. With "required" stored, --active
      // alone is therefore refused.
      f.passive = false;
    } else if (name == "--ca-file") {
      ca_given = true;
      ca_file = v;
    } else if (name == "--no-ca-file") {
      ca_given = true;
      ca_file.clear();
    }
  }
  // Secure FTP needs passive mode. The dialog turns security off for active mode; from the
  // command line that would send the password in the clear where TLS was asked for, so
  // the combination is refused instead.
  if (!f.passive && f.security_index != kFtpSecurityNone) {
    return ctx.Usage(std::string("--security ") + kSecurityNames[f.security_index] +
                     " needs passive mode: give --passive, or --security none for active mode");
  }
  // Reached for active mode only when the security is "none", so the dialog's rule has no wish for
  // TLS left to drop.
  if (!f.passive) SetFtpSetupPassive(&f, false);
  // Done after the other options were parsed, so that nobody types a password twice only to be
  // told that the port was wrong.
  if (args.Has("--password") || args.Has(kPasswordFileOption.name)) {
    // The set password of $TALVO_PASSWORD never becomes the server's.
    PasswordSource passwords(ctx, args, false, kFtpPasswordLength);
    passwords.ReadStdinWithoutTerminal();
    std::u16string password;
    // A nonzero result is already the exit code, and nothing has been stored yet.
    if (const int rc = passwords.New("the FTP password", &password)) return rc;
    f.password = password;
  }
  if (!CheckFtpSetupFields(f, nullptr)) {
    return ctx.FailMessage(kExitUsage, err::kInvalidParameter,
                           ToUtf8(kFtpSetupMissingText) + " (--host and --user, or --anonymous)");
  }
  FtpConnectionSettings s = CollectFtpSetupFields(f);
  // Protected data connections need TLS on the control connection. With "--security none" the flag
  // is left out even if it was stored before.
  if (protect && s.security_mode() != kFtpSecurityNone) s.security |= kFtpProtectData;
  // Stored before the FTP settings: if the path is refused, the command ends here and the old
  // server settings stay.
  if (ca_given) {
    if (ErrorCode e = platform::SetDeviceTlsCaFile(ca_file)) return ctx.Fail(e, "--ca-file " + ca_file);
  }
  if (!SaveFtpSettings(s)) return ctx.Fail(err::kWriteFault, "cannot store the FTP settings");
  return Show(ctx);
}

// Logs in with the stored settings only. A failed login of whatever kind exits with 1; the cause
// is in the error text and the session log.
int Test(const CommandArgs&, CommandContext& ctx) {
  FtpConnectionSettings s;
  if (!LoadFtpSettings(&s)) return FailNoFtpServer(ctx);
  bool secure = false;
  FtpSessionLog log;
  ctx.Detail("logging in to " + ToUtf8(s.host));
  const ErrorCode rc = FtpTest(s, &secure, nullptr, &log);
  const std::u16string status = FtpTestStatusText(rc, secure);
  const int exit_code = rc == 0 ? kExitOk : kExitFailure;
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("status");
    j.String(status);
    j.Key("secure");
    j.Bool(secure);
    // The key is written before the branch because both sides must supply its value: the session
    // log after a failure, null after a success. The "error" key exists only after a failure.
    j.Key("log");
    if (rc != 0) {
      j.String(log.bytes());
      j.Key("error");
      WriteErrorObject(j, rc, "the login failed: " + ErrorPhrase(rc), exit_code);
    } else {
      j.Null();
    }
    j.EndObject();
    j.Finish();
  } else {
    std::fprintf(ctx.out, "%s\n", ToUtf8(status).c_str());
    if (rc != 0) std::fprintf(ctx.out, "%s\n\nSession log:\n%s", ErrorPhrase(rc).c_str(), log.bytes().c_str());
  }
  return exit_code;
}

// Receives the log from FtpReadLog, prints it, and passes the user's --clear back as the return
// value.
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
      // Written by length because a string_view need not end in a null character.
      std::fwrite(log.data(), 1, log.size(), ctx_.out);
    }
    // True asks for the log to be deleted, which thus happens only after it was printed.
    return clear_;
  }

 private:
  CommandContext& ctx_;
  bool clear_;
};

// FtpReadLog calls the view when there is a log to show. When it returns false, this prints the
// empty result itself; that too is a success, with "cleared" false even if --clear was given.
int Log(const CommandArgs& args, CommandContext& ctx) {
  PrintingLogView view(ctx, args.Has("--clear"));
  if (!FtpReadLog(FromUtf8(args.positional[0]), &view)) {
    if (ctx.json) {
      JsonWriter j(ctx.out);
      j.BeginObject();
      j.Key("log");
      j.Null();
      j.Key("cleared");
      j.Bool(false);
      j.EndObject();
      j.Finish();
    } else {
      std::fprintf(ctx.out, "FTP Log Empty\n");
    }
  }
  return kExitOk;
}

// The option names must match the strings Setup compares. Options with an empty help text are
// explained in the line of their opposite.
const Command& SetupCommand() {
  static const Command c{
      "setup",
      "set the FTP server (without options: show it)",
      "[--host NAME] [--port N] [--user NAME] [--password] [OPTIONS...]",
      "Changes the settings given and keeps the others. The password is never shown.\n",
      {{"--host", "", Takes::kValue, "NAME", "server name or address (a leading ftp:// is dropped)"},
       {"--port", "", Takes::kValue, "N", "control port (0: 21)"},
       {"--user", "", Takes::kValue, "NAME", "login name"},
       {"--password", "", Takes::kNothing, "",
        "ask for the password (twice, without echo; the first line of stdin without a terminal)"},
       {"--password-file", "", Takes::kValue, "FILE", "the password is the first line of FILE"},
       {"--no-password", "", Takes::kNothing, "", "store no password"},
       {"--anonymous", "", Takes::kNothing, "", "log in as anonymous (--no-anonymous: not)"},
       {"--no-anonymous", "", Takes::kNothing, "", ""},
       {"--remote-dir", "", Takes::kValue, "PATH", "folder on the server (absolute when it begins with /)"},
       {"--code-page", "", Takes::kValue, "CP", "auto, ansi, oem or utf8"},
       {"--security", "", Takes::kValue, "MODE", "none, if-available or required (needs passive mode)"},
       {"--protect-data", "", Takes::kNothing, "", "TLS on data connections too (--no-protect-data: not)"},
       {"--no-protect-data", "", Takes::kNothing, "", ""},
       {"--passive", "", Takes::kNothing, "", "passive data connections (--active: active)"},
       {"--active", "", Takes::kNothing, "", ""},
       {"--ca-file", "", Takes::kValue, "PATH", "extra CA certificates for a private server (--no-ca-file: none)"},
       {"--no-ca-file", "", Takes::kNothing, "", ""}},
      0,
      0,
      &Setup};
  return c;
}

const Command& TestCommand() {
  static const Command c{"test", "log in with the stored settings", "", "", {}, 0, 0, &Test};
  return c;
}

// Log reads positional[0] without a check, so it depends on the two 1s below, which ask for
// exactly one FOLDER.
const Command& LogSubcommand() {
  static const Command c{"log",
                         "show a folder's FTP session log",
                         "FOLDER [--clear]",
                         "Shows the \"ftplog\" that a transfer left in the device FOLDER.\n",
                         {{"--clear", "", Takes::kNothing, "", "delete the log after showing it"}},
                         1,
                         1,
                         &Log};
  return c;
}

}  // namespace

// The mirror commands report through this as well, so a missing server gives the same text and
// exit code everywhere.
int FailNoFtpServer(CommandContext& ctx) {
  return ctx.FailMessage(kExitNotFound, err::kFtpNoServer,
                         "no FTP server is set up (" + ErrorName(err::kFtpNoServer) +
                             "); 'tbackup ftp setup --host ...' sets one");
}

// A group without a handler of its own. It keeps the addresses of its subcommands, which is why
// each of them is a function-local static that lives until the program ends.
const Command& FtpCommand() {
  static const Command command{"ftp",
                               "the FTP mirror of backup sets, its server settings and session log",
                               "",
                               "",
                               {},
                               0,
                               0,
                               nullptr,
                               {&SetupCommand(), &TestCommand(), &LogSubcommand(), &FtpSetsCommand(),
                                &FtpUploadCommand(), &FtpUpdateCommand(), &FtpDownloadCommand(),
                                &FtpDeleteCommand()}};
  return command;
}

}  // namespace talvo::cli
