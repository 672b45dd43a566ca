#include "platform/shell/shell_service.h"

#include "platform/device.h"
#include "platform/power/state_db.h"

namespace talvo::platform {
namespace {

constexpr std::string_view kStartIconHidden = "shell.start_icon_hidden";

}  // namespace

ErrorCode ShellService::StopActiveSync() {
  const auto zero = RegDwordData(0);
  return device_.registry().PutValue(RegRoot::kLocalMachine, kActiveSyncKey, u"Synchronizing", kRegDword, zero.data(),
                                     zero.size());
}

ErrorCode ShellService::StartIconShown(bool* shown) {
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  int64_t hidden = 0;
  if (ErrorCode e = db->GetNumber(kStartIconHidden, 0, &hidden)) return e;
  *shown = hidden == 0;
  return err::kOk;
}

ErrorCode ShellService::SetStartIconShown(bool shown) {
  StateSession db;
  if (ErrorCode e = state_.Get(&db)) return e;
  return db->SetNumber(kStartIconHidden, shown ? 0 : 1);
}

ErrorCode ShellService::OnRestart() { return SetStartIconShown(true); }

}  // namespace talvo::platform
