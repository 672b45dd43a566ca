#pragma once
// "project.comment" of a backup set: the set's icon and the user's note, and what the
// backup recorded about the device. UTF-16 text in two terminated strings:
//   "%d\n%s"                         icon (0-4) and note
//   "%d\n%u.%u.%u\n%u.%u.%u\n%s"    1 when the whole default selection was used, the
//                                    system's major.minor.build, three numbers kept as
//                                    they were read (0.0.0 in a new file), the OEM text
// Reading is lenient: a missing or damaged piece leaves its field 0 or empty.
//
// Threading: any thread. Failures are the device's codes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"

namespace talvo {

inline constexpr std::u16string_view kSetCommentFileName = u"project.comment";
inline constexpr uint32_t kSetIconCount = 5;

struct SetComment {
  uint32_t icon = 0;  // 0-4; a larger stored value reads as 0
  std::u16string note;
  uint32_t whole_default_selection = 0;  // the digit: 1 when no selection file existed
  uint32_t os_major = 0;
  uint32_t os_minor = 0;
  uint32_t os_build = 0;
  uint32_t extra[3] = {};
  std::u16string oem_info;
};

// The file's bytes for a comment, and a comment from any bytes.
std::vector<uint8_t> EncodeSetComment(const SetComment& comment);
SetComment DecodeSetComment(const uint8_t* data, size_t size);

// Reads the set's comment; 2 (and an empty comment) when the set has none.
ErrorCode ReadSetComment(std::u16string_view set_path, SetComment* comment);
// Writes the comment as given (the set properties).
ErrorCode SaveSetComment(std::u16string_view set_path, const SetComment& comment);
// At the start of a backup into the set: keeps icon, note and the three kept numbers,
// records the selection digit, the system version and the OEM text of the device. A
// comment that exists but cannot be read is not overwritten (its read error is returned).
ErrorCode WriteSetComment(std::u16string_view set_path, bool whole_default_selection);

// "WM 5" for 5.1, "WM 6" for 5.2, "v%d.%d.%d" otherwise, "" when all are 0.
std::u16string SystemVersionText(uint32_t major, uint32_t minor, uint32_t build);

}  // namespace talvo
