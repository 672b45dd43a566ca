// Feeds arbitrary bytes to the search for a program file's fixed version record: a
// record that is found lies wholly inside the bytes; nothing may read past them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "restore/program_copy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so that a read past the end is a read past a heap block.
  const std::vector<uint8_t> bytes(data, data + size);
  bool found = false;
  const uint32_t version = talvo::FindProductVersion(bytes.data(), bytes.size(), &found);
  if (!found && version != 0) std::abort();
  if (found && size < 20) std::abort();
  return 0;
}
