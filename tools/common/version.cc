/*
 * Both functions draw on TALVO_VERSION, so the number is the same in each.
 */
#include "tools/common/version.h"

namespace talvo::tools {

std::string_view VersionNumber() { return TALVO_VERSION; }

std::string VersionLine(std::string_view program) {
  return std::string(program) + " (Talvo Backup) " + std::string(VersionNumber());
}

}  // namespace talvo::tools
