#pragma once
// Where a command's passwords come from, the same for every command, in this order:
// --password-file FILE (its first line; "-" reads stdin), $TALVO_PASSWORD, the terminal
// without echo. A password is never taken from the command line itself, never printed,
// and wiped from memory when the source is gone.
//
// Failures are reported through the context in one line and end with exit 12: a wrong
// password, none to be had (no file, no variable, no terminal), one that breaks the rules
// (empty, longer than 30 characters, not UTF-8).
//
// Threading: the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "archive/password_length.h"
#include "tools/tbackup/command.h"
#include "tools/tbackup/terminal_line.h"
#include "tools/tbackup/terminal_prompter.h"

namespace talvo::cli {

class PasswordSource {
 public:
  // `use_environment`: false where $TALVO_PASSWORD, the set password, must not answer (the
  // FTP server's login). `max_length`: the longest password taken.
  PasswordSource(CommandContext& ctx, const CommandArgs& args, bool use_environment = true,
                 size_t max_length = kMaxPasswordLength);
  ~PasswordSource();
  PasswordSource(const PasswordSource&) = delete;
  PasswordSource& operator=(const PasswordSource&) = delete;

  // Whether a file or the environment gives the password (no terminal is needed).
  bool scripted() const { return scripted_.has_value() || !file_.empty(); }
  // Without a terminal, the first line of stdin is the password (as --password-file -).
  void ReadStdinWithoutTerminal() {
    if (file_.empty() && !scripted_ && !ctx_.interactive) file_.assign(1, '-');
  }

  // The password of what exists already (a set): the scripted one when `fits` accepts it;
  // else asked on the terminal, up to three times. `what` names it in the prompt and in
  // the error ("the password of set X"). 0 or the exit code.
  int Existing(std::string_view what, const std::function<bool(std::u16string_view)>& fits,
               std::u16string* password);
  // A new password: the scripted one, or typed twice on the terminal (both the same).
  // 0 or the exit code.
  int New(std::string_view what, std::u16string* password);

 private:
  // The scripted password, read once; 0 or the exit code.
  int Scripted(std::string_view what, std::optional<std::u16string>* password);
  // The terminal's questions, through the command's terminal line.
  TerminalPrompter Terminal();
  int Check(std::string_view what, const std::u16string& password);
  // "WHAT WHY (ERROR_WRONG_PASSWORD)" and exit 12.
  int Refuse(std::string_view what, std::string_view why);
  // Where the scripted password came from, for messages.
  std::string SourceName() const;

  CommandContext& ctx_;
  std::string file_;
  std::optional<std::u16string> scripted_;
  std::unique_ptr<TerminalLine> own_line_;  // when the command draws no progress line
  bool file_read_ = false;
  size_t max_length_;
};

}  // namespace talvo::cli
