#pragma once
// The one interface through which the engine asks the user questions and shows messages.
// The windows answer it in the program, the terminal in tbackup, scripted answers in
// tests. Callers take a `Prompter*` that may be null: no prompter means no user (a
// scheduled run), and the caller applies its rules for that case.
//
// Threading: a prompter is called from the thread that owns it, except where a caller
// documents otherwise (the free-space question of a backup comes from the worker).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talvo {

// Message styles and answers, with the device's values.
inline constexpr uint32_t kMbOk = 0x0;
inline constexpr uint32_t kMbOkCancel = 0x1;
inline constexpr uint32_t kMbYesNoCancel = 0x3;
inline constexpr uint32_t kMbYesNo = 0x4;
inline constexpr uint32_t kMbRetryCancel = 0x5;
inline constexpr uint32_t kMbIconStop = 0x10;
inline constexpr uint32_t kMbIconQuestion = 0x20;
inline constexpr uint32_t kMbIconExclamation = 0x30;
inline constexpr uint32_t kMbIconInformation = 0x40;
inline constexpr uint32_t kMbDefButton2 = 0x100;
inline constexpr uint32_t kMbButtonMask = 0xF;
inline constexpr uint32_t kMbIconMask = 0xF0;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

class Prompter {
 public:
  virtual ~Prompter() = default;

  // Shows `text` with `caption` and the buttons and icon of `style`; returns the answer
  // (kIdOk for a plain message).
  virtual int ShowMessage(std::u16string_view text, std::u16string_view caption,
                          uint32_t style) = 0;
  // Asks for one line of at most `max_length` characters (masked for passwords),
  // starting from *answer. An edit box stops the typing there; a prompter that reads
  // whole lines gives a longer line back as it is, so that the caller refuses it rather
  // than taking a part of it. False when the user cancels.
  virtual bool AskText(std::u16string_view title, std::u16string_view prompt, size_t max_length,
                       bool masked, std::u16string* answer) = 0;
  // Asks for a password that nothing can check yet (the first one of a set), as AskText
  // does. A prompter whose user cannot see what was typed asks twice and gives back only
  // a password typed the same both times.
  virtual bool AskNewPassword(std::u16string_view title, size_t max_length, std::u16string* answer) {
    return AskText(title, u"", max_length, true, answer);
  }
  // Asks where to save a file: the save-file dialog of the platform for files of one type
  // (`filter_name`, the files ending in ".<extension>"), opening in `folder` (ending in a
  // backslash) with *answer as the proposed name. *answer goes out as the whole path.
  // False when the user cancels. A prompter without such a dialog asks for the path as
  // a line of text.
  virtual bool AskSaveFile(std::u16string_view title, std::u16string_view filter_name, std::u16string_view extension,
                           std::u16string_view folder, std::u16string* answer) {
    (void)filter_name;
    (void)extension;
    *answer = std::u16string(folder) + *answer;
    return AskText(title, u"", 260, false, answer);
  }
  // Lets the user pick one of `choices`; *index holds the preselection on entry. False
  // when the user cancels.
  virtual bool Choose(std::u16string_view title, std::u16string_view prompt,
                      const std::vector<std::u16string>& choices, size_t* index) = 0;
};

}  // namespace talvo
