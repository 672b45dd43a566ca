#pragma once
// The platform's system message table: the device's own short English texts for the
// Windows error codes that the program meets (what FormatMessage gives on the device).

#include <string>

#include "base/error_code.h"

namespace talvo::platform {

// True and the text (no trailing line break) when the table has a message for `code`.
bool SystemMessageText(ErrorCode code, std::u16string* text);

}  // namespace talvo::platform
