#pragma once
// Archives are written under a temporary name in their own folder, "REXP000.zip" to
// "REXP099.zip", and put in place only when complete, so that no half-written archive
// ever carries an archive's name.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "archive/buffered_file_stream.h"

namespace talvo {

// The folder part of a device path, with its trailing separator ("" for a bare name).
std::u16string FolderOfPath(std::u16string_view path);

// Creates a free temporary name in `folder` (read/write, no sharing, new file only) with
// a buffered writer of `buffer_size` bytes, looking from the number after the one taken
// last (any thread). A taken name moves on to the next number; any other error is
// returned; 123 when all 100 names are taken.
[[nodiscard]] ErrorCode CreateTempArchive(std::u16string_view folder, size_t buffer_size, std::u16string* path,
                            std::unique_ptr<BufferedFileStream>* out);

// Puts the closed file `temp` in place of `target`. An existing target is moved aside to
// a free temporary name first and deleted only once the new file has its name; when
// that fails the target is moved back, so it is either the old file or the new one.
[[nodiscard]] ErrorCode ReplaceWithTemp(std::u16string_view temp, std::u16string_view target);

}  // namespace talvo
