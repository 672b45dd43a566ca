/*
 * Finds a command's password and checks it before handing it out. The constructor only notes the
 * file name or takes the environment variable; the file is read at the first request, by Scripted.
 * Existing and New both ask Scripted first and turn to the terminal only when it yields nothing. A
 * scripted password that fails is refused at once, without a question on the terminal. Each
 * failure is reported through the context, and its exit code is returned.
 */
#include "tools/tbackup/password_source.h"

#include <cstdlib>

#include "archive/secret_wipe.h"
#include "base/text.h"
#include "tools/tbackup/error_words.h"
#include "tools/tbackup/terminal_line.h"
#include "tools/tbackup/terminal_prompter.h"

namespace talvo::cli {
namespace {

constexpr int kTerminalTries = 3;

// The local copy of the scripted password, wiped whichever way the function returns.
struct WipedOnExit {
  // Points at the caller's optional, so it must be declared after it: locals are destroyed in
  // reverse order, and the wipe then runs while the password still exists.
  std::optional<std::u16string>* secret;
  ~WipedOnExit() {
    if (*secret) WipeSecret(&**secret);
  }
};

}  // namespace

PasswordSource::PasswordSource(CommandContext& ctx, const CommandArgs& args, bool use_environment,
                               size_t max_length)
    : ctx_(ctx), max_length_(max_length) {
  file_ = OptionValue(args, kPasswordFileOption.name);
  // The variable is not looked at when a file is named, and an empty variable counts as unset.
  if (file_.empty() && use_environment) {
    const char* env = std::getenv("TALVO_PASSWORD");
    if (env != nullptr && *env != '\0') scripted_ = FromUtf8(env);
  }
}

PasswordSource::~PasswordSource() {
  if (scripted_) WipeSecret(&*scripted_);
}

int PasswordSource::Refuse(std::string_view what, std::string_view why) {
  return ctx_.FailMessage(kExitPassword, err::kWrongPassword,
                          std::string(what) + std::string(why) + " (" + ErrorName(err::kWrongPassword) + ")");
}

std::string PasswordSource::SourceName() const {
  return file_.empty() ? std::string("TALVO_PASSWORD") : "--password-file " + file_;
}

// The length is counted in UTF-16 units, so a character outside the basic plane counts as two.
int PasswordSource::Check(std::string_view what, const std::u16string& password) {
  if (password.empty()) {
    return ctx_.FailMessage(kExitPassword, 1324,
                            SourceName() + ": " + std::string(what) + " is empty (ERROR_ILL_FORMED_PASSWORD)");
  }
  if (password.size() > max_length_) {
    return ctx_.FailMessage(kExitPassword, 1324,
                            SourceName() + ": the password is longer than " + std::to_string(max_length_) +
                                " characters (ERROR_ILL_FORMED_PASSWORD); it is refused, never cut");
  }
  return kExitOk;
}

// Returns kExitOk with an empty optional when no file or variable is given; callers must test the
// optional as well as the code.
int PasswordSource::Scripted(std::string_view what, std::optional<std::u16string>* password) {
  if (!file_.empty() && !file_read_) {
    // Set before the read so that the source is read once; on stdin a second read would get the
    // next line.
    file_read_ = true;
    std::string line;
    if (!ReadFirstLine(file_, &line)) {
      return ctx_.FailMessage(kExitPassword, err::kFileNotFound,
                              "--password-file " + file_ + ": the file cannot be read (" +
                                  ErrorName(err::kFileNotFound) + ")");
    }
    std::u16string wide;
    const bool valid = Utf8ToUtf16(line, &wide);
    // The UTF-8 copy is wiped before the validity test, so the error return does not leave it
    // behind.
    WipeSecret(&line);
    if (!valid) {
      return ctx_.FailMessage(kExitPassword, err::kNoUnicodeTranslation,
                              "--password-file " + file_ + ": the password is no UTF-8 text (" +
                                  ErrorName(err::kNoUnicodeTranslation) + ")");
    }
    scripted_ = std::move(wide);
  }
  *password = scripted_;
  if (scripted_) return Check(what, *scripted_);
  return kExitOk;
}

// Uses the command's own line when there is one, so that questions and progress share it.
// Otherwise the line is kept in a member, because the prompter gets a plain pointer and is used
// after this function returns.
TerminalPrompter PasswordSource::Terminal() {
  if (ctx_.line == nullptr) {
    own_line_ = std::make_unique<TerminalLine>(ctx_.err);
  }
  return TerminalPrompter(ctx_.line != nullptr ? ctx_.line : own_line_.get(), ctx_, false,
                          std::nullopt);
}

int PasswordSource::Existing(std::string_view what, const std::function<bool(std::u16string_view)>& fits,
                             std::u16string* password) {
  std::optional<std::u16string> given;
  const WipedOnExit wipe_given{&given};
  if (const int rc = Scripted(what, &given)) return rc;
  if (given) {
    if (fits(*given)) {
      *password = *given;
      return kExitOk;
    }
    return Refuse(what, " is wrong");
  }
  if (!ctx_.interactive) {
    return Refuse(what, " is needed: give --password-file FILE or set TALVO_PASSWORD");
  }
  TerminalPrompter terminal = Terminal();
  const std::u16string title = FromUtf8("Enter " + std::string(what));
  // Declared outside the loop because its final value tells the two failures apart: 3 means three
  // wrong answers, a smaller value that a question was broken off. Giving up at the third question
  // leaves it at 2, so the error says "was not given".
  int attempt = 0;
  for (; attempt < kTerminalTries; ++attempt) {
    std::u16string typed;
    if (!terminal.AskText(title, u"", max_length_, true, &typed)) break;
    // An empty or overlong answer uses up a try without reaching fits.
    if (!typed.empty() && typed.size() <= max_length_ && fits(typed)) {
      *password = std::move(typed);
      return kExitOk;
    }
    WipeSecret(&typed);
    // No message after the last try, as Refuse reports that one.
    if (attempt + 1 < kTerminalTries) terminal.ShowMessage(u"the password is wrong", u"", kMbOk);
  }
  return Refuse(what, attempt == kTerminalTries ? " is wrong" : " was not given");
}

// There is nothing to compare a new password with, so only its length is checked: by Check for a
// scripted one, in the loop for a typed one.
int PasswordSource::New(std::string_view what, std::u16string* password) {
  std::optional<std::u16string> given;
  const WipedOnExit wipe_given{&given};
  if (const int rc = Scripted(what, &given)) return rc;
  if (given) {
    *password = *given;
    return kExitOk;
  }
  if (!ctx_.interactive) {
    return Refuse(what, " is needed: give --password-file FILE or set TALVO_PASSWORD");
  }
  TerminalPrompter terminal = Terminal();
  const std::u16string title = FromUtf8("Enter " + std::string(what));
  for (int attempt = 0; attempt < kTerminalTries; ++attempt) {
    std::u16string typed;
    if (!terminal.AskNewPassword(title, max_length_, &typed)) break;
    if (!typed.empty() && typed.size() <= max_length_) {
      *password = std::move(typed);
      return kExitOk;
    }
    WipeSecret(&typed);
    terminal.ShowMessage(FromUtf8("a password has 1 to " + std::to_string(max_length_) + " characters"), u"", kMbOk);
  }
  return Refuse(what, " was not given");
}

}  // namespace talvo::cli
