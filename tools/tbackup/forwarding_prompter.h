#pragma once
// A prompter that hands every question to another one, for a command that answers a few
// questions itself (from its options, or with figures of its own) and leaves the rest to
// the terminal: it derives from this and overrides what it answers.
//
// Threading: as the prompter it forwards to.

#include "core/prompter.h"

namespace talvo::cli {

class ForwardingPrompter : public Prompter {
 public:
  // `inner` must outlive this prompter.
  explicit ForwardingPrompter(Prompter* inner) : inner_(inner) {}

  int ShowMessage(std::u16string_view text, std::u16string_view caption, uint32_t style) override {
    return inner_->ShowMessage(text, caption, style);
  }
  bool AskText(std::u16string_view title, std::u16string_view prompt, size_t max_length, bool masked,
               std::u16string* answer) override {
    return inner_->AskText(title, prompt, max_length, masked, answer);
  }
  bool AskNewPassword(std::u16string_view title, size_t max_length, std::u16string* answer) override {
    return inner_->AskNewPassword(title, max_length, answer);
  }
  bool Choose(std::u16string_view title, std::u16string_view prompt, const std::vector<std::u16string>& choices,
              size_t* index) override {
    return inner_->Choose(title, prompt, choices, index);
  }

 protected:
  Prompter* inner() const { return inner_; }

 private:
  Prompter* inner_;
};

}  // namespace talvo::cli
