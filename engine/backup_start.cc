#include "engine/backup_start.h"

#include <memory>
#include <string>

#include "archive/password_length.h"
#include "archive/set_password_prompt.h"
#include "core/trace_log.h"
#include "engine/backup_operation.h"
#include "engine/operation_driver.h"
#include "project/backup_set.h"
#include "project/project.h"

namespace talvo {

ErrorCode StartBackup(OperationDriver* driver, bool update, std::u16string_view set_path,
                      std::u16string_view password_given, Prompter* owner) {
  if (driver->running()) return err::kBusy;
  Project* project = driver->project();
  std::u16string set(set_path);
  if (set.empty()) {
    const ErrorCode found = GetNewestSet(project, &set);
    if (found == err::kNoSuchFileOrDirectory) {
      set.clear();
    } else if (found != err::kOk) {
      TraceLog::logError(0, u"\nFindNewestDir", found);
      return found;
    }
  }
  const bool new_set = set.empty() || !update;
  const bool encrypts = project->has_flag(kProjectFlagEncrypt);
  auto backup = std::make_unique<BackupOperation>(OperationKind::kBackup);
  if (new_set && !encrypts) {
    project->set_password(u"");
  } else {
    // Settled in the operation's copy, which it wipes when it ends.
    std::u16string& password = backup->password;
    password = password_given.empty() ? project->password() : std::u16string(password_given);
    if (!PasswordLengthFits(password)) {
      TraceLog::logError(0, u"StoredPassword", kPasswordTooLong);
      return kPasswordTooLong;
    }
    if (!set.empty() && !AskSetPassword(&password, set, owner)) {
      project->set_password(u"");
      return owner != nullptr ? err::kAborted : err::kWrongPassword;
    }
    // An encrypting project never writes its entries in the clear: a set without a marker
    // accepts any password, also the empty one, so nobody may have typed one yet.
    if (encrypts && password.empty() && !AskNewSetPassword(owner, &password)) {
      return owner != nullptr ? err::kAborted : err::kWrongPassword;
    }
    project->set_password(password);
  }

  backup->update = !new_set;
  backup->set_path = new_set ? std::u16string() : set;
  driver->set_owner(owner);
  return driver->StartWorker(std::move(backup));
}

ErrorCode StartAutoBackup(OperationDriver* driver) {
  if (driver->running()) return err::kBusy;
  driver->set_owner(nullptr);
  auto backup = std::make_unique<BackupOperation>(OperationKind::kAutoBackup);
  // Nobody can be asked: the password is the one the project keeps.
  backup->password = driver->project()->password();
  return driver->StartWorker(std::move(backup));
}

}  // namespace talvo
