/*
 * Gathers what the current device holds and prints it as one JSON document or as text. Run first
 * has Summarize list the root volume and each card, one FolderSummary per top-level folder, with
 * Walk adding up the tree below it. Free space and registry key counts are fetched later, while
 * printing. A folder or key that cannot be opened adds nothing from below it and is not reported,
 * so the command ends with kExitOk either way.
 */
#include "tools/tbackup/device_command.h"

#include <memory>

#include "base/text.h"
#include "core/card_list.h"
#include "core/device_paths.h"
#include "platform/device.h"
#include "tools/tbackup/json_writer.h"

namespace talvo::cli {
namespace {

// Totals for a whole tree, without the top folder itself. A folder holding x.txt (10 bytes) and a
// subfolder with y.txt (5 bytes) gives files 2, folders 1, bytes 15.
struct FolderSummary {
  std::u16string name;
  uint64_t files = 0;
  uint64_t folders = 0;
  uint64_t bytes = 0;
};

// Adds to `sum` and never resets it, so all levels of the recursion share one total. `folder` must
// end in a backslash, because the pattern and the child names are appended directly.
void Walk(platform::FileSystem& fs, const std::u16string& folder, FolderSummary* sum, int depth) {
  std::unique_ptr<platform::FindHandle> h;
  platform::FindData d;
  // The limit bounds the recursion. Summarize starts at depth 1, so levels 1 to 64 are read; a
  // folder one level deeper is still counted by its parent, but its contents are not.
  if (depth > 64 || fs.FindFirst(folder + u"*", &h, &d) != 0) return;
  do {
    if (d.attributes & platform::kAttrDirectory) {
      // In a do-while, `continue` jumps to the condition, so Next still moves on to the following
      // entry.
      if (d.attributes & platform::kAttrTemporary) continue;  // a card below the root
      ++sum->folders;
      Walk(fs, folder + d.name + u"\\", sum, depth + 1);
    } else {
      ++sum->files;
      sum->bytes += d.size;
    }
  } while (h->Next(&d) == 0);
}

// Keeps the order in which the file system lists the folders. Files that lie directly in the root
// share one extra entry, placed last and left out when there are none, so an empty volume gives an
// empty list.
std::vector<FolderSummary> Summarize(platform::FileSystem& fs, const std::u16string& root) {
  std::vector<FolderSummary> out;
  FolderSummary loose{u"(files in the root)"};
  std::unique_ptr<platform::FindHandle> h;
  platform::FindData d;
  if (fs.FindFirst(root + u"*", &h, &d) == 0) {
    do {
      if (d.attributes & platform::kAttrDirectory) {
        // Run lists each card as a volume of its own; without this skip its files would show up
        // under the root volume as well.
        if (d.attributes & platform::kAttrTemporary) continue;
        FolderSummary s{d.name};
        Walk(fs, root + d.name + u"\\", &s, 1);
        out.push_back(s);
      } else {
        ++loose.files;
        loose.bytes += d.size;
      }
    } while (h->Next(&d) == 0);
  }
  if (loose.files) out.push_back(loose);
  return out;
}

// Counts the key itself and everything below it: a key with two children, one of which has a child
// of its own, gives 1 + 1 + 2 = 4. A child that cannot be opened is left out.
uint64_t CountKeys(platform::Registry& reg, const platform::RegKey& key, int depth) {
  uint64_t n = 1;
  std::u16string name;
  // The depth test sits in the loop condition, so a key at depth 64 still counts as 1 but its
  // children are not listed.
  for (uint32_t i = 0; depth < 64 && reg.EnumKey(key, i, &name) == 0; ++i) {
    platform::RegKey child;
    if (reg.OpenKey(key, name, false, &child) == 0) n += CountKeys(reg, child, depth + 1);
  }
  return n;
}

int Run(const CommandArgs&, CommandContext& ctx) {
  platform::Device* device = platform::CurrentDevice();
  platform::FileSystem& fs = device->files();
  std::vector<std::pair<std::u16string, std::vector<FolderSummary>>> volumes;
  volumes.emplace_back(u"\\", Summarize(fs, u"\\"));
  for (int i = 0; i < CardCount(); ++i) volumes.emplace_back(CardRoot(i), Summarize(fs, CardRoot(i)));
  const struct {
    const char* name;
    platform::RegRoot root;
  } roots[] = {{"HKEY_CLASSES_ROOT", platform::RegRoot::kClassesRoot},
               {"HKEY_CURRENT_USER", platform::RegRoot::kCurrentUser},
               {"HKEY_LOCAL_MACHINE", platform::RegRoot::kLocalMachine},
               {"HKEY_USERS", platform::RegRoot::kUsers}};
  std::u16string owner;
  OwnerNameForFiles(36, &owner);
  const platform::OsVersion os = device->os_version();

  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("device");
    j.String(device->host_root());
    j.Key("os_version");
    j.String(std::to_string(os.major) + "." + std::to_string(os.minor) + "." + std::to_string(os.build));
    j.Key("owner");
    j.String(owner);
    j.Key("volumes");
    j.BeginArray();
    for (const auto& [root, folders] : volumes) {
      platform::DiskSpace space;
      (void)fs.GetDiskFreeSpace(root, &space);
      j.BeginObject();
      j.Key("root");
      j.String(root);
      j.Key("free_bytes");
      j.Unsigned(space.free_bytes_available);
      j.Key("folders");
      j.BeginArray();
      for (const auto& f : folders) {
        j.BeginObject();
        j.Key("name");
        j.String(f.name);
        j.Key("files");
        j.Unsigned(f.files);
        j.Key("folders");
        j.Unsigned(f.folders);
        j.Key("bytes");
        j.Unsigned(f.bytes);
        j.EndObject();
      }
      j.EndArray();
      j.EndObject();
    }
    j.EndArray();
    j.Key("registry");
    j.BeginArray();
    for (const auto& r : roots) {
      j.BeginObject();
      j.Key("root");
      j.String(r.name);
      j.Key("keys");
      j.Unsigned(CountKeys(device->registry(), platform::RegKey::Root(r.root), 0));
      j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    j.Finish();
    return kExitOk;
  }
  std::fprintf(ctx.out, "Device %s\n", device->host_root().c_str());
  std::fprintf(ctx.out, "  OS %u.%u.%u, %s, owner %s\n", os.major, os.minor, os.build,
               ToUtf8(device->oem_info()).c_str(), ToUtf8(owner).c_str());
  for (const auto& [root, folders] : volumes) {
    platform::DiskSpace space;
    (void)fs.GetDiskFreeSpace(root, &space);
    std::fprintf(ctx.out, "\n%s  (%s free)\n", ToUtf8(root).c_str(),
                 ToUtf8(FormatSize(space.free_bytes_available)).c_str());
    for (const auto& f : folders) {
      std::fprintf(ctx.out, "  %-32s %6llu files %5llu folders %12s\n", ToUtf8(f.name).c_str(),
                   static_cast<unsigned long long>(f.files), static_cast<unsigned long long>(f.folders),
                   ToUtf8(FormatSize(f.bytes)).c_str());
    }
  }
  std::fprintf(ctx.out, "\nRegistry\n");
  for (const auto& r : roots) {
    std::fprintf(ctx.out, "  %-20s %6llu keys\n", r.name,
                 static_cast<unsigned long long>(CountKeys(device->registry(), platform::RegKey::Root(r.root), 0)));
  }
  return kExitOk;
}

}  // namespace

// The command is a function-local static, so the address that AllCommands stores stays valid. Both
// argument limits are 0, which makes RunCommandLine refuse any positional argument before Run is
// called; Run can therefore ignore its CommandArgs.
const Command& DeviceCommand() {
  static const Command command{"device",
                               "show what the device holds",
                               "",
                               "Lists the device's volumes with their folders, sizes and free space, and the\n"
                               "registry's keys.\n",
                               {},
                               0,
                               0,
                               &Run};
  return command;
}

}  // namespace talvo::cli
