/*
 * Gives tests three views of a device: the exit code and output of the talvo-device binary, a flat
 * list of a folder tree, and a text dump of a registry root. The file walk uses a growing queue
 * and the registry dump uses recursion. Both record unexpected errors as gtest failures of the
 * calling test instead of returning them.
 */
#include "tools/tests/tool_test_support.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/registry/registry.h"
#include "tests/support/run_tool.h"

namespace talvo::testing {

ToolResult RunDeviceTool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{TALVO_BIN_DIR "/talvo-device"};
  argv.insert(argv.end(), args.begin(), args.end());
  ToolResult r;
  r.code = RunTool(argv, &r.output);
  return r;
}

std::vector<WalkedEntry> WalkFiles(platform::Device& device, const std::u16string& folder) {
  std::vector<WalkedEntry> out;
  std::vector<std::u16string> pending{folder};
  // An index is used because the push_back below may reallocate the vector. Folders added at its
  // end are visited later, which gives the breadth-first order.
  for (size_t i = 0; i < pending.size(); ++i) {
    // The root, a single backslash, becomes an empty base; otherwise the pattern and the paths
    // built from it would start with two backslashes.
    const std::u16string base = pending[i] == u"\\" ? u"" : pending[i];
    std::unique_ptr<platform::FindHandle> h;
    platform::FindData d;
    const ErrorCode e = device.files().FindFirst(base + u"\\*", &h, &d);
    if (e == err::kNoMoreFiles) continue;
    EXPECT_EQ(e, 0u) << ToUtf8(base);
    if (e != 0) continue;
    do {
      const std::u16string path = base + u"\\" + d.name;
      out.push_back(WalkedEntry{path, d});
      if ((d.attributes & platform::kAttrDirectory) && !(d.attributes & platform::kAttrTemporary)) {
        pending.push_back(path);
      }
    } while (h->Next(&d) == 0);
  }
  return out;
}

namespace {

std::string Hex(const std::vector<uint8_t>& data) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const uint8_t b : data) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

void DumpKey(platform::Registry& registry, const platform::RegKey& key, const std::u16string& path,
             std::vector<std::string>* out) {
  out->push_back("key|" + ToUtf8(path));
  for (uint32_t i = 0;; ++i) {
    platform::RegValue v;
    if (registry.EnumValue(key, i, &v) != 0) break;
    out->push_back("value|" + ToUtf8(path) + "|" + ToUtf8(v.name) + "|" + std::to_string(v.type) + "|" + Hex(v.data));
  }
  for (uint32_t i = 0;; ++i) {
    std::u16string name;
    if (registry.EnumKey(key, i, &name) != 0) break;
    platform::RegKey sub;
    // ASSERT_EQ requires a void function, hence the output pointer. A failure leaves only this
    // call; the outer levels go on with their next subkey.
    ASSERT_EQ(registry.OpenKey(key, name, false, &sub), 0u) << ToUtf8(path + u"\\" + name);
    DumpKey(registry, sub, path + u"\\" + name, out);
  }
}

}  // namespace

std::vector<std::string> DumpRegistry(platform::Device& device, platform::RegRoot root) {
  std::vector<std::string> out;
  DumpKey(device.registry(), platform::RegKey::Root(root), u"", &out);
  return out;
}

}  // namespace talvo::testing
