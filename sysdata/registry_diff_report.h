#pragma once
// The two forms of the registry differences report: HTML for the report window, and the
// text that "Export" writes to a file (UTF-16LE with its byte order mark). Sections come
// in the order HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_USERS, HKEY_LOCAL_MACHINE;
// a report of a single root leaves out the roots that were not compared. Key paths are
// shown without their leading backslash; a modified or added string value shows the
// first 30 characters of its new text ("..." when there are more).
//
// Pure functions; thread-safe.

#include <string>
#include <string_view>

#include "base/error_code.h"
#include "sysdata/registry_diff.h"

namespace talvo {

// The HTML form, without a terminating zero. Names and texts from the registry are
// escaped, so that a value named "<b>" shows as it is.
std::u16string RegistryDiffHtml(const RegistryDiff& diff);

// The text form as UTF-16 code units, starting with the byte order mark (U+FEFF).
std::u16string RegistryDiffText(const RegistryDiff& diff);

// The text form as the bytes of the exported file: 0xFF 0xFE, then UTF-16LE.
std::string RegistryDiffTextFileBytes(const RegistryDiff& diff);

// "Export": writes the text form into a device file, replacing it. 0 or the file
// system's error (the file is then removed).
ErrorCode ExportRegistryDiffText(const RegistryDiff& diff, std::u16string_view device_path);

}  // namespace talvo
