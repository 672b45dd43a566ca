#pragma once
// Whole folder trees on the device: creating a folder with its missing parents, and
// deleting a folder with everything in it.
//
// Threading: any thread. Failures are the device's codes.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "base/error_code.h"

namespace talvo {

namespace platform {
class Device;
}

// Creates the folder and each missing folder on its path, but never the first component
// ("\My Documents", "\Storage Card"): a location root that is not there (a card that is
// not inserted) gives 3 and nothing is created. An existing folder is success.
ErrorCode CreateFolderPath(std::u16string_view path);
// The same from the first component on, for a restore onto a device that may lack even
// the top folders. 183 when something on the path is a file.
ErrorCode CreateFolderAndParents(platform::Device& device, std::u16string_view path);

// Deletes the folder with its files and subfolders (read-only files too). Goes on after a
// failure and returns the first error; 0 also when the folder was not there.
ErrorCode DeleteFolderTree(std::u16string_view path);
// The same, calling `step` after each file or folder removed (or failed) with how many of
// all there are were done; a non-zero return stops the deletion with that code, leaving
// the rest as it is.
using FolderDeleteStep = std::function<ErrorCode(size_t done, size_t total)>;
ErrorCode DeleteFolderTree(std::u16string_view path, const FolderDeleteStep& step);

// The bytes of all files in the folder and its subfolders. Folders that cannot be listed
// count nothing; 3 when the folder itself is missing.
ErrorCode MeasureFolder(std::u16string_view path, uint64_t* bytes);

}  // namespace talvo
