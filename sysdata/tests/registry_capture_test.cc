// Capturing a root: the exact bytes and order, the skip list, progress and stopping,
// write errors, and the comparison of a root with a stored capture.
#include "sysdata/registry_capture.h"

#include <functional>

#include "archive/memory_stream.h"
#include "base/text.h"
#include "platform/device.h"
#include "sysdata/tests/registry_test_support.h"
#include "tests/support/error_matchers.h"

namespace talvo::testing {
namespace {

using platform::kRegBinary;
using platform::kRegDword;
using platform::kRegSz;

constexpr RegRoot kHkcu = RegRoot::kCurrentUser;
constexpr RegRoot kHklm = RegRoot::kLocalMachine;

TEST_F(SystemDataTest, EmptyRootIsOneEightByteKeyRecord) {
  EXPECT_EQ(CaptureOf(RegRoot::kUsers), std::string(8, '\0'));
}

// Values are made in an order other than the capture's, keys too; the capture puts keys
// in the global order of their folded paths (so "\A-C" before "\A\B", "\_" before "\B")
// and values by folded name, with types and bytes exactly as stored.
TEST_F(SystemDataTest, KeysAndValuesComeInFoldedOrderWithTheirBytes) {
  Put(kHkcu, u"", u"Zeta", 0x1234, "\x01");
  Put(kHkcu, u"", u"b", kRegDword, DwordData(7));
  Put(kHkcu, u"", u"\u00c4rger", kRegSz, SzData(u"\u00e4"));
  Put(kHkcu, u"", u"", kRegSz, SzData(u"root"));
  Put(kHkcu, u"", u"A", kRegBinary, "");
  MakeKey(kHkcu, u"\\A\\B");
  MakeKey(kHkcu, u"\\B");
  Put(kHkcu, u"\\A-C", u"x", kRegSz, std::string("a\0b\0", 4));  // no terminator stored
  MakeKey(kHkcu, u"\\_");

  CaptureBuilder expected;
  expected.Key("", 5)
      .Value("", kRegSz, SzData(u"root"))
      .Value("A", kRegBinary, "")
      .Value("b", kRegDword, DwordData(7))
      .Value("Zeta", 0x1234, "\x01")
      .Value("\xC3\x84rger", kRegSz, SzData(u"\u00e4"))
      .Key("\\_", 0)
      .Key("\\A", 0)
      .Key("\\A-C", 1)
      .Value("x", kRegSz, std::string("a\0b\0", 4))
      .Key("\\A\\B", 0)
      .Key("\\B", 0);
  const std::string first = CaptureOf(kHkcu);
  EXPECT_EQ(first, expected.bytes());
  EXPECT_EQ(CaptureOf(kHkcu), first);  // an unchanged root gives the same bytes
}

TEST_F(SystemDataTest, SkippedKeysAreLeftOutWithEverythingBelowThem) {
  for (const char16_t* path : {u"\\System\\State\\Phone", u"\\Drivers\\Active\\01",
                               u"\\Software\\Talvo\\Backup\\Today\\X", u"\\System\\StateX",
                               u"\\Drivers\\BuiltIn\\Serial"}) {
    PutSz(kHklm, path, u"v", u"1");
  }
  PutSz(kHkcu, u"\\Performance\\Counters", u"v", u"1");
  PutSz(kHkcu, u"\\system\\state", u"v", u"1");
  PutSz(kHkcu, u"\\Drivers\\Active", u"v", u"1");

  EXPECT_EQ(KeyPathsOf(CaptureOf(kHklm)),
            (std::vector<std::string>{"", "\\Drivers", "\\Drivers\\BuiltIn",
                                      "\\Drivers\\BuiltIn\\Serial", "\\Software",
                                      "\\Software\\Talvo", "\\Software\\Talvo\\Backup",
                                      "\\System", "\\System\\StateX"}));
  EXPECT_EQ(KeyPathsOf(CaptureOf(kHkcu)),
            (std::vector<std::string>{"", "\\Drivers", "\\Drivers\\Active", "\\system"}));
}

// Records how the capture hands its bytes to the stream, and fails from a given byte on.
class RecordingWriter final : public CaptureWriter {
 public:
  ErrorCode Write(const void* data, uint32_t size) override {
    if (taken + size > fail_after) return err::kDiskFull;
    sizes.push_back(size);
    bytes.append(static_cast<const char*>(data), size);
    taken += size;
    return err::kOk;
  }
  std::vector<uint32_t> sizes;
  std::string bytes;
  uint64_t taken = 0;
  uint64_t fail_after = UINT64_MAX;
};

TEST_F(SystemDataTest, RecordsGoToTheStreamInPiecesAndWriteErrorsEndTheCapture) {
  Put(kHkcu, u"", u"", kRegSz, SzData(u"d"));
  Put(kHkcu, u"\\Key", u"name", kRegBinary, "");
  RecordingWriter writer;
  ASSERT_EQ(CaptureRegistryRoot(kHkcu, &writer, nullptr), 0u);
  // Root head; default value head and data; key head and path; value head and name.
  EXPECT_EQ(writer.sizes, (std::vector<uint32_t>{8, 12, 4, 8, 4, 12, 4}));

  for (uint64_t limit : {0u, 8u, 30u, 40u}) {
    RecordingWriter failing;
    failing.fail_after = limit;
    EXPECT_EQ(CaptureRegistryRoot(kHkcu, &failing, nullptr), err::kDiskFull) << limit;
    EXPECT_LE(failing.taken, limit);
  }
}

TEST_F(SystemDataTest, ProgressComesInBatchesAndTheStopCodeEndsTheCapture) {
  const std::string big(30000, 'x');
  for (int i = 0; i < 7; ++i) Put(kHkcu, u"\\K" + ToU16(i), u"v", kRegBinary, big);

  ScriptedProgress progress;
  std::string bytes;
  ASSERT_EQ(CaptureInto(kHkcu, &bytes, &progress), 0u);
  EXPECT_EQ(progress.total(), bytes.size());
  ASSERT_GE(progress.advances.size(), 3u);
  for (size_t i = 0; i + 1 < progress.advances.size(); ++i) {
    EXPECT_GE(progress.advances[i], 65535u) << i;
  }

  ScriptedProgress cancelled;
  cancelled.stop_from_call = 0;
  EXPECT_EQ(CaptureInto(kHkcu, &bytes, &cancelled), err::kAborted);
  EXPECT_TRUE(bytes.empty());

  ScriptedProgress call;
  call.stop_from_call = 3;  // before the fourth key
  call.stop_code = err::kOperationAbortedByCall;
  EXPECT_EQ(CaptureInto(kHkcu, &bytes, &call), err::kOperationAbortedByCall);
  EXPECT_EQ(KeyPathsOf(bytes), (std::vector<std::string>{"", "\\K0", "\\K1"}));
  EXPECT_EQ(call.total(), bytes.size());
}

// A registry that the comparison must find equal to its own capture until one thing
// changes.
void MakeBaseRegistry() {
  PutSz(kHkcu, u"", u"r", u"root");
  Put(kHkcu, u"\\A", u"x", kRegDword, DwordData(1));
  PutSz(kHkcu, u"\\A", u"y", u"text");
  MakeKey(kHkcu, u"\\A\\B");
  PutSz(kHkcu, u"\\Z", u"last", u"z");
  PutSz(kHkcu, u"\\System\\State", u"skipped", u"s");
}

ErrorCode Compare(std::string_view stored, bool* equal) {
  MemoryStream in(stored);
  ByteStreamCaptureReader reader(&in);
  return CompareRegistryRoot(kHkcu, &reader, equal);
}

TEST_F(SystemDataTest, CompareFindsTheRootEqualToItsOwnCapture) {
  MakeBaseRegistry();
  const std::string stored = CaptureOf(kHkcu);
  bool equal = false;
  ASSERT_EQ(Compare(stored, &equal), 0u);
  EXPECT_TRUE(equal);
  // A change inside a skipped key is no change.
  PutSz(kHkcu, u"\\System\\State", u"new", u"n");
  ASSERT_EQ(Compare(stored, &equal), 0u);
  EXPECT_TRUE(equal);

  // Stored captures that do not match what the root gives now.
  for (const std::string& other :
       {stored + "x", stored.substr(0, stored.size() - 1), std::string(), std::string(8, '\0')}) {
    equal = true;
    EXPECT_EQ(Compare(other, &equal), 0u);
    EXPECT_FALSE(equal) << other.size();
  }
}

TEST(RegistryCompareTest, EveryKindOfChangeMakesTheRootDiffer) {
  platform::Registry* reg = nullptr;
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"value added", [] { PutSz(kHkcu, u"\\A", u"new", u"n"); }},
      {"value added to the root", [] { PutSz(kHkcu, u"", u"", u"default"); }},
      {"value removed", [&] {
         platform::RegKey k;
         ASSERT_THAT(reg->OpenKey(platform::RegKey::Root(kHkcu), u"\\A", true, &k), testing::IsOk());
         ASSERT_EQ(reg->DeleteValue(k, u"y"), 0u);
       }},
      {"data changed", [] { Put(kHkcu, u"\\A", u"x", kRegDword, DwordData(2)); }},
      {"type changed", [] { Put(kHkcu, u"\\A", u"x", kRegBinary, DwordData(1)); }},
      {"data longer", [] { PutSz(kHkcu, u"\\A", u"y", u"text!"); }},
      {"key added", [] { MakeKey(kHkcu, u"\\A\\C"); }},
      {"key added last", [] { MakeKey(kHkcu, u"\\ZZ"); }},
      {"last key removed", [&] {
         ASSERT_EQ(reg->DeleteKey(platform::RegKey::Root(kHkcu), u"\\Z"), 0u);
       }},
      {"key without values removed", [&] {
         platform::RegKey k;
         ASSERT_THAT(reg->OpenKey(platform::RegKey::Root(kHkcu), u"\\A", true, &k), testing::IsOk());
         ASSERT_EQ(reg->DeleteKey(k, u"B"), 0u);
       }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    TestDevice dev;
    reg = &dev.device().registry();
    MakeBaseRegistry();
    const std::string stored = CaptureOf(kHkcu);
    change();
    bool equal = true;
    EXPECT_EQ(Compare(stored, &equal), 0u);
    EXPECT_FALSE(equal);
  }
}

// A stored capture whose stream fails is not equal; the failure is not the caller's error.
TEST_F(SystemDataTest, CompareWithAFailingStoredStreamReportsNotEqual) {
  MakeBaseRegistry();
  struct FailingReader final : CaptureReader {
    ErrorCode Read(void*, uint32_t, uint32_t* read) override {
      *read = 0;
      return err::kZipCorrupted;
    }
  } failing;
  bool equal = true;
  EXPECT_EQ(CompareRegistryRoot(kHkcu, &failing, &equal), 0u);
  EXPECT_FALSE(equal);
}

}  // namespace
}  // namespace talvo::testing
