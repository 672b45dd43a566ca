#include "platform/device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/text.h"
#include "platform/clock/shared_clock.h"
#include "platform/fs/file_system_impl.h"
#include "platform/host_error.h"
#include "platform/registry/registry.h"
#include "platform/objstore/object_store.h"
#include "platform/running_side.h"

namespace talvo::platform {
namespace {

// Not owning: whoever opened the device keeps it alive, and ~Device clears the pointer if it is
// still the current one.
std::atomic<Device*> g_current{nullptr};
std::atomic<uint64_t> g_next_instance{1};

constexpr const char* kConfigName = "device.conf";
constexpr const char* kConfigHeader = "# Talvo Backup emulated device. Edit by hand or with talvo-device.";

// Makes each level in turn: "/a/b" tries "/a", then "/a/b". Empty pieces are skipped, so doubled
// and trailing slashes do no harm, and EEXIST counts as success because most parents exist
// already.
ErrorCode MakeDirs(const std::string& path) {
  std::string partial;
  std::stringstream ss(path);
  std::string piece;
  if (!path.empty() && path[0] == '/') partial = "/";
  while (std::getline(ss, piece, '/')) {
    if (piece.empty()) continue;
    partial += piece;
    if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return ErrorFromErrno(errno, true);
    partial += "/";
  }
  return err::kOk;
}

// Tries $TZ, /etc/timezone and the /etc/localtime link in that order, then settles for UTC. The
// leading colon that POSIX allows in TZ is dropped, so ":Europe/Berlin" gives "Europe/Berlin".
std::string HostTimeZone() {
  if (const char* tz = std::getenv("TZ"); tz && *tz) return tz[0] == ':' ? tz + 1 : tz;
  std::ifstream in("/etc/timezone");
  std::string zone;
  if (in && std::getline(in, zone) && !zone.empty()) return zone;
  char buf[512];
  // readlink does not terminate the text, so one byte of the buffer is held back for the zero.
  const ssize_t n = readlink("/etc/localtime", buf, sizeof buf - 1);
  if (n > 0) {
    buf[n] = 0;
    const std::string link = buf;
    const size_t at = link.find("zoneinfo/");
    // 9 is the length of "zoneinfo/": /usr/share/zoneinfo/Europe/Berlin gives "Europe/Berlin".
    if (at != std::string::npos) return link.substr(at + 9);
  }
  return "UTC";
}

}  // namespace

Device::ConfigSignature Device::SignatureOf(const std::string& path) {
  struct stat st {};
  ConfigSignature sig;
  if (stat(path.c_str(), &st) != 0) return sig;
  sig.seen = true;
  sig.inode = static_cast<uint64_t>(st.st_ino);
  sig.size = static_cast<uint64_t>(st.st_size);
  sig.mtime_sec = static_cast<int64_t>(st.st_mtim.tv_sec);
  sig.mtime_nsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
  return sig;
}

namespace {

ErrorCode ReadText(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return ErrorFromErrno(errno);
  std::ostringstream ss;
  ss << in.rdbuf();
  *text = ss.str();
  return err::kOk;
}

// Several of these values appear again as fallbacks in os_version, oem_info, memory_status and
// default_language; change them together, or a device without the key will differ from a new one.
DeviceConfig DefaultConfig(const std::string& time_zone) {
  DeviceConfig c;
  c.SetString("device", "name", "Pocket PC");
  c.SetString("device", "os_version", "5.2.21234");
  c.SetString("device", "oem_info", "Talvo Emulated Pocket PC");
  c.SetString("device", "language", "English");
  c.SetString("device", "time_zone", time_zone);
  c.SetInt("device", "clock_offset_seconds", 0);
  c.SetInt("device", "memory_total", 134217728);
  c.SetInt("device", "memory_available", 50331648);
  c.SetString("device", "screen", "240x320");
  c.SetInt("device", "object_store_capacity", 0);
  return c;
}

std::string CardSectionName(const CardConfig& c) { return ToUtf8(c.folder_name); }

}  // namespace

Device* CurrentDevice() { return g_current.load(); }
void SetCurrentDevice(Device* device) { g_current.store(device); }

// A variable that is set but empty counts as unset. $TALVO_DEVICE is the device root itself, while
// the other bases get the fixed subfolder appended.
std::string Device::DefaultRoot() {
  if (const char* env = std::getenv("TALVO_DEVICE"); env && *env) return env;
  std::string base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    base = "/tmp";
  }
  return base + "/talvo-backup/device";
}

bool Device::Exists(const std::string& host_root) {
  struct stat st {};
  return stat((host_root + "/" + kConfigName).c_str(), &st) == 0;
}

ErrorCode Device::Create(const std::string& host_root, std::unique_ptr<Device>* out) {
  if (Exists(host_root)) return err::kAlreadyExists;
  // device.conf comes after the folders because Exists looks for that file alone: if a folder
  // cannot be made, Create can simply be called again. The empty entry makes the root itself.
  for (const char* sub : {"", "/fs", "/cards", "/run"}) {
    if (ErrorCode e = MakeDirs(host_root + sub)) return e;
  }
  DeviceConfig config = DefaultConfig(HostTimeZone());
  const std::string text = config.Serialize(kConfigHeader);
  const std::string path = host_root + "/" + kConfigName;
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return ErrorFromErrno(errno, true);
    f << text;
    if (!f) return err::kWriteFault;
  }
  return Open(host_root, out);
}

ErrorCode Device::Open(const std::string& host_root, std::unique_ptr<Device>* out) {
  if (!Exists(host_root)) return err::kFileNotFound;
  std::unique_ptr<Device> d(new Device());
  d->instance_id_ = g_next_instance++;
  char resolved[4096];
  // An absolute root keeps later paths right when the process changes its working directory; if it
  // cannot be resolved, the path is used as given.
  d->host_root_ = realpath(host_root.c_str(), resolved) ? resolved : host_root;
  if (ErrorCode e = d->Init()) return e;
  *out = std::move(d);
  return err::kOk;
}

ErrorCode Device::Init() {
  for (const char* sub : {"/fs", "/cards", "/run"}) {
    if (ErrorCode e = MakeDirs(host_root_ + sub)) return e;
  }
  const std::string path = StatePath(kConfigName);
  // Watched before it is read, so that no change falls between the two.
  config_watch_ = ConfigWatch::Start(host_root_, kConfigName);
  std::string text;
  if (ErrorCode e = ReadText(path, &text)) return e;
  DeviceConfig parsed;
  if (ErrorCode e = DeviceConfig::Parse(text, &parsed)) return e;
  {
    std::lock_guard<std::mutex> lock(config_mutex_);
    config_ = parsed;
    config_signature_ = SignatureOf(path);
  }
  SetProcessTimeZone(parsed.GetString("device", "time_zone", ""));
  const int64_t offset = parsed.GetInt("device", "clock_offset_seconds", 0);
  if (parsed.GetString("device", "clock", "host") == "shared") {
    // All the device's processes share one clock that only a test moves; a new one starts
    // at the host's time, an hour after the device started.
    std::unique_ptr<SharedClock> shared;
    if (ErrorCode e = SharedClock::Open(StatePath("run/clock"), HostClock(offset).UtcNow(), 3600000, &shared)) {
      return e;
    }
    clock_ = std::move(shared);
  } else {
    clock_ = std::make_unique<HostClock>(offset);
  }
  running_ = std::make_unique<RunningSide>(*this);
  if (ErrorCode e = Registry::Open(StatePath("registry.db"), &registry_)) return e;
  auto impl = std::make_unique<FileSystemImpl>();
  impl->device = this;
  impl->store_root = StatePath("fs");
  FileSystemImpl* raw = impl.get();
  files_.reset(new FileSystem(std::move(impl)));
  objects_ = std::make_unique<ObjectStore>(*this);
  return raw->Init();
}

// This runs before the members are destroyed, so CurrentDevice no longer returns this device while
// its parts go away.
Device::~Device() {
  if (CurrentDevice() == this) SetCurrentDevice(nullptr);
}

// The old clock is destroyed here, so references obtained earlier from clock() become invalid.
void Device::SetClock(std::unique_ptr<Clock> clock) { clock_ = std::move(clock); }

std::string Device::StatePath(std::string_view relative) const {
  return host_root_ + "/" + std::string(relative);
}

// Returns a copy, so callers read it without the lock. Pointers from Section, Sections or Find
// belong to that copy, which must be kept in a variable while they are used.
DeviceConfig Device::config() const {
  std::lock_guard<std::mutex> lock(config_mutex_);
  return config_;
}

bool Device::ReloadConfigIfChanged() {
  // Without a change in the watch's queue the file is not looked at: this runs for every
  // path the file system resolves.
  const bool unsettled = config_unsettled_.exchange(false);
  if (config_watch_ && !config_watch_->MayHaveChanged() && !unsettled) return false;
  const std::string path = StatePath(kConfigName);
  const ConfigSignature sig = SignatureOf(path);
  {
    std::lock_guard<std::mutex> lock(config_mutex_);
    if (sig == config_signature_) return false;
  }
  std::string text;
  DeviceConfig parsed;
  // A configuration that cannot be read or parsed (being rewritten, or damaged by hand)
  // leaves the last good one in force.
  if (ReadText(path, &text) != 0 || DeviceConfig::Parse(text, &parsed) != 0) {
    config_unsettled_ = true;  // looked at again next time, event or not
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(config_mutex_);
    config_ = parsed;
    config_signature_ = sig;
    ++config_generation_;
  }
  if (auto* host = dynamic_cast<HostClock*>(clock_.get())) {
    host->set_offset_seconds(parsed.GetInt("device", "clock_offset_seconds", 0));
  }
  return true;
}

ErrorCode Device::UpdateConfig(const DeviceConfig& config) {
  const std::string path = StatePath(kConfigName);
  const std::string tmp = path + ".tmp" + std::to_string(getpid());
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return ErrorFromErrno(errno);
    f << config.Serialize(kConfigHeader);
    if (!f.flush()) {
      unlink(tmp.c_str());
      return err::kWriteFault;
    }
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    const ErrorCode e = ErrorFromErrno(errno);
    unlink(tmp.c_str());
    return e;
  }
  {
    std::lock_guard<std::mutex> lock(config_mutex_);
    config_ = config;
    config_signature_ = ConfigSignature{};  // re-read our own file once, like another process would
    ++config_generation_;
  }
  ReloadConfigIfChanged();
  files_->impl_->RefreshVolumes();
  return err::kOk;
}

OsVersion Device::os_version() const {
  OsVersion v;
  const std::string text = config().GetString("device", "os_version", "5.2.21234");
  unsigned major = 0, minor = 0, build = 0;
  // Two numbers are enough: "5.2" gives build 0. With fewer, the defaults of OsVersion stay.
  if (std::sscanf(text.c_str(), "%u.%u.%u", &major, &minor, &build) >= 2) {
    v.major = major;
    v.minor = minor;
    v.build = build;
  }
  return v;
}

std::u16string Device::oem_info() const {
  return FromUtf8(config().GetString("device", "oem_info", "Talvo Emulated Pocket PC"));
}

MemoryStatus Device::memory_status() const {
  const DeviceConfig c = config();
  MemoryStatus m;
  m.total_physical = static_cast<uint64_t>(c.GetInt("device", "memory_total", 134217728));
  m.available_physical = static_cast<uint64_t>(c.GetInt("device", "memory_available", 50331648));
  // Without this cap the unsigned subtraction below could wrap. With the default values, 50331648
  // * 100 / 134217728 is 37, so the load is 63 percent.
  if (m.available_physical > m.total_physical) m.available_physical = m.total_physical;
  m.memory_load = m.total_physical
                      ? static_cast<uint32_t>(100 - m.available_physical * 100 / m.total_physical)
                      : 0;
  return m;
}

std::u16string Device::default_language() const {
  return FromUtf8(config().GetString("device", "language", "English"));
}

// Relative host folders are resolved against the device root, and a card without host_folder gets
// cards/<name>. An unreadable capacity counts as 0 and an unreadable "inserted" as true; a card
// section without an argument has no folder name and is left out.
std::vector<CardConfig> Device::cards() const {
  const DeviceConfig c = config();
  std::vector<CardConfig> out;
  for (const ConfigSection* s : c.Sections("card")) {
    CardConfig card;
    card.folder_name = FromUtf8(s->argument);
    const std::string* folder = s->Find("host_folder");
    std::string host = folder ? *folder : "cards/" + s->argument;
    card.host_folder = (!host.empty() && host[0] == '/') ? host : host_root_ + "/" + host;
    if (const std::string* v = s->Find("manufacturer_id")) card.manufacturer_id = *v;
    if (const std::string* v = s->Find("serial_number")) card.serial_number = *v;
    if (const std::string* v = s->Find("capacity")) card.capacity = static_cast<uint64_t>(ParseConfigInt(*v).value_or(0));
    if (const std::string* v = s->Find("inserted")) card.inserted = ParseConfigBool(*v).value_or(true);
    if (!card.folder_name.empty()) out.push_back(std::move(card));
  }
  return out;
}

ErrorCode Device::AddCard(const CardConfig& card) {
  if (card.folder_name.empty() || card.folder_name.find_first_of(u"\\/:*?\"<>|") != std::u16string::npos) {
    return err::kInvalidName;
  }
  DeviceConfig c = config();
  // Card names must differ in more than case, but Section compares exactly, so the comparison is
  // made here over all cards.
  for (const CardConfig& existing : cards()) {
    if (EqualsNoCase(existing.folder_name, card.folder_name)) return err::kAlreadyExists;
  }
  const std::string name = CardSectionName(card);
  std::string host = card.host_folder.empty() ? "cards/" + name : card.host_folder;
  const std::string absolute = host[0] == '/' ? host : host_root_ + "/" + host;
  // Made before the configuration is changed, so a failure here leaves no card entry behind. The
  // path is stored as given, which keeps a relative one valid when the device root moves.
  if (ErrorCode e = MakeDirs(absolute)) return e;
  ConfigSection& s = c.GetOrAddSection("card", name);
  s.Set("host_folder", host);
  s.Set("manufacturer_id", card.manufacturer_id);
  s.Set("serial_number", card.serial_number);
  s.Set("capacity", std::to_string(card.capacity));
  s.Set("inserted", card.inserted ? "yes" : "no");
  return UpdateConfig(c);
}

// Removes only the configuration entry; the card's host folder and its content stay.
ErrorCode Device::RemoveCard(std::u16string_view folder_name) {
  DeviceConfig c = config();
  for (const ConfigSection* s : c.Sections("card")) {
    if (EqualsNoCase(FromUtf8(s->argument), folder_name)) {
      // Copied because `s` points into the section about to be erased. The other pointers of the
      // loop are stale after that too, hence the immediate return.
      const std::string arg = s->argument;
      c.RemoveSection("card", arg);
      return UpdateConfig(c);
    }
  }
  return err::kFileNotFound;
}

ErrorCode Device::SetCardInserted(std::u16string_view folder_name, bool inserted) {
  DeviceConfig c = config();
  for (const ConfigSection* s : c.Sections("card")) {
    if (EqualsNoCase(FromUtf8(s->argument), folder_name)) {
      // Uses the stored spelling: `folder_name` may differ in case, and GetOrAddSection would then
      // add a second section.
      c.GetOrAddSection("card", s->argument).Set("inserted", inserted ? "yes" : "no");
      return UpdateConfig(c);
    }
  }
  return err::kFileNotFound;
}

std::vector<FindData> Device::FindFlashCards() const {
  std::vector<FindData> out;
  for (const CardConfig& c : cards()) {
    if (!c.inserted) continue;
    struct stat st {};
    // An inserted card whose host folder is missing is not listed.
    if (stat(c.host_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    FindData d;
    d.name = c.folder_name;
    d.attributes = kAttrDirectory | kAttrTemporary;
    out.push_back(std::move(d));
  }
  return out;
}

ErrorCode Device::QueryStorageId(std::u16string_view volume_device, uint32_t capacity,
                                 std::vector<uint8_t>* reply) const {
  reply->clear();
  // "\<card folder>\Vol:"
  std::u16string_view v = volume_device;
  if (v.size() < 6 || (v[0] != u'\\' && v[0] != u'/') || !EndsWithNoCase(v, u"\\Vol:")) {
    return err::kFileNotFound;
  }
  // 6 is the leading slash plus the five characters of "\Vol:". "\Storage Card\Vol:" has 18
  // characters, so the 12 from position 1 are the folder.
  const std::u16string_view folder = v.substr(1, v.size() - 6);
  for (const CardConfig& c : cards()) {
    if (!c.inserted || !EqualsNoCase(c.folder_name, folder)) continue;
    // STORAGE_IDENTIFICATION: size, flags, manufacturer offset, serial offset, strings.
    std::vector<uint8_t> r(16, 0);
    uint32_t flags = 0;
    // Offsets count from the start of the record, and 0 goes with the flag for a missing string.
    // Manufacturer "AB" and serial "123" give offsets 16 and 19 and a total size of 23.
    uint32_t man_off = 0, ser_off = 0;
    if (c.manufacturer_id.empty()) {
      flags |= kStorageIdNoManufacturer;
    } else {
      man_off = static_cast<uint32_t>(r.size());
      r.insert(r.end(), c.manufacturer_id.begin(), c.manufacturer_id.end());
      r.push_back(0);
    }
    if (c.serial_number.empty()) {
      flags |= kStorageIdNoSerial;
    } else {
      ser_off = static_cast<uint32_t>(r.size());
      r.insert(r.end(), c.serial_number.begin(), c.serial_number.end());
      r.push_back(0);
    }
    // Writes little-endian whatever the host's byte order. The header is filled in last because
    // size and offsets are known only after the strings are appended.
    auto put = [&](size_t at, uint32_t value) {
      for (int i = 0; i < 4; ++i) r[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    put(0, static_cast<uint32_t>(r.size()));
    put(4, flags);
    put(8, man_off);
    put(12, ser_off);
    // A reply that does not fit is not cut short: `reply` stays empty, as cleared at the start.
    if (r.size() > capacity) return err::kInsufficientBuffer;
    *reply = std::move(r);
    return 0;
  }
  return err::kFileNotFound;
}

}  // namespace talvo::platform
