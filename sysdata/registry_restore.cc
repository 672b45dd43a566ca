/*
 * Writes a stored capture back into one registry root, record by record. When stale entries are to
 * go, the existing ones are collected first, those met in the capture are marked, and the unmarked
 * ones are removed at the end. That removal runs only after the capture was read to a clean end,
 * since a partial read would leave entries unmarked that the capture does hold. Key creation and
 * value writes are retried, but only a key that cannot be created ends the restore.
 */
#include "sysdata/registry_restore.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/trace_log.h"
#include "platform/device.h"
#include "sysdata/registry_capture_reader.h"
#include "sysdata/registry_skip_rules.h"
#include "sysdata/stale_entry_set.h"

namespace talvo {
namespace {

using platform::RegKey;

// Ten retries make up to 11 attempts, with 100 ms of requested waiting in all.
constexpr int kRetries = 10;
constexpr uint32_t kRetryWaitMs = 10;
constexpr size_t kInitialDataBuffer = 32768;

// Runs `attempt` until it succeeds or has been retried kRetries times, waiting between
// tries; *retries is the number of retries made.
template <typename Attempt>
ErrorCode WithRetries(Attempt attempt, int* retries) {
  platform::Clock& clock = platform::CurrentDevice()->clock();
  *retries = 0;
  for (;;) {
    const ErrorCode error = attempt();
    if (error == err::kOk || *retries == kRetries) return error;
    clock.Sleep(kRetryWaitMs);
    ++*retries;
  }
}

// The root needs no creation, so its handle is used directly. A final failure is returned, because
// the key's values would have nowhere to go.
ErrorCode CreateKey(platform::RegRoot root, const std::u16string& path, RegKey* key) {
  if (path.empty()) {
    *key = RegKey::Root(root);
    return err::kOk;
  }
  platform::Registry& registry = platform::CurrentDevice()->registry();
  int retries = 0;
  const ErrorCode error = WithRetries(
      [&] { return registry.CreateKey(RegKey::Root(root), path, key); }, &retries);
  if (error != err::kOk) {
    TraceLog::log(0, u"RegCreateKey(%s) Err 0x%x\n", path, error);
  } else if (retries > 0) {
    TraceLog::log(1, u"RegCreateKey(%s) %d retrys\n", path, retries);
  }
  return error;
}

// Returns nothing on purpose of the flow above it: a value that still fails after the retries is
// logged and the restore goes on with the next one.
void SetValue(const RegKey& key, const std::u16string& name, uint32_t type,
              const std::vector<uint8_t>& data) {
  platform::Registry& registry = platform::CurrentDevice()->registry();
  int retries = 0;
  const ErrorCode error = WithRetries(
      [&] { return registry.SetValue(key, name, type, data.data(), data.size()); }, &retries);
  if (error != err::kOk) {
    TraceLog::log(0, u"RegSetVal(%s, TYPE=0x%x SIZE=%d) Err 0x%x\n", name, type,
                  static_cast<uint32_t>(data.size()), error);
  } else if (retries > 0) {
    TraceLog::log(1, u"RegSetVal(%s) %d retrys\n", name, retries);
  }
}

// Logs only when the reader left a text, which it does not when memory runs out, and passes the
// code through.
ErrorCode ReadFailure(const RegistryCaptureReader& reader, ErrorCode error) {
  if (!reader.failure().empty()) TraceLog::logError(0, reader.failure(), error);
  return error;
}

ErrorCode Restore(platform::RegRoot root, CaptureReader* stream, bool remove_stale,
                  OperationProgress* progress) {
  // Stays null when nothing is to be removed; the tests of `stale` below rely on that.
  std::unique_ptr<StaleEntrySet> stale;

  if (remove_stale) {
    TraceLog::log(2, u"Mark reg entries for delete\n");
    stale = std::make_unique<StaleEntrySet>();
    if (const ErrorCode error = stale->CollectRegistry(root)) {
      TraceLog::logError(0, u"CantReadOldRegistry", error);
      return error;
    }
  }

  RegistryCaptureReader reader(stream);
  std::u16string path;
  std::u16string name;
  std::vector<uint8_t> data;
  data.reserve(kInitialDataBuffer);
  uint64_t reported = 0;
  bool any_key = false;
  ErrorCode error = err::kOk;
  while (error == err::kOk) {
    // A stop is noticed between keys, not between values, and leaves the loop with an error code,
    // so the removal pass does not run.
    if ((error = StopCodeOf(progress)) != err::kOk) break;
    uint32_t value_count = 0;
    bool end = false;
    if ((error = reader.ReadKey(&path, &value_count, &end)) != err::kOk) {
      ReadFailure(reader, error);
      break;
    }
    if (end) {
      // Every capture holds at least the root's record; an empty one is a damaged
      // entry, and taking it as a root without keys would delete the whole root.
      if (!any_key) {
        error = err::kReadFault;
        TraceLog::logError(0, u"CantReadKeyHdr", error);
      }
      break;
    }
    any_key = true;
    // Skipped keys are marked as well; otherwise the removal pass would count them as absent from
    // the capture.
    if (stale) stale->MarkKept(path, StaleKind::kRegistryKey);

    const bool skipped = IsRestoreSkipped(root, path);
    RegKey key;
    if (!skipped && (error = CreateKey(root, path, &key)) != err::kOk) break;

    for (uint32_t index = 0; index < value_count; ++index) {
      uint32_t type = 0;
      // The values of a skipped key are read too, because the next key head lies behind them.
      if ((error = reader.ReadValue(&name, &type, &data)) != err::kOk) {
        ReadFailure(reader, error);
        break;
      }
      // Marked before the write and whatever its result, so a value that could not be written is
      // still recorded as kept.
      if (stale) stale->MarkValueKept(path, name);
      if (!skipped) SetValue(key, name, type, data);
    }
    // Reports only the growth since the last key: with 500 bytes consumed after one key and 800
    // after the next, the second call passes 300.
    AdvanceProgress(progress, reader.consumed() - reported);
    reported = reader.consumed();
  }

  if (error == err::kOk && stale) stale->RemoveUnmarked(root);
  return error;
}

}  // namespace

// Turns an allocation failure anywhere in the restore into an error code. Keys and values written
// before it stay as they are.
ErrorCode RestoreRegistryRoot(platform::RegRoot root, CaptureReader* stream, bool remove_stale,
                              OperationProgress* progress) {
  try {
    return Restore(root, stream, remove_stale, progress);
  } catch (const std::bad_alloc&) {
    return err::kNotEnoughMemory;
  }
}

}  // namespace talvo
