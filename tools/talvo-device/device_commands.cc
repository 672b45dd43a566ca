// create and info: making a device and describing one.

#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/registry/registry.h"
#include "sample/sample_device.h"
#include "tools/talvo-device/arguments.h"
#include "tools/talvo-device/commands.h"
#include "tools/talvo-device/tool_format.h"

namespace talvo::devtool {
namespace {

constexpr const char* kCreateHelp =
    "usage: talvo-device create [DIR] [--sample]\n"
    "\n"
    "Creates a new device in DIR (default: the device of --device, $TALVO_DEVICE or the\n"
    "per-user default). A folder that already holds a device is refused.\n"
    "\n"
    "  --sample   fill the device with sample content: documents, pictures, music and a\n"
    "             video, system folders with ROM files, programs, the registry with the\n"
    "             owner's name, and an inserted storage card with files\n";

constexpr const char* kInfoHelp =
    "usage: talvo-device info\n"
    "\n"
    "Shows the device: its folder, system version, OEM text, time zone and clock, memory,\n"
    "owner, object-store capacity, storage cards, and the free space of each volume.\n";

// Works with a device of its own instead of context.OpenDevice(), because there is nothing to open
// until Device::Create has succeeded.
int RunCreate(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  std::string error;
  if (!ParseArgs(args, {}, {"--sample"}, &p, &error)) return context.Usage(error, "create");
  // Help comes before the check on the number of folders, so it is shown even when too many are
  // given.
  if (p.help) {
    std::fputs(kCreateHelp, context.out());
    return kExitOk;
  }
  if (p.positional.size() > 1) return context.Usage("create takes one folder", "create");
  // A folder on the command line takes precedence over the device root that the context has worked
  // out.
  const std::string root = p.positional.empty() ? context.device_root() : p.positional[0];
  std::unique_ptr<platform::Device> device;
  // An existing device gets its own message, since refusing it is the promise made in the help
  // text. The error code is passed on in both cases.
  if (ErrorCode e = platform::Device::Create(root, &device)) {
    return context.Fail(e == err::kAlreadyExists ? "a device already exists at " + root
                                                 : "cannot create a device at " + root,
                        e);
  }
  const bool sample = p.Has("--sample");
  if (sample) {
    // Needs the finished device, so it runs after the creation and has its own message: a failure
    // here concerns the content, not the device itself.
    if (ErrorCode e = sample::PopulateSampleDevice(*device)) {
      return context.Fail("cannot write the sample content into " + root, e);
    }
  }
  std::fprintf(context.out(), "Created a device%s at %s\n", sample ? " with sample content" : "",
               device->host_root().c_str());
  return kExitOk;
}

// Gives a text in every case, so the Owner line is printed even when the value is missing or has
// another type. The type is checked before decoding, because the bytes of a number, for example,
// are not characters; such a value shows as "(not a string)".
std::string OwnerName(platform::Device& device) {
  platform::RegValue v;
  if (device.registry().GetValue(platform::RegRoot::kCurrentUser, u"ControlPanel\\Owner", u"Owner", &v) != 0) {
    return "(not set)";
  }
  if (v.type != platform::kRegSz && v.type != platform::kRegExpandSz) return "(not a string)";
  return ToUtf8(platform::RegDataToString(v.data));
}

// An error is printed in the volume's own row and not returned, so one unreadable volume does not
// end the listing. Both forms pad the name to 16 characters, which keeps the rows aligned.
void PrintSpace(FILE* out, platform::Device& device, const std::u16string& volume) {
  platform::DiskSpace space;
  const ErrorCode e = device.files().GetDiskFreeSpace(volume, &space);
  if (e != 0) {
    std::fprintf(out, "  %-16s error %u\n", ToUtf8(volume).c_str(), e);
    return;
  }
  std::fprintf(out, "  %-16s %s free of %s\n", ToUtf8(volume).c_str(),
               FormatBytes(space.free_bytes_available).c_str(), FormatBytes(space.total_bytes).c_str());
}

int RunInfo(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  std::string error;
  if (!ParseArgs(args, {}, {}, &p, &error)) return context.Usage(error, "info");
  if (p.help) {
    std::fputs(kInfoHelp, context.out());
    return kExitOk;
  }
  if (!p.positional.empty()) return context.Usage("info takes no arguments", "info");
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  FILE* out = context.out();
  // The configuration, version and memory status are each fetched once, so the lines printed from
  // one of them agree with each other.
  const platform::DeviceConfig config = device->config();
  const platform::OsVersion v = device->os_version();
  const platform::MemoryStatus m = device->memory_status();
  // A missing setting becomes 0. The object store line below treats zero and negative values alike
  // as no capacity, which also keeps the cast to uint64_t from seeing a negative number.
  const int64_t capacity = config.GetInt("device", "object_store_capacity", 0);
  // Many c_str() calls below point into temporary strings. These live until the end of their
  // fprintf statement, so such a pointer must not be stored in a variable first.
  std::fprintf(out, "Device:         %s\n", device->host_root().c_str());
  std::fprintf(out, "Name:           %s\n", config.GetString("device", "name").c_str());
  std::fprintf(out, "OS version:     %u.%u.%u\n", v.major, v.minor, v.build);
  std::fprintf(out, "OEM:            %s\n", ToUtf8(device->oem_info()).c_str());
  std::fprintf(out, "Language:       %s\n", ToUtf8(device->default_language()).c_str());
  std::fprintf(out, "Time zone:      %s\n", config.GetString("device", "time_zone").c_str());
  // int64_t is a plain long on some platforms, hence the cast to match %lld.
  std::fprintf(out, "Clock offset:   %lld s\n",
               static_cast<long long>(config.GetInt("device", "clock_offset_seconds", 0)));
  std::fprintf(out, "Device time:    %s\n", FormatTime(device->clock().LocalNow()).c_str());
  std::fprintf(out, "Memory:         %s total, %s available (%u%% in use)\n",
               FormatBytes(m.total_physical).c_str(), FormatBytes(m.available_physical).c_str(), m.memory_load);
  std::fprintf(out, "Owner:          %s\n", OwnerName(*device).c_str());
  std::fprintf(out, "Object store:   %s\n",
               capacity > 0 ? FormatBytes(static_cast<uint64_t>(capacity)).c_str() : "no capacity set (the host's free space)");
  const std::vector<platform::CardConfig> cards = device->cards();
  // The ten spaces put "none" at column 16, under the values above. When there are cards the
  // heading stands alone and each card gets a row.
  std::fprintf(out, "Cards:%s\n", cards.empty() ? "          none" : "");
  for (const platform::CardConfig& c : cards) {
    // A capacity of 0 means that none is set, so it is put into words and not shown as zero bytes.
    std::fprintf(out, "  %-16s %s, id \"%s\" / \"%s\", %s, %s\n", ToUtf8(c.folder_name).c_str(),
                 c.inserted ? "inserted" : "ejected", c.manufacturer_id.c_str(), c.serial_number.c_str(),
                 c.capacity ? ("capacity " + FormatBytes(c.capacity)).c_str() : "no capacity set",
                 c.host_folder.c_str());
  }
  std::fprintf(out, "Free space:\n");
  // The root is listed even when there are no cards. Each card is then addressed as a folder
  // directly below it, such as \Storage Card.
  PrintSpace(out, *device, u"\\");
  for (const platform::CardConfig& c : cards) {
    // Ejected cards have a row in the card list above but no mounted volume to measure.
    if (c.inserted) PrintSpace(out, *device, u"\\" + c.folder_name);
  }
  return kExitOk;
}

}  // namespace

// As const objects these two would be private to this source file without extern.
extern const Command kCreateCommand = {"create", "create a new device (with --sample: with sample content)",
                                       kCreateHelp, RunCreate};
extern const Command kInfoCommand = {"info", "show the device's settings, cards and free space", kInfoHelp,
                                     RunInfo};

}  // namespace talvo::devtool
