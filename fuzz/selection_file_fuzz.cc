// Feeds arbitrary bytes to the selection file reader. A file it accepts must write back
// to bytes that read the same again; nothing may crash or read outside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "project/selection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  talvo::SelectionEntry entry;
  if (!talvo::ParseSelectionFile(data, size, &entry)) return 0;
  const std::vector<uint8_t> again = talvo::SerializeSelectionFile(entry.mask, entry.paths);
  talvo::SelectionEntry reread;
  if (!talvo::ParseSelectionFile(again.data(), again.size(), &reread)) std::abort();
  if (reread.mask != entry.mask || reread.paths != entry.paths) std::abort();
  return 0;
}
