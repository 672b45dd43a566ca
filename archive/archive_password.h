#pragma once
// Testing a password against an archive or a backup set, and the marker by which a set
// records that it is encrypted: "project.tbenc", a one-entry archive whose empty entry
// is AES-encrypted with the password of the set's latest backup.

#include <string_view>

#include "base/error_code.h"

namespace talvo {

inline constexpr std::u16string_view kSetMarkerName = u"project.tbenc";

// Tests `password` against the first entry of the archive at `path`, from its local
// header: an unencrypted entry fits only the empty password, an encrypted one only the
// right non-empty password. Returns 0 when the test could be made (*fits says how it
// went), 0x2000012F for a damaged header, 1324 for a password over 255 bytes, or the
// file's error.
[[nodiscard]] ErrorCode CheckArchivePassword(std::u16string_view path, std::u16string_view password,
                               bool* fits);

// True when the backup set in `set_folder` accepts `password`: its marker is missing
// (2) or its path invalid (87), or the password fits the marker. Any other error counts
// as not fitting.
bool CheckSetPassword(std::u16string_view set_folder, std::u16string_view password);

// Whether the set in `set_folder` carries a marker, that is, was written encrypted.
bool SetHasMarker(std::u16string_view set_folder);

// Writes the set's marker for `password` (nothing for an empty one).
[[nodiscard]] ErrorCode WriteSetMarker(std::u16string_view set_folder, std::u16string_view password);

// The marker's device path in `set_folder`.
std::u16string SetMarkerPath(std::u16string_view set_folder);

}  // namespace talvo
