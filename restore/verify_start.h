#pragma once
// Starting the operations that read a backup set without changing the device: verify,
// the differences check and its content recompare, the comparison of two sets and the
// integrity check. Each settles the set's password on the starter's thread (asking the
// user where needed) and hands the operation to the project's driver; the caller then
// attaches its listener and progress display (OperationDriver::AttachAndRun) and reads
// the results from the driver's operation afterwards.
//
// `password` is the caller's candidate (from a file or the environment); empty means the
// project's. `owner` is asked when it does not fit; null means nobody can be asked.
// Results: 0 and a suspended worker; 170 while an operation runs; 12000 when the user
// cancelled the password prompt; 1323 when the password does not fit and nobody can be
// asked.
//
// Threading: the thread that owns the project.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_code.h"
#include "project/backup_item.h"

namespace talvo {

namespace platform {
class Device;
}
class OperationDriver;
class Prompter;

// The password that opens `set_path`: `*password` (or the project's) when it fits, else
// what the user types. The same results as the starters, without starting anything.
ErrorCode SettleSetPassword(OperationDriver* driver, std::u16string_view set_path, Prompter* owner,
                            std::u16string* password);

ErrorCode StartVerify(OperationDriver* driver, platform::Device& device, std::u16string_view set_path,
                      bool restore_side, std::u16string password, Prompter* owner);
ErrorCode StartDifferences(OperationDriver* driver, platform::Device& device, std::u16string_view set_path,
                           bool restore_side, std::u16string password, Prompter* owner);
// Recompares the items of the differences check that the driver ran last (they move to
// the new operation). 87 when the driver's last operation was no differences check.
ErrorCode StartRecompare(OperationDriver* driver, platform::Device& device, Prompter* owner);
ErrorCode StartCompareSets(OperationDriver* driver, std::u16string_view first_set, std::u16string_view second_set,
                           std::u16string password, Prompter* owner);
ErrorCode StartIntegrityCheck(OperationDriver* driver, std::u16string_view set_path, std::u16string password,
                              Prompter* owner);
// The registry differences of the set's roots, or of the root whose kind bit is
// `only_root_kind` (0: every root).
ErrorCode StartRegistryCompare(OperationDriver* driver, std::u16string_view set_path, std::u16string password,
                               uint32_t only_root_kind, Prompter* owner);

}  // namespace talvo
