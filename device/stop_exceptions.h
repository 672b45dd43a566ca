#pragma once
// The user's exceptions to stopping applications: "DontStopTheseApps.txt" beside the
// program, a text file with the section "[NoStopApp]" (executable names such as
// "tmail.exe") and "[NoStopService]" (key names under HKLM\Services). Lines are taken as
// they stand (no trimming); empty lines and lines beginning with '#' or ';' are comments;
// a bracket line other than the two headers (ASCII case ignored) selects no section.
//
// Threading: any thread.

#include <string>
#include <string_view>
#include <vector>

namespace talvo {
namespace platform {
class Device;
}

inline constexpr std::u16string_view kStopExceptionsFile = u"DontStopTheseApps.txt";

struct StopExceptions {
  std::vector<std::u16string> processes;  // [NoStopApp]
  std::vector<std::u16string> services;   // [NoStopService]
};

// The entries of the file's bytes. A line of 4096 bytes or more without a line feed ends
// the reading; what was read before it is kept.
StopExceptions ParseStopExceptions(std::string_view bytes);

// The file beside `program_path` (the program's device path); a missing or unreadable
// file gives empty lists and is not reported.
StopExceptions LoadStopExceptions(platform::Device& device, std::u16string_view program_path);

// The file's device path for the program at `program_path`.
std::u16string StopExceptionsPath(std::u16string_view program_path);

// The text a new file gets: comments only, which name what is never stopped.
std::string DefaultStopExceptionsText();

// Opens a file with the device's word processor ("pword.exe", the file's path as the
// argument). The window program starts it through the shell.
using OpenWithWordProcessor = void (*)(std::u16string_view program, std::u16string_view file);

// Writes the default file when there is none, then opens it with `open`.
void EditStopExceptions(platform::Device& device, std::u16string_view program_path, OpenWithWordProcessor open);

}  // namespace talvo
