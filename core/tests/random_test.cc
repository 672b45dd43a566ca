// The program's pseudo-random generator.
#include "core/random.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

// From seed 1 the state becomes 214013 + 2531011 = 2745024, and shifted right by 16 that gives 41.
// Seeding again restarts the sequence.
TEST(RandomTest, ClassicSequenceFromASeed) {
  SeedRandom(1);
  EXPECT_EQ(NextRandom(), 41u);
  EXPECT_EQ(NextRandom(), 18467u);
  EXPECT_EQ(NextRandom(), 6334u);
  SeedRandom(1);
  EXPECT_EQ(NextRandom(), 41u);
  SeedRandom(0xDEADBEEF);
  for (int i = 0; i < 1000; ++i) EXPECT_LE(NextRandom(), 32767u);
}

}  // namespace
}  // namespace talvo
