#pragma once
// The commands on one backup set that the backup sets view and the main window share:
// each runs its operation in the progress window and shows its report or its error
// (cancels are silent).
//
// Threading: the window thread.

#include <cstdint>
#include <string>

class QWidget;

namespace talvo {
class ApplyDifferencesOperation;
class OperationDriver;
class Project;
class Prompter;
}  // namespace talvo

namespace talvo::ui {

// "Update" or "Restore" of what the driver's last verify or differences check found (its
// selected rows): before a restore the set's quick check and the battery check, then the
// run in the progress window; its errors are shown (cancels are silent). The operation
// that ran, whose items are the rows from then on (a backup may have renamed the set:
// its result_set), or null when nothing ran.
ApplyDifferencesOperation* ApplyFoundDifferences(OperationDriver* driver, bool to_device, const std::u16string& set_path,
                                                 Prompter* prompter, QWidget* owner);

// Verifies the set and shows the report (menu 210); "Verify" there verifies again.
void VerifySet(Project* project, const std::u16string& set_path, bool restore_side, Prompter* prompter, QWidget* owner);
// The deep integrity check of the set and its report.
void CheckSetIntegrity(Project* project, const std::u16string& set_path, Prompter* prompter, QWidget* owner);
// Compares two sets of the project and shows the report.
void CompareTwoSets(Project* project, const std::u16string& first, const std::u16string& second, Prompter* prompter,
                    QWidget* owner);
// The differences check of the set against the device, then the differences view, where
// "Update" and "Restore" act on the selected items.
void ShowDifferences(Project* project, const std::u16string& set_path, bool restore_side, Prompter* prompter,
                    QWidget* owner);
// The restore of the set: the checks and questions before it, the restore dialog, the
// full or partial restore in the progress window and its report.
void RestoreFromSet(Project* project, const std::u16string& set_path, Prompter* prompter, QWidget* owner);
// Updates the set with a backup and its completion; true when the program is to exit.
bool UpdateSet(Project* project, const std::u16string& set_path, Prompter* prompter, QWidget* owner);
// The registry differences of the set, of every root or of the one whose kind bit is
// `only_root_kind`; `password` opens the set (empty: asked when needed).
void ShowRegistryDifferences(Project* project, const std::u16string& set_path, Prompter* prompter, QWidget* owner,
                             uint32_t only_root_kind = 0, const std::u16string& password = {});

}  // namespace talvo::ui
