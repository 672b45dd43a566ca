// Feeds outside bytes to the readers of a language module: the check of the resource
// file (which must refuse anything whose offsets leave the file, since the resource
// reader trusts them) and the parser of its text table.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "schedule/language_module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)talvo::CheckResourceFile(std::span<const uint8_t>(data, size));
  (void)talvo::ParseResourceTexts(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
