#pragma once
// The questions of the engine on a terminal. Yes/No questions are answered by --yes, by
// the user when stdin is a terminal, and otherwise with No; messages are printed. A
// password comes from the script when it gave one (a file or the environment, never the
// command line), else from the terminal without echo (a new password twice, since the
// user cannot see a typing error); without either the prompt counts as cancelled. Lines
// are given back whole, also when longer than asked: the caller refuses them.
//
// With --json the error stream carries JSON lines only: a question answered without a
// user is the line {"type": "question", "message", "answer", "answered_by"} and a message
// a note; a user at the terminal is still asked in words.
//
// Threading: the free-space question comes from the operation's worker while the main
// thread waits; everything goes through the shared terminal line, which also keeps the
// progress line out of the way.

#include <optional>
#include <string>

#include "core/prompter.h"
#include "tools/tbackup/command.h"
#include "tools/tbackup/terminal_line.h"

namespace talvo::cli {

class TerminalPrompter final : public Prompter {
 public:
  // `scripted_password`: the password given by the script; it answers the first
  // password prompt only (a wrong one is not offered again).
  // A command's questions: whether a user can be asked, and --json, come from `ctx`.
  TerminalPrompter(TerminalLine* line, const CommandContext& ctx, bool assume_yes,
                   std::optional<std::u16string> scripted_password);
  // Without a command (tests): plain text questions, never JSON lines.
  TerminalPrompter(TerminalLine* line, bool interactive, bool assume_yes,
                   std::optional<std::u16string> scripted_password);
  // Wipes the scripted password when it was not used.
  ~TerminalPrompter() override;
  TerminalPrompter(TerminalPrompter&&) = default;
  TerminalPrompter& operator=(TerminalPrompter&&) = delete;

  int ShowMessage(std::u16string_view text, std::u16string_view caption, uint32_t style) override;
  bool AskText(std::u16string_view title, std::u16string_view prompt, size_t max_length, bool masked,
               std::u16string* answer) override;
  bool AskNewPassword(std::u16string_view title, size_t max_length, std::u16string* answer) override;
  bool Choose(std::u16string_view title, std::u16string_view prompt, const std::vector<std::u16string>& choices,
              size_t* index) override;

 private:
  // One JSON line on the error stream; `answer` for a question answered without a user.
  void PrintJsonLine(const char* type, std::string_view message, const char* answer);

  TerminalLine* line_;
  bool interactive_;
  bool json_ = false;
  bool assume_yes_;
  std::optional<std::u16string> scripted_password_;
};

// The first line of a file without its line end ("-" reads stdin); false when it cannot
// be read.
bool ReadFirstLine(const std::string& file, std::string* line);
// A line from the terminal without echoing it; false at the end of the input.
bool ReadHiddenLine(std::string* line);

}  // namespace talvo::cli
