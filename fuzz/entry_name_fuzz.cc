// Feeds arbitrary entry names (the input as UTF-16LE, and as UTF-8) to the entry naming.
// A name that maps must give a path that stays inside its volume and that names the same
// entry again; nothing may crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "project/entry_names.h"

namespace {

void Check(const std::u16string& name) {
  std::u16string path;
  const uint32_t kind = talvo::ParseEntryName(name, &path);
  if (kind == 0) {
    if (!path.empty()) std::abort();
    return;
  }
  if (path.empty() || path[0] != u'\\') std::abort();
  for (size_t at = 0; (at = path.find(u"..", at)) != std::u16string::npos; ++at) {
    // ".." may only appear inside a longer name ("a..b"), never as a component.
    const bool starts = at == 0 || path[at - 1] == u'\\' || path[at - 1] == u'/';
    size_t end = at;
    while (end < path.size() && path[end] == u'.') ++end;
    const bool ends = end == path.size() || path[end] == u'\\' || path[end] == u'/';
    if (starts && ends) std::abort();
  }
  if (talvo::EntryNameForItem(kind, path) != name) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string wide;
  for (size_t i = 0; i + 1 < size; i += 2) wide.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  Check(wide);
  Check(talvo::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size)));
  return 0;
}
