/*
 * Takes a restore from the first question to a worker ready to run. StartRestore comes first and
 * settles the set's checks and the password, which the caller passes on in RestoreStart.
 * StartFullRestore or StartPartialRestore then builds the operation with its candidates, and both
 * end in CommonStart, which asks about applications and gives the operation to the driver. Leaving
 * early destroys the operation, because it is owned by a unique_ptr until that hand-over.
 */
#include "restore/restore_start.h"

#include <memory>
#include <utility>

#include "archive/set_password_prompt.h"
#include "base/format.h"
#include "core/prompter.h"
#include "core/trace_log.h"
#include "engine/operation_driver.h"
#include "engine/user_time_format.h"
#include "platform/device.h"
#include "project/item_kinds.h"
#include "project/project.h"
#include "project/set_checksum.h"
#include "project/set_comment.h"
#include "restore/restore_operation.h"
#include "restore/set_compatibility.h"
#include "restore/set_items.h"

namespace talvo {
namespace {

// Covers bits 2 to 7 of an item's kind; one selected item with any of them makes a partial restore
// ask the database question.
constexpr uint32_t kDatabaseAndMessageKinds = 0x00FC;

bool AnySelected(const ItemList& items, uint32_t kind_bits) {
  for (const auto& item : items) {
    if (item->selected != 0 && (item->kind & kind_bits) != 0) return true;
  }
  return false;
}

bool AnySelected(const ItemList& items) {
  for (const auto& item : items) {
    if (item->selected != 0) return true;
  }
  return false;
}

SystemIdentity DeviceIdentity(platform::Device& device) {
  const platform::OsVersion version = device.os_version();
  std::u16string oem = device.oem_info();
  if (oem.empty()) oem = u"Unknown";
  // SetFitsDevice compares the whole text, so a device text of 300 units takes part with its first
  // 255 only.
  if (oem.size() > 255) oem.resize(255);
  return SystemIdentity{version.major, version.minor, version.build, oem};
}

// The question whether applications are stopped, the message store emptied when messages
// are restored, and the hand-over to the driver.
ErrorCode CommonStart(OperationDriver* driver, std::unique_ptr<RestoreOperation> operation, const RestoreStart& start,
                      std::u16string_view question) {
  // Without an owner nothing is asked and stop_apps keeps its default, false.
  Prompter* owner = start.owner;
  if (owner != nullptr) {
    const int answer = owner->ShowMessage(question, u"Restore", kMbYesNoCancel | kMbIconQuestion);
    if (answer == kIdCancel) return err::kCancelledBeforeStart;
    operation->stop_apps = answer == kIdYes;
  }
  operation->messaging_included = AnySelected(operation->candidates, kCategoryMessages);
  // Must stay ahead of the block that empties the message store, so that a start with nothing
  // selected leaves the store as it was.
  if (!AnySelected(operation->candidates)) {
    if (owner != nullptr) owner->ShowMessage(u"No files to restore", u"Warning", kMbOk | kMbIconExclamation);
    return err::kCancelledBeforeStart;
  }
  // Has to precede the next block, which calls through the apps and messages pointers without a
  // null check.
  operation->services = WithDefaults(start.services);
  // The order matters: the e-mail client is stopped before the store is emptied. A start without
  // an owner also takes the e-mail-only stop, as stop_apps is false then.
  if (operation->messaging_included) {
    // With Yes the general stop of the run covers the e-mail client.
    if (!operation->stop_apps) operation->services.apps->StopEmailApps();
    (void)operation->services.messages->ClearMailStore(operation->device());  // its outcome does not change the restore
  }
  operation->set_path = start.set_path;
  operation->password = start.password;
  // Keeps an exact copy from deleting the project's own folder as something the set does not hold.
  if (driver->project() != nullptr) operation->protected_folders.push_back(driver->project()->folder);
  // Set before the worker is created, because the run asks its old-format question through this
  // owner.
  driver->set_owner(owner);
  return driver->StartWorker(std::move(operation));
}

}  // namespace

ErrorCode StartRestore(platform::Device& device, Project* project, std::u16string_view set_path, Prompter* owner,
                       std::u16string* password) {
  if (owner != nullptr) {
    const FileTime now = device.clock().LocalNow();
    const std::u16string time = UserShortDate(now) + u" " + UserTime(now);
    if (owner->ShowMessage(Format(kDeviceTimeQuestion, time), u"Talvo Backup", kMbYesNo | kMbIconQuestion) !=
        kIdYes) {
      return err::kCancelledBeforeStart;
    }
  }
  if (!CheckSetChecksum(set_path, owner)) return err::kCancelledBeforeStart;

  // Happens before the remaining questions, so the project's password stays cleared even when one
  // of them is declined.
  if (project != nullptr) project->set_password(u"");
  SetComment comment;
  (void)ReadSetComment(set_path, &comment);  // an older set without one reads as all zeros
  const SystemIdentity identity = DeviceIdentity(device);
  // A mismatch is only a question when there is an owner; with nobody to ask, it ends the start.
  if (!SetFitsDevice(comment, identity)) {
    if (owner == nullptr) return err::kCancelledBeforeStart;
    if (owner->ShowMessage(IncompatibilityQuestion(comment, identity), kIncompatibilityCaption,
                           kMbOkCancel | kMbIconExclamation) != kIdOk) {
      return err::kCancelledBeforeStart;
    }
  }

  if (!AskSetPassword(password, set_path, owner)) {
    // With an owner, false is reported as a cancelled prompt; without one, it means that the given
    // password did not fit.
    return owner != nullptr ? err::kCancelledBeforeStart : err::kWrongPassword;
  }
  return err::kOk;
}

bool ExactCopyAllowed(std::u16string_view set_path) {
  SetComment comment;
  // A comment that cannot be read counts as incomplete, so the exact copy is refused rather than
  // risk deleting files the backup had skipped.
  return ReadSetComment(set_path, &comment) == err::kOk && comment.whole_default_selection == 1;
}

ErrorCode StartFullRestore(OperationDriver* driver, platform::Device& device, const RestoreStart& start) {
  if (driver->running()) return err::kBusy;
  // Checked again here, whatever the caller offered the user, because an exact copy deletes from
  // the device.
  if (start.exact_copy && !ExactCopyAllowed(start.set_path)) {
    TraceLog::log(0, u"ExactCopy refused: items were left out of %s\n", start.set_path);
    return err::kInvalidParameter;
  }
  auto operation = std::make_unique<RestoreOperation>(device, true);
  operation->exact_copy = start.exact_copy;
  // Problems with single items are collected on the operation and do not stop the start; only an
  // error of the walk itself does.
  const ErrorCode loaded = LoadSetItems(start.set_path, &operation->candidates, &operation->problems, nullptr);
  if (loaded != err::kOk) {
    TraceLog::logError(0, u"LoadSetItems", loaded);
    return loaded;
  }
  return CommonStart(driver, std::move(operation), start, kFullRestoreQuestion);
}

ErrorCode StartPartialRestore(OperationDriver* driver, platform::Device& device, const RestoreStart& start,
                              ItemList items) {
  if (driver->running()) return err::kBusy;
  // start.exact_copy is not carried over, so a partial restore keeps the default false and deletes
  // nothing for an exact copy.
  auto operation = std::make_unique<RestoreOperation>(device, false);
  operation->candidates = std::move(items);
  const bool databases = AnySelected(operation->candidates, kDatabaseAndMessageKinds);
  return CommonStart(driver, std::move(operation), start,
                     databases ? kPartialRestoreDatabaseQuestion : kPartialRestoreQuestion);
}

}  // namespace talvo
