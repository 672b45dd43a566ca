#pragma once
// How tbackup tells the user about an error code: in words ("the file is in use by
// another program") with the device's name for the code ("ERROR_SHARING_VIOLATION") in
// parentheses, and which exit code it ends with.
//
// Pure functions; thread-safe.

#include <string>

#include "base/error_code.h"

namespace talvo::cli {

// The device's name of the code: the system's constant name for Windows codes
// ("ERROR_DISK_FULL"), the socket and name-resolution names ("WSAETIMEDOUT"), the
// program's short texts for its own codes ("Backup set name in use"); "ERROR_<n>" when
// the code has no name.
std::string ErrorName(ErrorCode code);

// A few words for the code, lower case, without a final stop: what a user understands.
std::string ErrorWords(ErrorCode code);

// "the file is in use by another program (ERROR_SHARING_VIOLATION)".
std::string ErrorPhrase(ErrorCode code);

}  // namespace talvo::cli
