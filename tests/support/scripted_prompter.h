#pragma once
// A Prompter with scripted answers that records what it was asked, for tests of code that
// asks the user.

#include <deque>
#include <string>
#include <vector>

#include "core/prompter.h"

namespace talvo::testing {

class ScriptedPrompter : public Prompter {
 public:
  struct Message {
    std::u16string text;
    std::u16string caption;
    uint32_t style;
  };
  struct TextAnswer {
    bool ok = true;
    std::u16string text;
  };

  // Answers to ShowMessage in order; once used up, kIdOk / kIdYes as the buttons allow.
  std::deque<int> message_answers;
  std::deque<TextAnswer> text_answers;  // once used up: cancel
  std::deque<int> choice_answers;       // an index, or -1 to cancel; used up: cancel

  std::vector<Message> messages;
  std::vector<std::u16string> text_prompts;
  int new_password_prompts = 0;  // of text_prompts, those for a new password

  int ShowMessage(std::u16string_view text, std::u16string_view caption, uint32_t style) override {
    messages.push_back(Message{std::u16string(text), std::u16string(caption), style});
    if (!message_answers.empty()) {
      const int a = message_answers.front();
      message_answers.pop_front();
      return a;
    }
    const uint32_t buttons = style & kMbButtonMask;
    return (buttons == kMbYesNo || buttons == kMbYesNoCancel) ? kIdYes : kIdOk;
  }

  bool AskText(std::u16string_view title, std::u16string_view, size_t, bool,
               std::u16string* answer) override {
    text_prompts.emplace_back(title);
    if (text_answers.empty()) return false;
    TextAnswer a = text_answers.front();
    text_answers.pop_front();
    // Given as scripted, also when longer than max_length, as a line prompter does.
    if (a.ok) *answer = a.text;
    return a.ok;
  }

  bool AskNewPassword(std::u16string_view title, size_t max_length, std::u16string* answer) override {
    ++new_password_prompts;
    return AskText(title, u"", max_length, true, answer);
  }

  bool Choose(std::u16string_view, std::u16string_view, const std::vector<std::u16string>& choices,
              size_t* index) override {
    if (choice_answers.empty()) return false;
    const int a = choice_answers.front();
    choice_answers.pop_front();
    if (a < 0 || static_cast<size_t>(a) >= choices.size()) return false;
    *index = static_cast<size_t>(a);
    return true;
  }
};

}  // namespace talvo::testing
