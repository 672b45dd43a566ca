#pragma once
// The device's user-notification service: timed entries in notify.db in the device root,
// kept across restarts of the device and of its programs, and acted on by the service's
// runner (`talvo-device notifyd`) when the device clock reaches their start time.
//
// An entry runs a program with its arguments (through the device's shell), or shows a
// dialog bubble with a title and a text, or both. A time entry fires once: the runner
// takes it out of the database as it acts on it. What it did is recorded (the fired log
// and the bubbles shown), so that a user or a test can see it afterwards.
//
// Errors: 87 for a handle that names no entry, or an entry that is malformed (a trigger
// of the wrong size, a start time that is no date, nothing to do); 50 for a trigger kind
// other than the time trigger; the database's errors otherwise.
// Threading: every method may be called from any thread and any process of the device.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/error_code.h"
#include "base/filetime.h"

namespace talvo::platform {

class Device;
class SqliteDb;

inline constexpr uint32_t kNotificationTriggerSize = 52;
inline constexpr uint32_t kTriggerTypeTime = 2;
// The action flag that shows a dialog bubble.
inline constexpr uint32_t kNotificationDialog = 4;

struct NotificationTrigger {
  uint32_t size = kNotificationTriggerSize;
  uint32_t type = kTriggerTypeTime;
  uint32_t event = 0;
  std::u16string application;  // device path of the program to run; empty for none
  std::u16string arguments;    // its command line, handed over as one string
  SystemTime start;            // local time
  SystemTime end{0, 0, 0, 0, 0, 0, 0, 0};  // all zero: none
};

// What the user is shown; flags 0 shows nothing.
struct NotificationAction {
  uint32_t flags = 0;
  std::u16string title;
  std::u16string text;
  std::u16string sound;  // empty: no sound
};

struct NotificationEntry {
  uint32_t handle = 0;
  NotificationTrigger trigger;
  NotificationAction action;
  FileTime start_local = 0;  // the trigger's start as a FILETIME
};

// What the runner did with an entry.
struct FiredNotification {
  uint32_t handle = 0;
  FileTime due_local = 0;
  FileTime fired_local = 0;
  std::u16string application;
  std::u16string arguments;
  ErrorCode result = 0;  // the shell's start result; 0 for a bubble only
  uint32_t pid = 0;      // the started program's process id
};

struct ShownBubble {
  uint32_t handle = 0;
  FileTime shown_local = 0;
  std::u16string title;
  std::u16string text;
};

// A time trigger as every caller fills it (size 52, the time kind, event 0, no end) for a
// start in local time; with an application it runs that program with `arguments`.
NotificationTrigger TimeTrigger(FileTime local_start, std::u16string application = {},
                                std::u16string arguments = {});
// A dialog bubble with a title and a text, without sound.
NotificationAction BubbleAction(std::u16string title, std::u16string text);

class NotificationService {
 public:
  explicit NotificationService(Device& device);
  ~NotificationService();
  NotificationService(const NotificationService&) = delete;
  NotificationService& operator=(const NotificationService&) = delete;

  // The callers' view: register, the handles of every entry, read one, remove one.
  [[nodiscard]] ErrorCode Register(const NotificationTrigger& trigger, const NotificationAction& action,
                                   uint32_t* handle);
  [[nodiscard]] ErrorCode Handles(std::vector<uint32_t>* out);
  [[nodiscard]] ErrorCode Get(uint32_t handle, NotificationEntry* out);
  [[nodiscard]] ErrorCode Remove(uint32_t handle);
  // Makes the registrations durable (they are committed already; a full sync on top).
  [[nodiscard]] ErrorCode Flush();

  // The runner's side. Every entry, soonest first.
  [[nodiscard]] ErrorCode List(std::vector<NotificationEntry>* out);
  // Takes the entries whose start is at or before `local_now` out of the database, soonest
  // first; the caller acts on them.
  [[nodiscard]] ErrorCode TakeDue(FileTime local_now, std::vector<NotificationEntry>* out);
  // The start of the soonest entry; false when there is none.
  [[nodiscard]] ErrorCode NextDue(FileTime* local, bool* any);
  [[nodiscard]] ErrorCode RecordFired(const FiredNotification& fired);
  [[nodiscard]] ErrorCode RecordBubble(const ShownBubble& bubble);
  [[nodiscard]] ErrorCode FiredLog(std::vector<FiredNotification>* out);
  [[nodiscard]] ErrorCode Bubbles(std::vector<ShownBubble>* out);
  // Removes every entry, and with `history` the fired log and the bubbles too.
  [[nodiscard]] ErrorCode Clear(bool history);

 private:
  [[nodiscard]] ErrorCode Db(SqliteDb** out);

  Device& device_;
  std::mutex mutex_;
  std::unique_ptr<SqliteDb> db_;  // guarded by mutex_ until it is opened
};

}  // namespace talvo::platform
