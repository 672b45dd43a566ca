#pragma once
// A project: what to back up, where its backup sets go, how many to keep, how to compress
// and encrypt, and when to run. The record is stored as it is in memory (168 bytes,
// little-endian) in "project.tbprj" or, for the default project, in the registry.
//
// Ownership: the project list owns the current Project; a Project owns its item lists and
// the state of its running operation. Threading: the window thread owns a Project; the
// worker of a running operation reads it and writes only its operation state.

#include <cstddef>
#include <cstdint>
#include <string>

#include <string_view>

#include "archive/entry_compression.h"
#include "archive/password_length.h"

namespace talvo {

// The record's compression settings are archive/entry_compression.h's kCompression*.

// Flags of the record.
inline constexpr uint16_t kProjectFlagNewDefaults = 0x0002;
inline constexpr uint16_t kProjectFlagStorePassword = 0x0004;
inline constexpr uint16_t kProjectFlagContentUpdate = 0x0010;
inline constexpr uint16_t kProjectFlagAes = 0x0020;
inline constexpr uint16_t kProjectFlagEncryptKnownFiles = 0x0040;
inline constexpr uint16_t kProjectFlagStopApps = 0x0100;
inline constexpr uint16_t kProjectFlagScheduledUpdate = 0x1000;
inline constexpr uint16_t kProjectFlagEncrypt = 0x2000;
inline constexpr uint16_t kProjectFlagScheduledFull = 0x4000;

// Project folders lie in this folder of a location root ("\My Documents\" or a card's
// root); the default project's folder is "Default" there.
inline constexpr std::u16string_view kProjectsFolderName = u"TalvoBackup";
inline constexpr std::u16string_view kDefaultProjectFolderName = u"Default";
inline constexpr std::u16string_view kDefaultProjectName = u"Default";
inline constexpr size_t kMaxProjectNameLength = 22;

// Schedule kind flags.
inline constexpr uint16_t kScheduleEvery = 0x0002;

struct ProjectRecord {
  uint16_t compression = 0;
  uint16_t flags = 0;
  uint8_t reserved4[3] = {};
  uint8_t schedule_days = 0;      // bit 0 Monday .. bit 6 Sunday
  uint32_t schedule_seconds = 0;  // "At": seconds after midnight; "Every": the interval
  uint16_t reserved12 = 0;
  uint16_t schedule_kind = 0;
  uint16_t window_from = 0;  // minutes after midnight
  uint16_t window_to = 0;    // minutes after midnight, 0 = 24:00
  uint8_t reserved20[80] = {};
  uint16_t max_sets = 0;  // 0 = unlimited
  uint16_t reserved102 = 0;
  char16_t password[32] = {};  // plain text in memory, terminated
};
static_assert(sizeof(ProjectRecord) == 168);
static_assert(offsetof(ProjectRecord, schedule_days) == 7);
static_assert(offsetof(ProjectRecord, schedule_seconds) == 8);
static_assert(offsetof(ProjectRecord, schedule_kind) == 14);
static_assert(offsetof(ProjectRecord, window_from) == 16);
static_assert(offsetof(ProjectRecord, reserved20) == 20);
static_assert(offsetof(ProjectRecord, max_sets) == 100);
static_assert(offsetof(ProjectRecord, password) == 104);

class Project {
 public:
  ProjectRecord record;
  std::u16string folder;  // the project folder, ending in a backslash
  bool is_default = false;
  // Set when loading met no usable stored settings and applied the defaults; for the
  // default project the user is then to confirm its settings in the project setup.
  bool defaults_applied = false;

  // The newest backup set, as last found: unknown, none, or its path.
  enum class NewestSet { kUnknown, kNone, kKnown };
  NewestSet newest_set_state = NewestSet::kUnknown;
  std::u16string newest_set_path;

  // "Default" for the default project, else the folder's name.
  std::u16string name() const {
    if (is_default) return std::u16string(kDefaultProjectName);
    std::u16string_view f(folder);
    while (!f.empty() && f.back() == u'\\') f.remove_suffix(1);
    const size_t at = f.rfind(u'\\');
    return std::u16string(at == std::u16string_view::npos ? f : f.substr(at + 1));
  }
  std::u16string password() const {
    std::u16string_view field(record.password, sizeof record.password / sizeof record.password[0]);
    return std::u16string(field.substr(0, field.find(u'\0')));
  }
  // False, and the password unchanged, for one longer than kMaxPasswordLength: it is
  // refused, never cut.
  bool set_password(std::u16string_view text) {
    if (!PasswordLengthFits(text)) return false;
    constexpr size_t kUnits = sizeof record.password / sizeof record.password[0];
    for (size_t i = 0; i < kUnits; ++i) record.password[i] = i < text.size() ? text[i] : u'\0';
    return true;
  }
  bool has_flag(uint16_t flag) const { return (record.flags & flag) != 0; }
};

}  // namespace talvo
