#pragma once
// Shared helpers of the system-data tests: captures built by hand, captures of a live
// root into memory, restores from bytes, registry shorthands and a scripted progress.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "platform/registry/registry.h"
#include "core/operation_progress.h"
#include "tests/support/test_device.h"

namespace talvo::testing {

using platform::RegRoot;

// Capture bytes record by record; counts and lengths are what the test says, so damaged
// captures can be made too.
class CaptureBuilder {
 public:
  CaptureBuilder& Key(std::string_view path_utf8, uint32_t value_count);
  CaptureBuilder& Value(std::string_view name_utf8, uint32_t type, std::string_view data);
  // A value head with lengths of the test's choosing, then `rest` as it stands.
  CaptureBuilder& RawValue(uint32_t name_length, uint32_t type, uint32_t data_size,
                           std::string_view rest);
  CaptureBuilder& Raw(std::string_view bytes);
  const std::string& bytes() const { return bytes_; }

 private:
  void Le32(uint32_t v);
  std::string bytes_;
};

// REG_SZ data of an ASCII or UTF-8 text, as bytes.
std::string SzData(std::u16string_view text);
std::string DwordData(uint32_t value);

// The capture of `root` of the current device; fails the test on error.
std::string CaptureOf(RegRoot root);
ErrorCode CaptureInto(RegRoot root, std::string* bytes, OperationProgress* progress = nullptr);
ErrorCode RestoreFrom(RegRoot root, std::string_view bytes, bool remove_stale,
                      OperationProgress* progress = nullptr);
// The key paths of a well-formed capture, in its order.
std::vector<std::string> KeyPathsOf(std::string_view capture);

// Registry shorthands on the current device.
void Put(RegRoot root, std::u16string_view path, std::u16string_view name, uint32_t type,
         std::string_view data);
void PutSz(RegRoot root, std::u16string_view path, std::u16string_view name,
           std::u16string_view text);
void MakeKey(RegRoot root, std::u16string_view path);
bool HasKey(RegRoot root, std::u16string_view path);
bool HasValue(RegRoot root, std::u16string_view path, std::u16string_view name);
// The data of a value, or "<missing>".
std::string ValueData(RegRoot root, std::u16string_view path, std::u16string_view name);

// A progress that records its advances and asks to stop from the n-th StopCode on.
class ScriptedProgress final : public OperationProgress {
 public:
  ErrorCode StopCode() override;
  void Advance(uint64_t bytes) override { advances.push_back(bytes); }
  uint64_t total() const;

  std::vector<uint64_t> advances;
  int stop_from_call = -1;  // -1: never
  ErrorCode stop_code = err::kAborted;
  int calls = 0;
};

// A device test with the trace log on at every level.
class SystemDataTest : public DeviceTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The trace log so far, and then empty.
  std::string TakeLog();
};

}  // namespace talvo::testing
