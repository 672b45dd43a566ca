#include "core/random.h"

#include <atomic>

namespace talvo {
namespace {

// The classic C runtime sequence: state * 214013 + 2531011, the value is bits 16-30. The
// state is one word, advanced with a compare-and-swap so that callers on different
// threads never see the same value twice.
std::atomic<uint32_t> g_state{1};

uint32_t Advance(uint32_t state) { return state * 214013u + 2531011u; }

}  // namespace

void SeedRandom(uint32_t seed) { g_state.store(seed, std::memory_order_relaxed); }

uint32_t NextRandom() {
  uint32_t old_state = g_state.load(std::memory_order_relaxed);
  uint32_t new_state = Advance(old_state);
  while (!g_state.compare_exchange_weak(old_state, new_state, std::memory_order_relaxed)) {
    new_state = Advance(old_state);
  }
  return (new_state >> 16) & 0x7FFFu;
}

}  // namespace talvo
