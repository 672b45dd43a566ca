#pragma once
// The launcher's own splitting of the command line that the system hands over (which
// does not hold the launcher's path): the module path first, then the tokens.

#include <string>
#include <string_view>
#include <vector>

namespace talvo::launcher {

// White space (blank, tab and the other space characters) separates tokens; a double
// quote switches a quoted state in which white space does not; every double quote is
// removed and nothing else is escaped.
std::vector<std::u16string> SplitCommandLine(std::u16string_view module_path, std::u16string_view command_line);

}  // namespace talvo::launcher
