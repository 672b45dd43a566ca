#pragma once
// Shared helpers of the engine tests: a fresh device with a project whose selection is
// the folder \Data\, backups run the way a window runs them (start, attach, wait for the
// completion), and archives checked by the tools nobody here wrote.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/backup_operation.h"
#include "engine/operation_driver.h"
#include "engine/progress_display.h"
#include "project/project.h"
#include "tests/support/test_device.h"

namespace talvo::testing {

// Bytes that deflate to about a third, and bytes that do not deflate at all.
std::string TextData(size_t size, uint32_t seed);
std::string NoiseData(size_t size, uint32_t seed);

class EngineTest : public DeviceTest {
 protected:
  static constexpr std::u16string_view kProjectFolder = u"\\My Documents\\TalvoBackup\\Test\\";

  void SetUp() override;
  void TearDown() override;

  // Makes `project_` a project in `folder` that selects `paths` (files only), or with no
  // paths the whole device (the default selection).
  void MakeProject(std::u16string_view folder, const std::vector<std::u16string>& paths);

  // A backup started by the user: StartBackup, AttachAndRun, wait for the completion.
  [[nodiscard]] ErrorCode RunBackup(bool update, std::u16string_view set_path = u"", Prompter* owner = nullptr,
                      ProgressDisplay* display = nullptr);
  // The scheduled backup.
  [[nodiscard]] ErrorCode RunAutoBackup();
  // Runs the operation whose start gave `started` (nothing when that is an error) the way
  // a window does: attach, resume, wait for the completion.
  [[nodiscard]] ErrorCode RunStarted(ErrorCode started, ProgressDisplay* display);

  // Moves the clock on a minute (a new set needs a new name) and two seconds more.
  void NextMinute();
  void Write(std::u16string_view path, std::string_view bytes) { dev_->WriteFile(path, bytes); }
  std::string Host(std::u16string_view path) { return dev_->HostPath(path); }

  // The newest set of the project ("" when there is none).
  std::u16string NewestSet();
  std::vector<std::u16string> SetNames();
  // Archive file names of a set's folder ("smll" or the set folder itself), sorted.
  std::vector<std::u16string> Clusters(std::u16string_view set);
  std::vector<std::u16string> LargeArchives(std::u16string_view set);
  // The device paths of every archive of the set: the clusters, then the large-file archives.
  std::vector<std::u16string> ArchivePaths(std::u16string_view set);
  // All files of a folder tree with their bytes, keyed by their path below it.
  std::vector<std::pair<std::string, std::string>> HostTree(std::u16string_view folder);

  // "unzip -t" (or "7zz t" for AES) on every archive of the set; adds failures.
  void ExpectArchivesPass(std::u16string_view set, const std::string& password = "", bool aes = false);
  // An entry's bytes as 7-Zip extracts them.
  std::string Extract(std::u16string_view archive, std::u16string_view entry, const std::string& password = "");
  // Every entry (name -> archive path) of the set.
  std::vector<std::pair<std::u16string, std::u16string>> SetEntries(std::u16string_view set);

  const BackupItem* Item(std::u16string_view path) const;
  // The backup the driver ran last, with its results (a test failure when there is none).
  BackupOperation& backup() const;

  Project project_;
  std::unique_ptr<OperationDriver> driver_;
};

}  // namespace talvo::testing
