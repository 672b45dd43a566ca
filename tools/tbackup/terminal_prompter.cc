/*
 * Puts messages and questions to the user and fetches the answers from the terminal, from --yes or
 * from a scripted password. Output goes through the shared TerminalLine, and a question holds that
 * line until its answer is read, so progress cannot draw over it. Without a terminal nothing waits
 * for input: yes/no questions get a fixed answer and the other requests return false, unless the
 * scripted password serves.
 */
#include "tools/tbackup/terminal_prompter.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "archive/secret_wipe.h"
#include "base/text.h"
#include "tools/tbackup/json_writer.h"

namespace talvo::cli {
namespace {

constexpr size_t kLineLimit = 1024;

// False means the input ended before a first character; an empty line, or a last line without its
// newline, still counts as read. Characters beyond the limit are read and dropped, so that they do
// not become the answer to the next question.
bool ReadLine(FILE* in, std::string* line) {
  line->clear();
  int c = std::fgetc(in);
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = std::fgetc(in)) {
    if (line->size() < kLineLimit) line->push_back(static_cast<char>(c));
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

}  // namespace

// "-" means standard input, which is left open for later reads. False is returned only when the
// file cannot be opened.
bool ReadFirstLine(const std::string& file, std::string* line) {
  FILE* f = file == "-" ? stdin : std::fopen(file.c_str(), "rb");
  if (f == nullptr) return false;
  ReadLine(f, line);  // an empty file gives an empty line
  if (f != stdin) std::fclose(f);
  return true;
}

// Echo is switched off just for this read, and the old mode is put back even when the read fails.
// If standard input is no terminal there is no mode to change, and the line is read as it comes.
bool ReadHiddenLine(std::string* line) {
  termios old_mode{};
  const bool have_mode = tcgetattr(STDIN_FILENO, &old_mode) == 0;
  if (have_mode) {
    termios quiet = old_mode;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool ok = ReadLine(stdin, line);
  if (have_mode) tcsetattr(STDIN_FILENO, TCSAFLUSH, &old_mode);
  return ok;
}

TerminalPrompter::TerminalPrompter(TerminalLine* line, const CommandContext& ctx, bool assume_yes,
                                   std::optional<std::u16string> scripted_password)
    : TerminalPrompter(line, ctx.interactive, assume_yes, std::move(scripted_password)) {
  json_ = ctx.json;
}

TerminalPrompter::TerminalPrompter(TerminalLine* line, bool interactive, bool assume_yes,
                                   std::optional<std::u16string> scripted_password)
    : line_(line), interactive_(interactive), assume_yes_(assume_yes),
      scripted_password_(std::move(scripted_password)) {}

// Wipes a scripted password that no question used up.
TerminalPrompter::~TerminalPrompter() {
  if (scripted_password_) WipeSecret(&*scripted_password_);
}

// Takes the line itself, so the caller must not be holding it; ShowMessage calls it before its own
// Hold. An answer is passed only when nobody was asked, which is why "answered_by" has just two
// values.
void TerminalPrompter::PrintJsonLine(const char* type, std::string_view message, const char* answer) {
  auto hold = line_->Hold();
  JsonWriter j(line_->out());
  j.BeginObject();
  j.Key("type");
  j.String(type);
  j.Key("message");
  j.String(message);
  if (answer != nullptr) {
    j.Key("answer");
    j.String(answer);
    j.Key("answered_by");
    j.String(assume_yes_ ? "--yes" : "no terminal");
  }
  j.EndObject();
  j.Finish();
  std::fflush(line_->out());
}

int TerminalPrompter::ShowMessage(std::u16string_view text, std::u16string_view caption, uint32_t style) {
  const uint32_t buttons = style & kMbButtonMask;
  // Only the yes/no styles count as questions. A message with other buttons is printed and
  // answered with OK at once.
  const bool question = buttons == kMbYesNo || buttons == kMbYesNoCancel;
  std::string message = ToUtf8(text);
  if (!question) {
    const std::string shown = (caption.empty() ? std::string() : ToUtf8(caption) + ": ") + message;
    if (json_) {
      PrintJsonLine("note", shown, nullptr);
    } else {
      line_->Print("tbackup: " + shown + "\n");
    }
    return kIdOk;
  }
  // With JSON output, only a question that answers itself becomes a JSON line. One that a person
  // must answer goes on to the plain prompt below.
  if (json_ && (assume_yes_ || !interactive_)) {
    PrintJsonLine("question", message, assume_yes_ ? "yes" : "no");
    return assume_yes_ ? kIdYes : kIdNo;
  }
  auto hold = line_->Hold();
  FILE* out = line_->out();
  if (assume_yes_ || !interactive_) {
    std::fprintf(out, "%s -> %s\n", message.c_str(), assume_yes_ ? "Yes (--yes)" : "No (no terminal to ask)");
    return assume_yes_ ? kIdYes : kIdNo;
  }
  std::fprintf(out, "%s [y/N] ", message.c_str());
  std::fflush(out);
  std::string answer;
  // The end of input counts as No, like an answer that does not begin with y.
  if (!ReadLine(stdin, &answer)) return kIdNo;
  return (!answer.empty() && (answer[0] == 'y' || answer[0] == 'Y')) ? kIdYes : kIdNo;
}

bool TerminalPrompter::AskText(std::u16string_view title, std::u16string_view prompt, size_t, bool masked,
                               std::u16string* answer) {
  // Comes before the test for a terminal, so that a script can supply a password without one. It
  // serves a single question: it is wiped and reset here, and a later masked question has to be
  // typed.
  if (masked && scripted_password_) {
    *answer = *scripted_password_;
    WipeSecret(&*scripted_password_);
    scripted_password_.reset();
    return true;
  }
  if (!interactive_) return false;
  auto hold = line_->Hold();
  FILE* out = line_->out();
  std::fprintf(out, "%s%s%s: ", ToUtf8(title).c_str(), prompt.empty() ? "" : " - ", ToUtf8(prompt).c_str());
  std::fflush(out);
  std::string line;
  const bool ok = masked ? ReadHiddenLine(&line) : ReadLine(stdin, &line);
  // The user's Enter was not echoed, so the cursor is still on the prompt's line.
  if (masked) std::fprintf(out, "\n");
  if (ok) *answer = FromUtf8(line);
  if (masked) WipeSecret(&line);
  return ok;
}

bool TerminalPrompter::AskNewPassword(std::u16string_view title, size_t max_length, std::u16string* answer) {
  // The scripted password is used up by one AskText, so asking for it a second time would fail or
  // turn to the terminal.
  if (scripted_password_) return AskText(title, u"", max_length, true, answer);
  for (;;) {
    std::u16string first;
    std::u16string second;
    if (!AskText(title, u"", max_length, true, &first)) return false;
    if (first.empty() || first.size() > max_length) {
      *answer = first;  // the caller says what is wrong with it
      return true;
    }
    if (!AskText(title, u"again", max_length, true, &second)) return false;
    const bool same = first == second;
    if (same) *answer = first;
    WipeSecret(&first);
    WipeSecret(&second);
    if (same) return true;
    // Each AskText has released the line on return, so Print can lock it here.
    line_->Print("tbackup: the two passwords differ\n");
  }
}

// *index is the default on entry, counted from 0 but shown from 1, and an empty answer leaves it
// as it is. It is also unchanged when the function returns false.
bool TerminalPrompter::Choose(std::u16string_view title, std::u16string_view prompt,
                              const std::vector<std::u16string>& choices, size_t* index) {
  if (!interactive_ || choices.empty()) return false;
  auto hold = line_->Hold();
  FILE* out = line_->out();
  std::fprintf(out, "%s\n", ToUtf8(title).c_str());
  if (!prompt.empty()) std::fprintf(out, "%s\n", ToUtf8(prompt).c_str());
  for (size_t i = 0; i < choices.size(); ++i) std::fprintf(out, "  %zu  %s\n", i + 1, ToUtf8(choices[i]).c_str());
  std::fprintf(out, "Choice [%zu]: ", *index + 1);
  std::fflush(out);
  std::string line;
  if (!ReadLine(stdin, &line)) return false;
  if (line.empty()) return true;
  // strtol gives 0 for text that does not start with a number, and the range test refuses that
  // along with numbers past the list.
  const long picked = std::strtol(line.c_str(), nullptr, 10);
  if (picked < 1 || static_cast<size_t>(picked) > choices.size()) return false;
  *index = static_cast<size_t>(picked - 1);
  return true;
}

}  // namespace talvo::cli
