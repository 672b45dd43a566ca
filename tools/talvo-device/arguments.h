#pragma once
// talvo-device's names for the argument parser that the tools share.

#include "tools/common/arguments.h"

namespace talvo::devtool {

using tools::ParseArgs;
using tools::ParsedArgs;
using tools::ParseSigned;
using tools::ParseSize;

}  // namespace talvo::devtool
