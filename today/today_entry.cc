// The library's entry, the export that stands for ordinal 240: the Today screen calls it
// with its description of the item and its own window, and gets the item's window.
#include <memory>
#include <string>

#include "platform/device.h"
#include "today/today_item.h"
#include "today/today_messages.h"

namespace {

// The device the item reads, opened at the first call and again when the screen names
// another device ($TALVO_DEVICE): the library is a guest in the Today screen's process
// and keeps its own view of the device. Items of an earlier device must be gone by then.
// Freed when the library is unloaded.
std::unique_ptr<talvo::platform::Device> g_device;

}  // namespace

extern "C" __attribute__((visibility("default"))) QWidget* TodayItemEntry240(talvo::today::TodayListItem* item,
                                                                            QWidget* parent) {
  if (item == nullptr || item->enabled == 0) return nullptr;
  const std::string root = talvo::platform::Device::DefaultRoot();
  if (!g_device || g_device->host_root() != root) {
    g_device.reset();
    if (talvo::platform::Device::Open(root, &g_device) != 0) {
      g_device.reset();
      return nullptr;
    }
  }
  auto* window = new talvo::today::TodayItemWindow(g_device.get(), parent);
  window->show();
  return window;
}
