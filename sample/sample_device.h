#pragma once
// The content of a new device: documents, pictures, music and a video in My Documents,
// the system folders with files held in ROM, installed programs, application data, the
// registry of a configured handheld (all four roots) with the owner's name, the object
// store's databases and the message store (sample_databases.h), and an inserted storage
// card with files of its own. A new user has something real to back up
// at once, and tests get a device with every kind of item the program meets.
//
// Everything is written through the device's own file system and registry, so that the
// attributes, times and value types are the device's. The content is fixed: two devices
// populated one after the other hold the same bytes, names, attributes and file times
// (except the creation time of the read-only file, which the host will not let its owner
// change once the file is read-only, and the object identifiers, which are each device's
// own: the volume files and the names of the message files differ with them).
//
// Threading: call on a device that nothing else uses yet.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error_code.h"
#include "platform/device.h"

namespace talvo::sample {

// What the sample holds, for the programs and tests that build on it.
inline constexpr std::u16string_view kOwnerName = u"Alex Morgan";
inline constexpr std::u16string_view kCardName = u"Storage Card";
inline constexpr std::string_view kCardManufacturer = "SanDisk";
inline constexpr std::string_view kCardSerial = "3A7F21C4";
inline constexpr uint64_t kCardCapacity = 1024ULL * 1024 * 1024;
// The one file of more than 10 MB.
inline constexpr std::u16string_view kVideoPath = u"\\My Documents\\My Videos\\Summer Holiday.wmv";
inline constexpr uint64_t kVideoSize = 11010048;  // 10.5 MB
// Files of more than 45000 bytes (besides the video).
inline constexpr std::u16string_view kReportPath = u"\\My Documents\\Quarterly Report Q4 2025.pdf";
inline constexpr std::u16string_view kPanoramaPath = u"\\My Documents\\My Pictures\\Panorama Harbour.jpg";
inline constexpr std::u16string_view kSongPath = u"\\My Documents\\My Music\\Morning Walk.mp3";
inline constexpr std::u16string_view kHiddenPath = u"\\My Documents\\Personal\\Diary.txt";
inline constexpr std::u16string_view kReadOnlyPath = u"\\My Documents\\Personal\\Tax Return 2025.pdf";
// A file held in ROM.
inline constexpr std::u16string_view kRomFilePath = u"\\Windows\\coredll.dll";

// Fills a freshly created device. Fails with the first error of the file system or the
// registry (80 or 183 when the device already holds part of the content); what was
// written before the error stays.
ErrorCode PopulateSampleDevice(platform::Device& device);

// Creates a device at `host_root` (see Device::Create) and populates it.
ErrorCode CreateSampleDevice(const std::string& host_root, std::unique_ptr<platform::Device>* out);

}  // namespace talvo::sample
