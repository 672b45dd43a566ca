#include "ui/main/project_log_view.h"

#include "core/device_paths.h"
#include "core/error_text.h"
#include "engine/operation_log.h"
#include "platform/device.h"
#include "project/project.h"
#include "ui/framework/resources.h"
#include "ui/framework/text_pages.h"

namespace talvo::ui {
namespace {

constexpr uint32_t kClear = 3;
// The window shows at most this much of the log.
constexpr size_t kShownLogUnits = 63998 / 2;

}  // namespace

void ShowProjectLog(const Project& project, Prompter* prompter, QWidget* owner) {
  std::u16string text;
  const ErrorCode error = ReadOperationLog(project, &text);
  const std::u16string path = JoinPath(project.folder, kOperationLogFileName);
  if (error == err::kLogEmpty) {
    uint32_t attributes = 0;
    // An existing but empty log shows nothing; a missing one says so.
    if (platform::CurrentDevice()->files().GetAttributes(path, &attributes) != 0) ShowError(prompter, u"", u"", error);
    return;
  }
  if (error != err::kOk) {
    ShowError(prompter, u"", u"", error);
    return;
  }
  if (text.size() > kShownLogUnits) text.resize(kShownLogUnits);
  HtmlWindow window(Res().Text("project_log.title"), QString::fromStdU16String(text), kCommandOk,
                    Res().Text("softkey.ok"), kClear, Res().Text("softkey.clear"), owner);
  if (window.DoModal() == static_cast<int>(kClear)) {
    (void)platform::CurrentDevice()->files().DeleteFile(path);  // a log that stays is shown again next time
  }
}

}  // namespace talvo::ui
