#pragma once
// Small helpers for device paths, sizes and whole files that every subsystem uses.
//
// Threading: any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"

namespace talvo {

// "999 B", "1.0 kB", "4.66 GB": decimal thresholds, binary divisors. With parentheses the
// text is " (" + size + ")".
std::u16string FormatSize(uint64_t size, bool with_parentheses = false);

// The device owner's name made safe for file names: leading characters up to code 32
// skipped, the ten characters !"*/:<>?\| replaced by '_'. Nothing left gives "X" and false.
bool OwnerNameForFiles(size_t max_length, std::u16string* name);

// The bytes of folder\name; read in pieces of at most 32768 bytes.
ErrorCode ReadWholeFile(std::u16string_view folder, std::u16string_view name, std::vector<uint8_t>* bytes);
// Creates or truncates `path` and writes `size` bytes; no bytes or size 0 deletes the
// file. A failed write deletes the file again.
ErrorCode WriteWholeFile(std::u16string_view path, const void* bytes, size_t size);

// folder, a backslash when missing, and name.
std::u16string JoinPath(std::u16string_view folder, std::u16string_view name);

// The one set of helpers for the parts of a device path ("\Folder\Name"; a folder path
// may end in a backslash, the root is "\"):
// `path` with a backslash added unless it ends in one: "\A\" for "\A" and "\A\", "\" for "".
std::u16string WithTrailingBackslash(std::u16string_view path);
// `path` without its trailing backslashes; the root "\" stays as it is.
std::u16string WithoutTrailingBackslash(std::u16string_view path);
// The last name, a trailing backslash ignored: "c" for "\A\b\c" and for "\A\b\c\";
// a path without a backslash is its own leaf.
std::u16string_view LeafName(std::u16string_view path);
// The folder that holds `path`, ending in a backslash: "\A\B\" for "\A\B\c" and for
// "\A\B\c\", "\" for "\A"; "" for the root and for a name without a backslash.
std::u16string ParentFolder(std::u16string_view path);

// Turns each "%" followed by two hexadecimal digits into that character; other "%" stay.
// True when anything was decoded.
bool DecodePercentName(std::u16string_view encoded, std::u16string* decoded);

}  // namespace talvo
