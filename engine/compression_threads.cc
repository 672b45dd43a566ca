/*
 * The processor count is lowered, never raised, by a registry cap: 4 processors with a cap of 2
 * give 2, with 8 give 4.
 */
#include "engine/compression_threads.h"

#include <algorithm>
#include <cstdint>

#include "core/registry_key.h"
#include "platform/thread/thread.h"

namespace talvo {

unsigned CompressionThreads() {
  unsigned threads = platform::AvailableProcessors();
  RegistryKey key(u"Software\\Talvo\\Backup");
  uint32_t cap = 0;
  if (key.open(u"", false) && key.getDword(u"CompressionThreads", &cap) && cap > 0) {
    threads = std::min<unsigned>(threads, cap);
  }
  return std::max(threads, 1u);
}

}  // namespace talvo
