#pragma once
// How the program was started, as one 24-byte record: built by the entry point from the
// command line, handed to the main window, and sent byte for byte to a running instance.
//
// Plain data; thread-safe to copy.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/filetime.h"

namespace talvo {

// A scheduled time that names no time.
inline constexpr FileTime kNoScheduledTime = ~FileTime{0};

struct StartRequest {
  uint32_t isScheduled = 0;     // 1: the command line carried a valid scheduled time
  uint32_t reserved4 = 0;       // always 0
  FileTime scheduledTime = 0;   // local FILETIME of the planned backup, or all ones
  uint32_t reserved16 = 0;      // set to 0 by the countdown step
  uint32_t countdownPassed = 0; // 1: the countdown was skipped, ran out or was accepted
};
static_assert(sizeof(StartRequest) == 24);
static_assert(offsetof(StartRequest, scheduledTime) == 8);
static_assert(offsetof(StartRequest, countdownPassed) == 20);

inline constexpr size_t kStartRequestSize = 24;

// The record's bytes, little-endian, as they travel to another instance.
std::array<uint8_t, kStartRequestSize> StartRequestBytes(const StartRequest& request);
// Reads a record that another process sent; false unless `bytes` is exactly 24 bytes.
bool StartRequestFromBytes(std::span<const uint8_t> bytes, StartRequest* request);

// The scheduled-time argument: hexadecimal digits of a 64-bit FILETIME, most significant
// first; reading stops at the first character that is no hexadecimal digit (none gives
// 0) and bits shifted out above 64 are lost.
FileTime ParseScheduledTime(std::u16string_view text);

}  // namespace talvo
