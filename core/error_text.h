#pragma once
// Texts for error codes, the error message box, and names of processor exceptions.
//
// Threading: all functions may be called from any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_code.h"

namespace talvo {

class Prompter;

// The text of any code: socket and DNS forms, the program's fixed texts, otherwise the
// system's message followed by " [Err 0x%x]".
std::u16string ErrorText(ErrorCode code);

// Shows "%s\n%s" (prefix, then the code's text), or the text alone for an empty prefix,
// with `caption` ("Error" when empty). Exclamation icon for 12000, 0x20000070 and
// 0x2000006B, information for 0, stop otherwise. No prompter: nothing is shown.
void ShowError(Prompter* owner, std::u16string_view prefix, std::u16string_view caption,
               ErrorCode code);

// The name of a processor exception code ("Access violation", ...).
const char16_t* ExceptionName(uint32_t exception_code);

}  // namespace talvo
