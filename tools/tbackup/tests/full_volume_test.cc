// tbackup on a device whose host volume has no free byte left: it still opens, what only
// reads works, and a backup ends with the disk-full code. The volume is a small tmpfs in a
// user and mount namespace of its own (unshare), so the host's own disks are never filled.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/run_tool.h"

namespace talvo::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBin = TALVO_BIN_DIR;

bool CanMountPrivateTmpfs(const std::string& at) {
  return RunTool({"unshare", "-rm", "sh", "-c", "mount -t tmpfs -o size=1m tmpfs '" + at + "'"}) == 0;
}

TEST(FullVolumeTest, ADeviceOnAFullVolumeOpensForReadingAndABackupEndsWithDiskFull) {
  const std::string dir = MakeTempDir("full-volume");
  const std::string mount = dir + "/volume";
  fs::create_directories(mount);
  if (!CanMountPrivateTmpfs(mount)) {
    fs::remove_all(dir);
    GTEST_SKIP() << "no unprivileged mount namespace on this host";
  }
  const std::string device = dir + "/device";
  const std::string tool = std::string(kBin) + "/talvo-device";
  const std::string tbackup = std::string(kBin) + "/tbackup";
  std::string out;
  ASSERT_EQ(RunTool({tool, "--device", device, "create"}, &out), 0) << out;
  ASSERT_EQ(RunTool({tool, "--device", device, "card", "add", "Storage Card"}, &out), 0) << out;
  ASSERT_EQ(RunTool({tool, "--device", device, "mkdir", "\\My Documents"}, &out), 0) << out;
  const std::string note = dir + "/note.txt";
  std::ofstream(note) << std::string(20000, 'n');
  ASSERT_EQ(RunTool({tool, "--device", device, "put", note, "\\My Documents\\note.txt"}, &out), 0) << out;
  ASSERT_EQ(RunTool({tbackup, "--device", device, "backup"}, &out), 0) << out;

  // Inside the namespace: the device is copied onto a fresh tmpfs that is then filled to
  // its last byte; each command's exit code follows its output as "rc=N".
  const std::string full = mount + "/device";
  const std::string script =
      "set -u; mount -t tmpfs -o size=4m tmpfs '" + mount + "' || exit 90; cp -a '" + device + "' '" + full +
      "' || exit 91; dd if=/dev/zero of='" + mount + "/fill' bs=4k 2>/dev/null; "
      "for c in sets items 'project show' backup; do echo \"== $c\"; '" + tbackup + "' --device '" + full +
      "' $c 2>&1; echo \"rc=$?\"; done";
  ASSERT_EQ(RunTool({"unshare", "-rm", "sh", "-c", script}, &out), 0) << out;
  fs::remove_all(dir);

  EXPECT_EQ(out.find("cannot open the device"), std::string::npos) << out;
  for (const char* listing : {"== sets\n", "== items\n", "== project show\n"}) {
    const size_t at = out.find(listing);
    ASSERT_NE(at, std::string::npos) << out;
    const size_t rc = out.find("rc=", at);
    EXPECT_EQ(out.substr(rc, 5), "rc=0\n") << listing << out;
  }
  const size_t backup = out.find("== backup\n");
  ASSERT_NE(backup, std::string::npos) << out;
  EXPECT_NE(out.find("the backup failed: there is not enough space on the storage (ERROR_DISK_FULL)\nrc=1\n", backup),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace talvo::testing
