/*
 * Keeps the outcome of a set's last backup in a small file in the set folder and answers repeated
 * reads from a one-entry memory. WriteSetStatus and ReadSetStatus both strip the trailing
 * backslash first, so the remembered folder matches whichever way the caller spelled it. A read
 * asks Recall before it opens the file, and Remember replaces the entry after a successful write
 * or a complete read. The mutex is taken inside the helpers and is not recursive, so they must not
 * be called while it is held.
 */
#include "project/set_status.h"

#include <memory>
#include <mutex>

#include "base/byte_order.h"
#include "base/text.h"
#include "core/device_paths.h"
#include "core/error_text.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "project/today_state.h"

namespace talvo {
namespace {

// Paths this long are not remembered.
constexpr size_t kRememberedPathLimit = 100;

struct RememberedStatus {
  std::string device_root;  // the same device path names different sets on different devices
  std::u16string set_path;  // without its trailing backslash
  uint32_t status = 0;
  uint32_t kind = 0;
  bool valid = false;
};

std::mutex g_status_mutex;
RememberedStatus g_status;  // guarded by g_status_mutex

void Remember(platform::Device* device, const std::u16string& set_path, uint32_t status, uint32_t kind) {
  std::lock_guard<std::mutex> lock(g_status_mutex);
  // The longest path kept has 99 characters. A longer one also empties the entry, so the set
  // remembered before it is read from its file next time.
  if (set_path.size() >= kRememberedPathLimit) {
    g_status.valid = false;
    return;
  }
  g_status = RememberedStatus{device->host_root(), set_path, status, kind, true};
}

bool Recall(platform::Device* device, const std::u16string& set_path, uint32_t* status, uint32_t* kind) {
  std::lock_guard<std::mutex> lock(g_status_mutex);
  // On a miss the outputs stay untouched, so the values ReadSetStatus preset remain in force while
  // it turns to the file.
  if (!g_status.valid || g_status.device_root != device->host_root() ||
      !EqualsNoCase(g_status.set_path, set_path)) {
    return false;
  }
  *status = g_status.status;
  if (kind) *kind = g_status.kind;
  return true;
}

}  // namespace

ErrorCode WriteSetStatus(std::u16string_view set_path, uint32_t status, uint32_t kind) {
  platform::Device* device = platform::CurrentDevice();
  if (device == nullptr) return err::kNotReady;
  const std::u16string folder = WithoutTrailingBackslash(set_path);
  const std::u16string path = JoinPath(folder, kSetStatusFileName);
  std::unique_ptr<platform::File> file;
  ErrorCode result = device->files().CreateFile(path, platform::kGenericWrite, platform::kShareNone,
                                                platform::CreateDisposition::kCreateAlways, 0, &file);
  // Creating the file already emptied it, so status 0 needs no write. Kind 1 with status 5 becomes
  // the bytes 01 00 00 00 05 00 00 00.
  if (result == 0 && status != 0) {
    uint8_t record[8];
    PutLe32(record, kind);
    PutLe32(record + 4, status);
    uint32_t written = 0;
    result = file->Write(record, sizeof record, &written);
    if (result == 0 && written != sizeof record) result = err::kWriteFault;
  }
  // The file is closed after a failed write too, but a close error is returned only when nothing
  // failed before it.
  if (file) {
    const ErrorCode closed = file->Close();
    if (result == 0) result = closed;
  }
  if (result == 0) {
    Remember(device, folder, status, kind);
  } else {
    // After a failure the file may hold no record or part of one, so memory must not answer for
    // this set.
    ForgetSetStatus(folder);
    TraceLog::logError(0, Format(u"WriteSetStatus %s", path), result);
  }
  if (status != kSetStatusRunning) AdvanceTodayNotif();
  return result;
}

ErrorCode ReadSetStatus(std::u16string_view set_path, uint32_t* status, uint32_t* kind) {
  *status = kSetStatusRunning;
  if (kind) *kind = 0;
  platform::Device* device = platform::CurrentDevice();
  if (device == nullptr) return err::kNotReady;
  const std::u16string folder = WithoutTrailingBackslash(set_path);
  if (Recall(device, folder, status, kind)) return 0;

  std::unique_ptr<platform::File> file;
  ErrorCode result = device->files().CreateFile(JoinPath(folder, kSetStatusFileName), platform::kGenericRead,
                                                platform::kShareRead | platform::kShareWrite,
                                                platform::CreateDisposition::kOpenExisting, 0, &file);
  // This 0 is not remembered, so a file that appears later is seen by the next read.
  if (result == err::kFileNotFound || result == err::kPathNotFound) {
    *status = 0;
    return 0;
  }
  if (result != 0) return result;
  uint8_t record[8];
  uint32_t got = 0;
  result = file->Read(record, sizeof record, &got);
  if (result != 0) return result;
  uint32_t read_kind = 0;
  if (got == 0) {
    *status = 0;
  } else if (got < sizeof record) {
    return err::kInvalidData;
  } else {
    read_kind = GetLe32(record);
    *status = GetLe32(record + 4);
  }
  if (kind) *kind = read_kind;
  Remember(device, folder, *status, read_kind);
  return 0;
}

void ForgetSetStatus(std::u16string_view set_path) {
  const std::u16string folder = WithoutTrailingBackslash(set_path);
  std::lock_guard<std::mutex> lock(g_status_mutex);
  // The device root is not compared here. Dropping the entry of an equally named set on another
  // device costs only one more file read.
  if (g_status.valid && EqualsNoCase(g_status.set_path, folder)) g_status.valid = false;
}

std::u16string SetStatusText(uint32_t status) {
  if (status == 0) return u"Valid backup set";
  if (status == kSetStatusRunning) return u"There was a crash during backup";
  return u"Backup completed with this error:\n" + ErrorText(status);
}

}  // namespace talvo
