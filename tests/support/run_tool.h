#pragma once
// Runs host programs from tests: the archive tools, servers, the project's own tools.

#include <initializer_list>
#include <string>
#include <vector>

namespace talvo::testing {

// Runs argv[0] (searched on PATH) with the arguments, waits, and returns its exit status
// (-1 when it could not run or died of a signal); stdout and stderr go to *output.
int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr,
            const std::string& working_dir = "");
// The first of `names` found on PATH, or "".
std::string FindTool(std::initializer_list<const char*> names);
// A new empty temporary folder (removed by the caller).
std::string MakeTempDir(const std::string& tag);

}  // namespace talvo::testing
