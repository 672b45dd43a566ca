// Fuzz target for the reader of a project's operation log ("log.htm", UTF-16 little-endian
// HTML fragments that a user may have edited): the bytes as the log file holds them,
// turned into the lines a terminal shows.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/operation_log_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string html;
  html.reserve(size / 2);
  for (size_t i = 0; i + 1 < size; i += 2) html.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  const std::u16string text = talvo::OperationLogText(html);
  // Markup only ever shrinks; a rule adds five characters for the four of "<hr>".
  if (text.size() > html.size() * 2 + 1) __builtin_trap();
  return 0;
}
