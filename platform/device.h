#pragma once
// The emulated device: a folder on the host (the device root) that holds the device's
// file system (fs/), registry (registry.db), configuration (device.conf), storage cards
// and run-time state (run/). Programs reach everything the device offers through the
// current Device, which the program's entry point or a test fixture opens.
//
// Ownership: a Device owns its file system, registry, object store and clock. Threading: every method
// may be called from any thread; configuration changes are serialised inside.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "platform/clock/clock.h"
#include "platform/config/config_watch.h"
#include "platform/config/device_config.h"
#include "platform/fs/file_system.h"
#include "platform/registry/registry.h"

namespace talvo::platform {

class NotificationService;
class ObjectStore;
class PowerService;
class ProcessTable;
class ServiceManager;
class ShellService;
class SimCard;
class SoundService;

struct OsVersion {
  uint32_t major = 5;
  uint32_t minor = 2;
  uint32_t build = 21234;
};

struct MemoryStatus {
  uint32_t memory_load = 0;  // percent in use
  uint64_t total_physical = 0;
  uint64_t available_physical = 0;
  uint64_t total_virtual = 32 * 1024 * 1024;
  uint64_t available_virtual = 32 * 1024 * 1024;
};

// A storage card as the configuration describes it.
struct CardConfig {
  std::u16string folder_name;  // "Storage Card": the card appears as \Storage Card
  std::string host_folder;     // absolute host path of the card's content
  std::string manufacturer_id;
  std::string serial_number;
  uint64_t capacity = 0;       // 0: the host's free space is the limit
  bool inserted = true;
};

class Device {
 public:
  // Creates a new, empty device at `host_root` (the folder may exist but must hold no
  // device) with a default configuration; 183 when a device is already there.
  [[nodiscard]] static ErrorCode Create(const std::string& host_root, std::unique_ptr<Device>* out);
  // Opens an existing device; 2 when `host_root` holds none, 13 for a damaged
  // configuration.
  [[nodiscard]] static ErrorCode Open(const std::string& host_root, std::unique_ptr<Device>* out);
  // Where programs find the device: --device, then $TALVO_DEVICE, then
  // $XDG_DATA_HOME/talvo-backup/device (~/.local/share/...).
  static std::string DefaultRoot();
  static bool Exists(const std::string& host_root);
  ~Device();

  const std::string& host_root() const { return host_root_; }
  // Distinct for every Device opened in this process, for caches that must not outlive
  // the device they describe (an address may be reused).
  uint64_t instance_id() const { return instance_id_; }
  FileSystem& files() { return *files_; }
  Registry& registry() { return *registry_; }
  Clock& clock() { return *clock_; }
  // The object store: database volumes and their databases (platform/objstore/).
  ObjectStore& objects() { return *objects_; }
  // Replaces the clock (tests install a ManualClock). Not while other threads use it.
  void SetClock(std::unique_ptr<Clock> clock);

  // Configuration. Changes are written at once with SaveConfig; other processes see them
  // at their next access (the file system re-reads the cards when the file changes).
  DeviceConfig config() const;
  [[nodiscard]] ErrorCode UpdateConfig(const DeviceConfig& config);

  // System information from the configuration.
  OsVersion os_version() const;
  std::u16string oem_info() const;
  MemoryStatus memory_status() const;
  // English name of the system's default language ("English", "German", ...).
  std::u16string default_language() const;

  // Storage cards.
  std::vector<CardConfig> cards() const;
  [[nodiscard]] ErrorCode AddCard(const CardConfig& card);
  [[nodiscard]] ErrorCode RemoveCard(std::u16string_view folder_name);
  [[nodiscard]] ErrorCode SetCardInserted(std::u16string_view folder_name, bool inserted);
  // The flash-card enumeration of the device: one entry per inserted card, with its
  // folder name and the mounted-volume attribute (kAttrDirectory | kAttrTemporary).
  std::vector<FindData> FindFlashCards() const;
  // The storage-identification query of a volume device such as "\Storage Card\Vol:":
  // the reply record (size, flags, manufacturer offset, serial offset, then the
  // zero-terminated single-byte strings), at most `capacity` bytes. 2 for an unknown
  // volume, 122 when the reply does not fit.
  [[nodiscard]] ErrorCode QueryStorageId(std::u16string_view volume_device, uint32_t capacity,
                           std::vector<uint8_t>* reply) const;

  // Keeps the device from idling into suspend (the system idle timer); the tick count of
  // the last reset is what the power logic reads.
  // The device's other processes see it too (PowerService), at most a second late.
  void ResetIdleTimer();
  uint32_t last_idle_reset() const { return last_idle_reset_.load(); }

  // Host path of a file in the device root (run/, the databases), for platform code.
  std::string StatePath(std::string_view relative) const;

  // The running side of the device, each service opened on first use
  // (platform/running_side.cc): the programs, their windows and messages; power and
  // the device's state; the SIM card; the services of the device manager.
  ProcessTable& processes();
  // The notification service: timed entries that start programs and show bubbles.
  NotificationService& notifications();
  PowerService& power();
  SimCard& sim();
  ServiceManager& services();
  // The shell's device-wide state: the ActiveSync stop and the Start icon.
  ShellService& shell();
  // The system sounds that the device's programs play, each recorded.
  SoundService& sounds();

 private:
  struct RunningSide;
  Device() = default;
  [[nodiscard]] ErrorCode Init();
  // Re-reads device.conf when another process changed it; true when it changed. The
  // file is compared (its signature) only when the watch saw it change, or always when
  // there is no watch.
  bool ReloadConfigIfChanged();
  // Counts the configurations taken into use; the file system rebuilds its volumes when
  // it changes.
  uint64_t config_generation() const { return config_generation_.load(); }
  friend struct FileSystemImpl;

  std::string host_root_;
  uint64_t instance_id_ = 0;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<FileSystem> files_;
  std::unique_ptr<Registry> registry_;
  std::unique_ptr<ObjectStore> objects_;  // after the file system and registry it uses
  std::unique_ptr<RunningSide> running_;

  mutable std::mutex config_mutex_;
  DeviceConfig config_;          // guarded by config_mutex_
  // What stat said of device.conf when it was read last: compared whenever the watch saw
  // the file change (for every path the file system resolves without a watch), so kept as
  // plain numbers.
  struct ConfigSignature {
    bool seen = false;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t mtime_sec = 0;
    int64_t mtime_nsec = 0;
    bool operator==(const ConfigSignature&) const = default;
  };
  static ConfigSignature SignatureOf(const std::string& path);
  ConfigSignature config_signature_;  // guarded by config_mutex_
  std::unique_ptr<ConfigWatch> config_watch_;  // set by Init; null when the host gives none
  std::atomic<bool> config_unsettled_{false};   // the last change seen could not be read
  std::atomic<uint64_t> config_generation_{1};
  std::atomic<uint32_t> last_idle_reset_{0};
  std::atomic<uint32_t> idle_reset_published_{0};
};

// The device the program works on. Set by the entry point or a test fixture; never null
// while the program runs.
Device* CurrentDevice();
void SetCurrentDevice(Device* device);

}  // namespace talvo::platform
