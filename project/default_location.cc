/*
 * Builds the same Default folder path under the documents folder and under each card root, keeps
 * those that exist as folders, and settles on one by their count. The prompter is asked only when
 * more than one exists. No folder is created here, so the returned path may not exist yet.
 */
#include "project/default_location.h"

#include <vector>

#include "core/card_list.h"
#include "core/device_folders.h"
#include "core/device_paths.h"
#include "core/prompter.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "project/project.h"

namespace talvo {
namespace {

std::u16string DefaultFolderIn(std::u16string_view root) {
  return JoinPath(JoinPath(root, kProjectsFolderName), kDefaultProjectFolderName) + u"\\";
}

// No current device, a failed attribute query and a plain file of that name all count as no
// folder.
bool FolderExists(std::u16string_view path) {
  platform::Device* device = platform::CurrentDevice();
  uint32_t attributes = 0;
  return device != nullptr && device->files().GetAttributes(path, &attributes) == 0 &&
         (attributes & platform::kAttrDirectory) != 0;
}

}  // namespace

std::u16string FindDefaultLocation(Prompter* prompter) {
  std::vector<std::u16string> candidates;
  const std::u16string internal = DefaultFolderIn(MyDocumentsFolder());
  const bool internal_found = FolderExists(internal);
  if (internal_found) candidates.push_back(internal);
  for (int i = 0; i < CardCount(); ++i) {
    const std::u16string on_card = DefaultFolderIn(CardRoot(i));
    if (FolderExists(on_card)) candidates.push_back(on_card);
  }

  std::u16string chosen;
  if (candidates.size() > 1) {
    TraceLog::log(0, u"User selects from %d paths...\n", static_cast<int>(candidates.size()));
    size_t index = 0;
    // The index is checked before use, so an out-of-range answer is handled like a cancelled one.
    if (prompter != nullptr &&
        prompter->Choose(u"Default project", u"Select the location of the default project:", candidates, &index) &&
        index < candidates.size()) {
      chosen = candidates[index];
    } else {
      // Internal storage, when found, is at index 0, so index 1 is the first card found.
      chosen = internal_found ? candidates[1] : candidates[0];
    }
  } else if (candidates.size() == 1) {
    chosen = candidates[0];
  } else {
    chosen = DefaultFolderIn(CardCount() > 0 ? CardRoot(0) : MyDocumentsFolder());
  }
  TraceLog::log(0, u"Default found at %s\n", chosen);
  return chosen;
}

}  // namespace talvo
