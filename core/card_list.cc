/*
 * Keeps the process-wide list of storage card roots and reads a card's identity from the device.
 * The list is empty until RefreshCardList fills it, and each refresh replaces it whole, so an
 * index is meaningful only until the next one. GetCardIdForPath goes from path to index to root,
 * then queries the device with the mutex released.
 */
#include "core/card_list.h"

#include <mutex>

#include "base/byte_order.h"
#include "base/text.h"
#include "core/device_folders.h"
#include "core/trace_log.h"
#include "platform/device.h"

namespace talvo {
namespace {

std::mutex g_cards_mutex;
std::vector<std::u16string> g_card_roots;  // guarded by g_cards_mutex

constexpr uint32_t kStorageIdReplySize = 256;

}  // namespace

void RefreshCardList() {
  std::vector<std::u16string> roots;
  platform::Device* device = platform::CurrentDevice();
  if (device != nullptr) {
    std::u16string network = NetworkFolderName();
    // Card names are compared without a leading backslash, so "\Network" becomes "Network" first.
    if (!network.empty() && network[0] == u'\\') network.erase(0, 1);
    for (const platform::FindData& card : device->FindFlashCards()) {
      if (card.name.empty() || EqualsNoCase(card.name, network)) continue;
      if (!(card.attributes & platform::kAttrTemporary)) continue;
      roots.push_back(u"\\" + card.name + u"\\");
    }
  }
  // The new list is built before the lock is taken, so readers wait only for the move. Without a
  // device the list becomes empty.
  std::lock_guard<std::mutex> lock(g_cards_mutex);
  g_card_roots = std::move(roots);
}

int CardCount() {
  std::lock_guard<std::mutex> lock(g_cards_mutex);
  return static_cast<int>(g_card_roots.size());
}

std::u16string CardRoot(int index) {
  std::lock_guard<std::mutex> lock(g_cards_mutex);
  if (index < 0 || index >= static_cast<int>(g_card_roots.size())) return {};
  return g_card_roots[static_cast<size_t>(index)];
}

int CardIndexForPath(std::u16string_view path) {
  std::lock_guard<std::mutex> lock(g_cards_mutex);
  for (size_t i = 0; i < g_card_roots.size(); ++i) {
    const std::u16string& root = g_card_roots[i];
    // The root's closing backslash keeps "\Storage Card2\x" from matching "\Storage Card\";
    // "\Storage Card" without it does not match either.
    if (path.size() >= root.size() && path.substr(0, root.size()) == root) return static_cast<int>(i);
  }
  return -1;
}

ErrorCode GetCardIdForPath(std::u16string_view path, std::string* identity) {
  identity->clear();
  const int index = CardIndexForPath(path);
  if (index < 0) return err::kPathNotFound;
  const std::u16string root = CardRoot(index);
  // Strips both backslashes: the 14 characters of "\Storage Card\" give substr(1, 12), "Storage
  // Card".
  const std::u16string name = root.substr(1, root.size() - 2);
  platform::Device* device = platform::CurrentDevice();
  std::vector<uint8_t> reply;
  ErrorCode result = device ? device->QueryStorageId(u"\\" + name + u"\\Vol:", kStorageIdReplySize, &reply)
                            : err::kNotReady;
  if (result == 0 && reply.size() >= 16) {
    // The reply starts with four little-endian 32-bit fields: size, flags, and the offsets of
    // manufacturer and serial. The stated size is capped at the bytes received, so append stays
    // inside the buffer, and an offset beyond it adds nothing.
    const uint32_t size = std::min<uint32_t>(GetLe32(reply.data()), static_cast<uint32_t>(reply.size()));
    const uint32_t flags = GetLe32(reply.data() + 4);
    const uint32_t man = GetLe32(reply.data() + 8);
    const uint32_t ser = GetLe32(reply.data() + 12);
    auto append = [&](uint32_t offset) {
      for (uint32_t i = offset; i < size && reply[i] != 0; ++i) identity->push_back(static_cast<char>(reply[i]));
    };
    if (!(flags & platform::kStorageIdNoManufacturer) && man != 0) append(man);
    if (!(flags & platform::kStorageIdNoSerial) && ser != 0) append(ser);
  } else if (result == 0) {
    result = err::kInvalidData;
  }
  auto byte = [&](size_t i) { return i < identity->size() ? static_cast<int>(static_cast<signed char>((*identity)[i])) : 0; };
  TraceLog::log(1, u"Get card ID for %s --> [%d|%d|%d] ERR=%d\n", name, byte(0), byte(1), byte(2), result);
  return result;
}

}  // namespace talvo
