#pragma once
// Which compression level and which password an item's archive entry gets: the
// project's settings, except that already-compressed media and archives are stored, and
// that program files stay unencrypted unless the project asks to encrypt them too.

#include <cstdint>
#include <string>
#include <string_view>

namespace talvo {

// The project's compression setting: 0 "Normal", 1 "Maximum", 2 "Fastest", 3 off.
inline constexpr uint16_t kCompressionNormal = 0;
inline constexpr uint16_t kCompressionMaximum = 1;
inline constexpr uint16_t kCompressionFastest = 2;
inline constexpr uint16_t kCompressionOff = 3;

// 6, 9, 1 or 0 (stored); an unknown setting counts as "Normal".
int LevelForCompression(uint16_t compression);

struct EntryCompression {
  int level = 6;
  std::u16string password;
};

// `password` is the project's (empty when it does not encrypt). Items that are not
// plain files (captures, messages) keep the project's level and password; for a file
// the extension of `path` decides as described above.
EntryCompression ChooseEntryCompression(uint16_t compression, std::u16string_view password,
                                        bool encrypt_known_files, bool is_plain_file,
                                        std::u16string_view path);

}  // namespace talvo
