/*
 * Checks how options travel between the Options struct and the registry: defaults, narrowing of
 * stored values, a full round trip, and the RegistryKey calls beneath. Each test prepares the keys
 * it needs on the fixture's test device. LoadOptions also sets the process-wide trace threshold,
 * so a test that loads a level above 0 has to set it back.
 */
#include "core/options.h"

#include <cstring>

#include <gtest/gtest.h>

#include "core/registry_key.h"
#include "core/trace_log.h"
#include "tests/support/test_device.h"

namespace talvo {
namespace {

using OptionsTest = testing::DeviceTest;

TEST_F(OptionsTest, DefaultsWithoutTheKey) {
  Options o;
  // A value set beforehand shows that a failed load still overwrites the struct. The defaults are
  // the loader's own: AllowSchedule is 0 in a new Options but 1 after loading.
  o.Flags = 77;
  EXPECT_FALSE(LoadOptions(&o));
  EXPECT_EQ(o.AllowSchedule, 1u);
  EXPECT_EQ(o.BeepAfterBackup, 1);
  EXPECT_EQ(o.ReportAfterBackup, 1u);
  EXPECT_EQ(o.MinSchedulerPower, 10);
  EXPECT_EQ(o.Flags, 0u);
  EXPECT_EQ(o.TraceLevel, 0);
  EXPECT_EQ(TraceLog::threshold(), 0);
}

TEST_F(OptionsTest, StoredValuesWidthsAndTypes) {
  RegistryKey key(u"Software\\Talvo\\Backup\\\\\\");  // trailing backslashes are cut
  ASSERT_TRUE(key.open(u"Options", true));
  // 300 is 0x12C, and its low byte 0x2C is the 44 expected below.
  key.setDword(u"MinSchedulerPower", 300);  // only the low byte counts
  key.setBinary(u"TraceLevel", "\x02\x00", 2);  // not a DWORD: ignored
  key.setDword(u"Project", 4);
  key.close();
  Options o;
  ASSERT_TRUE(LoadOptions(&o));
  EXPECT_EQ(o.MinSchedulerPower, 44);
  EXPECT_EQ(o.TraceLevel, 0);
  EXPECT_EQ(o.Project, 4u);
  EXPECT_EQ(o.AllowSchedule, 1u);
}

TEST_F(OptionsTest, SaveAndLoadRoundTripEveryField) {
  Options o;
  o.AdvancedMode = 1;
  o.AllowSchedule = 0;
  o.NoAbort = 1;
  o.NoCountdown = 1;
  o.TurnOff = 1;
  o.Flags = 0x0200;
  o.BeepAfterBackup = 2;
  o.ExitAfterBackup = 2;
  o.ReportAfterBackup = 0;
  o.TurnOffAfterBackup = 1;
  o.MinSchedulerPower = 25;
  o.Project = 3;
  o.UsePIN = 1;
  // The 64 bytes all differ and none is zero, so a shifted or shortened copy would show.
  for (int i = 0; i < 64; ++i) o.PIN[i] = static_cast<uint8_t>(i * 7 + 1);
  o.TraceLevel = 2;
  ASSERT_TRUE(SaveOptions(o));
  Options back;
  ASSERT_TRUE(LoadOptions(&back));
  EXPECT_EQ(std::memcmp(&o, &back, sizeof o), 0);
  EXPECT_EQ(TraceLog::threshold(), 2);
  // The threshold outlives this test and would let later ones write to the log.
  TraceLog::set_threshold(0);
  RegistryKey key(kProgramKeyPath);
  ASSERT_TRUE(key.open(u"Options", false));
  uint32_t v = 0;
  EXPECT_TRUE(key.getDword(u"BeepAfterBackup", &v));
  // Type 4 is REG_DWORD: even a one-byte field is stored as a full DWORD.
  EXPECT_EQ(key.last_type(), 4u);
  EXPECT_FALSE(key.setDword(u"x", 1));  // opened for reading
}

TEST_F(OptionsTest, RegistryKeyStringsAndMissingValues) {
  RegistryKey key(u"Software\\Talvo\\Backup");
  ASSERT_TRUE(key.open(u"", true));
  ASSERT_TRUE(key.setString(u"Language", u"English"));
  std::u16string s;
  // The lookup ignores case, and the capacity of 4 leaves room for three characters.
  ASSERT_TRUE(key.getString(u"language", &s, 4));
  EXPECT_EQ(s, u"Eng");
  // The 9 is a marker: it must survive both failed reads below.
  uint32_t v = 9;
  EXPECT_FALSE(key.getDword(u"Missing", &v));
  EXPECT_EQ(v, 9u);
  EXPECT_EQ(key.last_error(), err::kFileNotFound);
  EXPECT_FALSE(key.getDword(u"Language", &v));  // not 4 bytes
  EXPECT_EQ(v, 9u);
  ASSERT_TRUE(key.deleteValue(u"Language"));
  EXPECT_TRUE(key.flush());
  RegistryKey missing(u"Software\\Nobody");
  EXPECT_FALSE(missing.open(u"Here", false));
  EXPECT_EQ(missing.last_error(), err::kFileNotFound);
}

}  // namespace
}  // namespace talvo
