/*
 * Makes captures as raw bytes, runs the capture and restore code over memory streams, and sets up
 * or inspects the registry around those runs. A typical test fills a root, captures it to a
 * string, changes the root and restores from the string. The registry helpers look up the current
 * device when called, so one must exist by then. SystemDataTest adds the trace log, whose
 * threshold is shared by the whole process and so is put back after each test.
 */
#include "sysdata/tests/registry_test_support.h"

#include "archive/memory_stream.h"
#include "base/byte_order.h"
#include "base/text.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "sysdata/capture_stream.h"
#include "sysdata/registry_capture.h"
#include "sysdata/registry_capture_reader.h"
#include "sysdata/registry_restore.h"

namespace talvo::testing {

// The byte order is fixed whatever the host uses: 0x100 becomes 00 01 00 00. The explicit length
// of 4 keeps the zero bytes, which would otherwise end the text.
void CaptureBuilder::Le32(uint32_t v) {
  uint8_t b[4];
  PutLe32(b, v);
  bytes_.append(reinterpret_cast<const char*>(b), 4);
}

// The length counts UTF-8 bytes, not characters, and value_count is not checked against the values
// that follow. A key \A with one value gives 02 00 00 00, 01 00 00 00, then the two path bytes.
CaptureBuilder& CaptureBuilder::Key(std::string_view path_utf8, uint32_t value_count) {
  Le32(static_cast<uint32_t>(path_utf8.size()));
  Le32(value_count);
  bytes_.append(path_utf8);
  return *this;
}

// Name and data follow the 12-byte head with no terminator or padding, so a one-letter name with 4
// data bytes takes 17 bytes.
CaptureBuilder& CaptureBuilder::Value(std::string_view name_utf8, uint32_t type,
                                      std::string_view data) {
  Le32(static_cast<uint32_t>(name_utf8.size()));
  Le32(type);
  Le32(static_cast<uint32_t>(data.size()));
  bytes_.append(name_utf8).append(data);
  return *this;
}

CaptureBuilder& CaptureBuilder::RawValue(uint32_t name_length, uint32_t type, uint32_t data_size,
                                         std::string_view rest) {
  Le32(name_length);
  Le32(type);
  Le32(data_size);
  bytes_.append(rest);
  return *this;
}

CaptureBuilder& CaptureBuilder::Raw(std::string_view bytes) {
  bytes_.append(bytes);
  return *this;
}

std::string SzData(std::u16string_view text) {
  const std::vector<uint8_t> d = platform::RegStringData(text);
  return std::string(d.begin(), d.end());
}

std::string DwordData(uint32_t value) {
  const std::vector<uint8_t> d = platform::RegDwordData(value);
  return std::string(d.begin(), d.end());
}

ErrorCode CaptureInto(RegRoot root, std::string* bytes, OperationProgress* progress) {
  MemoryStream out;
  ByteStreamCaptureWriter writer(&out);
  // The error is held until the bytes are copied out, so a test can also look at what was written
  // before a failure or a stop.
  const ErrorCode error = CaptureRegistryRoot(root, &writer, progress);
  *bytes = std::string(out.view());
  return error;
}

std::string CaptureOf(RegRoot root) {
  std::string bytes;
  EXPECT_EQ(CaptureInto(root, &bytes), 0u);
  return bytes;
}

ErrorCode RestoreFrom(RegRoot root, std::string_view bytes, bool remove_stale,
                      OperationProgress* progress) {
  MemoryStream in(bytes);
  ByteStreamCaptureReader reader(&in);
  return RestoreRegistryRoot(root, &reader, remove_stale, progress);
}

std::vector<std::string> KeyPathsOf(std::string_view capture) {
  MemoryStream in(capture);
  ByteStreamCaptureReader stream(&in);
  RegistryCaptureReader reader(&stream);
  std::vector<std::string> paths;
  std::u16string path;
  std::u16string name;
  std::vector<uint8_t> data;
  for (;;) {
    uint32_t count = 0;
    bool end = false;
    const ErrorCode error = reader.ReadKey(&path, &count, &end);
    EXPECT_EQ(error, 0u);
    // EXPECT_EQ does not leave the function, so without the test of error a damaged capture could
    // keep this loop running.
    if (error != 0 || end) break;
    paths.push_back(ToUtf8(path));
    // The values lie between one key and the next and must be read past, or the next ReadKey would
    // take a value head for a key.
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t type = 0;
      EXPECT_EQ(reader.ReadValue(&name, &type, &data), 0u);
    }
  }
  return paths;
}

namespace {
platform::Registry& Reg() { return platform::CurrentDevice()->registry(); }
}  // namespace

void Put(RegRoot root, std::u16string_view path, std::u16string_view name, uint32_t type,
         std::string_view data) {
  // A failed ASSERT returns from this helper only; the calling test is marked failed but runs on.
  ASSERT_EQ(Reg().PutValue(root, path, name, type, data.data(), data.size()), 0u)
      << ToUtf8(path) << " " << ToUtf8(name);
}

void PutSz(RegRoot root, std::u16string_view path, std::u16string_view name,
           std::u16string_view text) {
  Put(root, path, name, platform::kRegSz, SzData(text));
}

void MakeKey(RegRoot root, std::u16string_view path) {
  platform::RegKey key;
  ASSERT_EQ(Reg().CreateKey(platform::RegKey::Root(root), path, &key), 0u) << ToUtf8(path);
}

bool HasKey(RegRoot root, std::u16string_view path) {
  platform::RegKey key;
  // Any error counts as absent, not only a missing key.
  return Reg().OpenKey(platform::RegKey::Root(root), path, false, &key) == 0;
}

bool HasValue(RegRoot root, std::u16string_view path, std::u16string_view name) {
  platform::RegValue value;
  return Reg().GetValue(root, path, name, &value) == 0;
}

// The bytes come back as stored, so compare them with SzData or DwordData and not with plain text.
std::string ValueData(RegRoot root, std::u16string_view path, std::u16string_view name) {
  platform::RegValue value;
  if (Reg().GetValue(root, path, name, &value) != 0) return "<missing>";
  return std::string(value.data.begin(), value.data.end());
}

ErrorCode ScriptedProgress::StopCode() {
  // Calls count from 0: with stop_from_call at 2, the first two calls pass and the third and all
  // later ones return stop_code.
  const int call = calls++;
  return stop_from_call >= 0 && call >= stop_from_call ? stop_code : err::kOk;
}

uint64_t ScriptedProgress::total() const {
  uint64_t sum = 0;
  for (uint64_t a : advances) sum += a;
  return sum;
}

void SystemDataTest::SetUp() {
  DeviceTest::SetUp();
  TraceLog::set_threshold(3);
}

void SystemDataTest::TearDown() {
  // Reset before the base class tears down, in the reverse order of SetUp.
  TraceLog::set_threshold(0);
  DeviceTest::TearDown();
}

std::string SystemDataTest::TakeLog() {
  if (!dev_->Exists(TraceLog::kPath)) return {};
  std::string log = dev_->ReadFile(TraceLog::kPath);
  // Deleting the file makes the next call return only what was logged since this one.
  EXPECT_EQ(dev_->device().files().DeleteFile(TraceLog::kPath), 0u);
  return log;
}

}  // namespace talvo::testing
