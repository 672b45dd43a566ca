#pragma once
// The mirror's tests against the real proftpd: a device on the host clock (the server
// answers in real time) with a project whose selection is the folder \Data\, backups
// run as a window runs them, the FTP settings stored for the test's server, and the
// mirror's commands run through the view's rules and the driver.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/operation_driver.h"
#include "engine/progress_display.h"
#include "ftp/mirror_sets.h"
#include "ftp/mirror_view_rules.h"
#include "ftp/tests/proftpd_server.h"
#include "project/project.h"
#include "tests/support/test_device.h"

namespace talvo::testing {

// A file of the server's transfer log.
struct LoggedTransfer {
  std::string path;  // as the server logs it (blanks written as "_")
  char direction = 0;  // 'i' received, 'o' sent, 'd' deleted
  bool complete = false;
};

class MirrorTest : public ::testing::Test {
 protected:
  static constexpr std::u16string_view kProjectFolder = u"\\My Documents\\TalvoBackup\\Mirror\\";

  void SetUp() override;
  void TearDown() override;

  // Replaces the device with a fresh one that has the same project (no sets) and the
  // same FTP settings: the device after a loss.
  void FreshDevice();
  // Stores the FTP settings for the server (its current port).
  void StoreSettings();

  // Moves the device clock on a minute (a set name needs a new minute) and backs up
  // into a new set, or updates the newest.
  ErrorCode Backup(bool update);
  std::u16string NewestSet();
  // Runs the operation whose start gave `started` as a window does.
  ErrorCode RunStarted(ErrorCode started, ProgressDisplay* display = nullptr);

  std::vector<MirrorSetRow> Rows(ErrorCode* result = nullptr);
  std::optional<size_t> RowOf(const std::vector<MirrorSetRow>& rows, std::u16string_view name) const;
  // The view's rules, the transfer or deletion through the driver, and the rules' end.
  // *result is the command's result (not set when the rules stopped it).
  bool RunCommand(std::vector<MirrorSetRow>* rows, std::u16string_view name, MirrorCommand command,
                  std::u16string_view other, Prompter* prompter, ErrorCode* result,
                  ProgressDisplay* display = nullptr);

  // The host folder of the project's remote folder and of a remote set.
  std::string RemoteProjectDir() const;
  std::string RemoteSetDir(std::u16string_view name) const;
  // Every file below a host folder, by its path below it, with its bytes.
  static std::map<std::string, std::string> HostFiles(const std::string& dir);
  // Every file of a set on the device, by its path below the set folder.
  std::map<std::string, std::string> SetFiles(std::u16string_view set);

  // The transfers of the server's log from line `from` on.
  std::vector<LoggedTransfer> Transfers(size_t from = 0) const;

  std::unique_ptr<ProftpdServer> server_;
  std::unique_ptr<TestDevice> dev_;
  platform::HostClock* clock_ = nullptr;
  int64_t clock_offset_ = 0;
  Project project_;
  std::unique_ptr<OperationDriver> driver_;
};

}  // namespace talvo::testing
