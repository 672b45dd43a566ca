#pragma once
// The program's pseudo-random generator: 15-bit values (0 to 32767) from a linear
// congruential sequence, seeded once at start-up with the tick count. Used for the salts
// and headers of encrypted entries and for the password scrambler, which need variety,
// not secrecy.
//
// Threading: any thread; the state is atomic.

#include <cstdint>

namespace talvo {

void SeedRandom(uint32_t seed);
// The next value, 0 to 32767.
uint32_t NextRandom();

}  // namespace talvo
