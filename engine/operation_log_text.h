#pragma once
// The operation log as plain lines, for a terminal: line breaks and paragraphs become
// line ends, the rule between entries a line of dashes, the few entities the log writes
// their characters; other markup is dropped. The log is outside input (a user may edit
// it): anything the conversion does not know passes as text.
//
// Pure function; thread-safe.

#include <string>
#include <string_view>

namespace talvo {

std::u16string OperationLogText(std::u16string_view html);

}  // namespace talvo
