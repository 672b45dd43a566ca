/*
 * Prepares the operations that read backup sets and gives them to the driver as its next worker.
 * The starters that take a set path first settle its password through SettleSetPassword and return
 * its error before anything is created. They then fill in the operation completely, since
 * StartWorker takes ownership of it, and set the owner just before that call. The recompare is the
 * exception: it takes set, password and items from the differences check that ran before it.
 */
#include "restore/verify_start.h"

#include <memory>

#include "archive/set_password_prompt.h"
#include "engine/operation_driver.h"
#include "project/project.h"
#include "restore/compare_sets_operation.h"
#include "restore/differences_operation.h"
#include "restore/integrity_operation.h"
#include "restore/registry_compare_operation.h"
#include "restore/verify_operation.h"

namespace talvo {

// `*password` is both the candidate and the result. After a failure it is cleared, so a caller is
// not left with a password that did not fit.
ErrorCode SettleSetPassword(OperationDriver* driver, std::u16string_view set_path, Prompter* owner,
                            std::u16string* password) {
  // Checked before the password, so the user is not asked for one when the operation could not
  // start anyway.
  if (driver->running()) return err::kBusy;
  if (password->empty()) *password = driver->project()->password();
  if (AskSetPassword(password, set_path, owner)) return err::kOk;
  password->clear();
  // With an owner the failure means the prompt was given up; without one there was no prompt, so
  // the candidate itself was wrong.
  return owner != nullptr ? err::kAborted : err::kWrongPassword;
}

// `password` is a copy of its own: settling may replace it with the project's or the typed one,
// and the result moves into the operation.
ErrorCode StartVerify(OperationDriver* driver, platform::Device& device, std::u16string_view set_path,
                      bool restore_side, std::u16string password, Prompter* owner) {
  if (const ErrorCode error = SettleSetPassword(driver, set_path, owner, &password)) return error;
  auto verify = std::make_unique<VerifyOperation>(device);
  verify->set_path = std::u16string(set_path);
  verify->password = std::move(password);
  verify->restore_side = restore_side;
  driver->set_owner(owner);
  return driver->StartWorker(std::move(verify));
}

ErrorCode StartDifferences(OperationDriver* driver, platform::Device& device, std::u16string_view set_path,
                           bool restore_side, std::u16string password, Prompter* owner) {
  if (const ErrorCode error = SettleSetPassword(driver, set_path, owner, &password)) return error;
  auto diff = std::make_unique<DifferencesOperation>(device);
  diff->set_path = std::u16string(set_path);
  diff->password = std::move(password);
  diff->restore_side = restore_side;
  driver->set_owner(owner);
  return driver->StartWorker(std::move(diff));
}

// Asks for no password, because the one in the earlier check was settled when that check started.
// It therefore makes the busy test itself.
ErrorCode StartRecompare(OperationDriver* driver, platform::Device& device, Prompter* owner) {
  if (driver->running()) return err::kBusy;
  DifferencesOperation* diff = driver->operation_as<DifferencesOperation>();
  if (diff == nullptr) return err::kInvalidParameter;
  auto recompare = std::make_unique<RecompareOperation>(device);
  recompare->set_path = diff->set_path;
  recompare->password = diff->password;
  // The list is moved out, so the old check is left without its items. This has to happen before
  // StartWorker gives the driver another operation.
  recompare->items = std::move(diff->items);
  driver->set_owner(owner);
  return driver->StartWorker(std::move(recompare));
}

ErrorCode StartCompareSets(OperationDriver* driver, std::u16string_view first_set, std::u16string_view second_set,
                           std::u16string password, Prompter* owner) {
  // Copied before the first set is settled, which may overwrite `password`. A candidate given by
  // the caller is thus tried on both sets, even if the user typed another one for the first.
  std::u16string second_password = password;
  if (const ErrorCode error = SettleSetPassword(driver, first_set, owner, &password)) return error;
  // Without a candidate, the password that opened the first set is tried on the second. Two sets
  // that share a typed password then need one prompt, not two.
  if (second_password.empty()) second_password = password;
  if (const ErrorCode error = SettleSetPassword(driver, second_set, owner, &second_password)) return error;
  auto compare = std::make_unique<CompareSetsOperation>();
  compare->first_set = std::u16string(first_set);
  compare->second_set = std::u16string(second_set);
  compare->first_password = std::move(password);
  compare->second_password = std::move(second_password);
  driver->set_owner(owner);
  return driver->StartWorker(std::move(compare));
}

// Needs no device, as the operation is given only the set and its password.
ErrorCode StartIntegrityCheck(OperationDriver* driver, std::u16string_view set_path, std::u16string password,
                              Prompter* owner) {
  if (const ErrorCode error = SettleSetPassword(driver, set_path, owner, &password)) return error;
  auto check = std::make_unique<IntegrityOperation>();
  check->set_path = std::u16string(set_path);
  check->password = std::move(password);
  driver->set_owner(owner);
  return driver->StartWorker(std::move(check));
}

ErrorCode StartRegistryCompare(OperationDriver* driver, std::u16string_view set_path, std::u16string password,
                               uint32_t only_root_kind, Prompter* owner) {
  if (const ErrorCode error = SettleSetPassword(driver, set_path, owner, &password)) return error;
  auto compare = std::make_unique<RegistryCompareOperation>();
  compare->set_path = std::u16string(set_path);
  compare->password = std::move(password);
  compare->only_root_kind = only_root_kind;
  driver->set_owner(owner);
  return driver->StartWorker(std::move(compare));
}

}  // namespace talvo
