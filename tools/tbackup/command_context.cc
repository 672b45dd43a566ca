/*
 * Reports a command's outcome and yields the exit code to end with. Both Fail forms build their
 * text and pass it to FailMessage, which writes one JSON document to `out` or one line for the
 * user, then returns the exit code so that a caller can return it directly. In JSON mode notes go
 * to `err`, which keeps `out` free for the one document.
 */
#include <string>

#include "tools/tbackup/command.h"
#include "tools/tbackup/error_words.h"
#include "tools/tbackup/interrupts.h"
#include "tools/tbackup/json_writer.h"
#include "tools/tbackup/terminal_line.h"

namespace talvo::cli {
namespace {

// Messages are one line: line feeds of engine texts become blanks.
std::string OneLine(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return s;
}

// Without a TerminalLine the text goes straight to `err` and is flushed at once, in case that
// stream is buffered.
void WriteLine(CommandContext& ctx, const std::string& line) {
  if (ctx.line != nullptr) {
    ctx.line->Print(line);
  } else {
    std::fputs(line.c_str(), ctx.err);
    std::fflush(ctx.err);
  }
}

}  // namespace

int ExitCodeFor(ErrorCode code) {
  switch (code) {
    case err::kOk: return kExitOk;
    case err::kFileNotFound:
    case err::kPathNotFound:
    case err::kNoSuchFileOrDirectory:
    case err::kCardNotAvailable: return kExitNotFound;
    case err::kWrongPassword:
    case 1324: return kExitPassword;
    // An abort counts as an interruption only if WasInterrupted() confirms it; the same code from
    // another cause is a plain failure.
    case err::kAborted: return WasInterrupted() ? kExitInterrupted : kExitFailure;
    default: return kExitFailure;
  }
}

int CommandContext::FailMessage(int exit_code, ErrorCode code, std::string_view message) {
  const std::string text = OneLine(message);
  if (json) {
    JsonWriter j(out);
    j.BeginObject();
    j.Key("error");
    WriteErrorObject(j, code, text, exit_code);
    j.EndObject();
    j.Finish();
  } else {
    WriteLine(*this, "tbackup: " + text + "\n");
  }
  return exit_code;
}

// With `what` "cannot write a.zip" and code 112 the message is "cannot write a.zip: there is not
// enough space on the storage (ERROR_DISK_FULL)".
int CommandContext::Fail(int exit_code, ErrorCode code, std::string_view what) {
  return FailMessage(exit_code, code, std::string(what) + ": " + ErrorPhrase(code));
}

int CommandContext::Fail(ErrorCode code, std::string_view what) { return Fail(ExitCodeFor(code), code, what); }

int CommandContext::Usage(std::string_view problem) {
  const std::string name = command.empty() ? "tbackup" : "tbackup " + command;
  const std::string message = std::string(problem) + " (try '" + name + " --help')";
  // JSON has no line prefix, so the command's name goes into the message itself.
  if (json) return FailMessage(kExitUsage, err::kInvalidParameter, (command.empty() ? "" : command + ": ") + message);
  WriteLine(*this, name + ": " + std::string(problem) + "\nTry '" + name + " --help'.\n");
  return kExitUsage;
}

void CommandContext::Note(std::string_view message) {
  // Quiet wins over verbose, because Detail comes through here too; failures do not, so they still
  // appear.
  if (quiet) return;
  if (json) {
    JsonWriter j(err);
    j.BeginObject();
    j.Key("type");
    j.String("note");
    j.Key("message");
    j.String(OneLine(message));
    j.EndObject();
    j.Finish();
    std::fflush(err);
    return;
  }
  WriteLine(*this, "tbackup: " + OneLine(message) + "\n");
}

void CommandContext::Detail(std::string_view message) {
  if (verbose) Note(message);
}

}  // namespace talvo::cli
