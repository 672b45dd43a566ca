#pragma once
// GoogleMock matchers for ErrorCode results that print the code's text on failure:
//   EXPECT_THAT(file.Write(...), IsOk());
//   EXPECT_THAT(stream.Read(...), HasError(err::kCrc));

#include <gmock/gmock.h>

#include <string>

#include "base/error_code.h"
#include "base/text.h"
#include "platform/system/system_messages.h"

namespace talvo::testing {

// "23 (Data error (cyclic redundancy check).)", or the bare number for a code the
// system table does not know.
inline std::string DescribeErrorCode(ErrorCode code) {
  std::string text = std::to_string(code);
  std::u16string message;
  if (platform::SystemMessageText(code, &message)) text += " (" + ToUtf8(message) + ")";
  return text;
}

MATCHER(IsOk, "is success (0)") {
  if (arg == err::kOk) return true;
  *result_listener << "which is error " << DescribeErrorCode(arg);
  return false;
}

MATCHER_P(HasError, code, "is error " + DescribeErrorCode(code)) {
  if (arg == code) return true;
  *result_listener << "which is " << (arg == err::kOk ? "success (0)" : "error " + DescribeErrorCode(arg));
  return false;
}

}  // namespace talvo::testing
