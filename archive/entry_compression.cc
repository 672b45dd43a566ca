#include "archive/entry_compression.h"

#include <array>
#include <cstring>

namespace talvo {
namespace {

using ExtensionKey = std::array<char, 4>;

// Already compressed: storing them saves the time deflate would waste.
constexpr std::array<const char*, 16> kStoredExtensions = {
    "jpg ", "jpe ", "jpeg", "gif ", "png ", "mp3 ", "mp4 ", "zip ",
    "rar ", "ogg ", "wma ", "wmv ", "mpg ", "mpeg", "aac ", "avi "};
// Program files, encrypted only when the project says so.
constexpr std::array<const char*, 6> kProgramExtensions = {"exe ", "dll ", "cpl ",
                                                          "lnk ", "mui ", "rxf "};

// The key of the last three or four characters after a dot: low bytes with bit 0x20
// set, so upper and lower case give the same key; a three-letter one ends in a space.
bool ExtensionKeyOf(std::u16string_view path, ExtensionKey* key) {
  const size_t n = path.size();
  size_t length = 0;
  if (n >= 4 && path[n - 4] == u'.') {
    length = 3;
  } else if (n >= 5 && path[n - 5] == u'.') {
    length = 4;
  } else {
    return false;
  }
  key->fill(' ');
  for (size_t i = 0; i < length; ++i) {
    (*key)[i] = static_cast<char>((path[n - length + i] & 0xFF) | 0x20);
  }
  return true;
}

template <size_t N>
bool KeyIn(const ExtensionKey& key, const std::array<const char*, N>& list) {
  for (const char* entry : list) {
    if (std::memcmp(key.data(), entry, key.size()) == 0) return true;
  }
  return false;
}

}  // namespace

int LevelForCompression(uint16_t compression) {
  switch (compression) {
    case kCompressionMaximum:
      return 9;
    case kCompressionFastest:
      return 1;
    case kCompressionOff:
      return 0;
    default:
      return 6;
  }
}

EntryCompression ChooseEntryCompression(uint16_t compression, std::u16string_view password,
                                        bool encrypt_known_files, bool is_plain_file,
                                        std::u16string_view path) {
  EntryCompression result;
  result.level = LevelForCompression(compression);
  result.password = std::u16string(password);
  if (!is_plain_file) return result;
  if (result.level == 0 && (encrypt_known_files || password.empty())) return result;
  ExtensionKey key{};
  if (!ExtensionKeyOf(path, &key)) return result;
  if (result.level != 0 && KeyIn(key, kStoredExtensions)) result.level = 0;
  if (!encrypt_known_files && KeyIn(key, kProgramExtensions)) result.password.clear();
  return result;
}

}  // namespace talvo
