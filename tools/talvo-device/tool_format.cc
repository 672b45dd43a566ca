/*
 * Turns device values into fixed-form text through three independent functions that share no state
 * and build each result in a local buffer or string.
 */
#include "tools/talvo-device/tool_format.h"

#include <cstdio>

#include "platform/win_constants.h"

namespace talvo::devtool {

std::string FormatTime(FileTime time) {
  const SystemTime st = FileTimeToSystemTime(time);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", st.year, st.month, st.day, st.hour,
                st.minute, st.second);
  return buf;
}

std::string FormatBytes(uint64_t bytes) {
  char buf[64];
  const double d = static_cast<double>(bytes);
  // The unit is picked before rounding, so 1048575 still falls in the kB branch and prints as
  // "1048575 bytes (1024.0 kB)".
  if (bytes >= (1ULL << 30)) {
    std::snprintf(buf, sizeof buf, "%llu bytes (%.2f GB)", static_cast<unsigned long long>(bytes), d / (1 << 30));
  } else if (bytes >= (1ULL << 20)) {
    std::snprintf(buf, sizeof buf, "%llu bytes (%.2f MB)", static_cast<unsigned long long>(bytes), d / (1 << 20));
  } else if (bytes >= 1024) {
    std::snprintf(buf, sizeof buf, "%llu bytes (%.1f kB)", static_cast<unsigned long long>(bytes), d / 1024);
  } else {
    std::snprintf(buf, sizeof buf, "%llu bytes", static_cast<unsigned long long>(bytes));
  }
  return buf;
}

std::string AttributeLetters(uint32_t attributes) {
  using namespace platform;
  const struct {
    uint32_t bit;
    char letter;
  } kLetters[] = {{kAttrDirectory, 'd'}, {kAttrReadOnly, 'r'}, {kAttrHidden, 'h'}, {kAttrSystem, 's'},
                  {kAttrArchive, 'a'},   {kAttrInRom, 'R'},    {kAttrTemporary, 't'}};
  std::string out;
  // Table order is output order, and each bit fills its place whether set or clear: read-only plus
  // archive gives "-r--a--".
  for (const auto& l : kLetters) out.push_back((attributes & l.bit) ? l.letter : '-');
  return out;
}

}  // namespace talvo::devtool
