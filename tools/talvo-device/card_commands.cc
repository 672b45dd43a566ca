// card: the device's storage cards.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text.h"
#include "tools/talvo-device/arguments.h"
#include "tools/talvo-device/commands.h"
#include "tools/talvo-device/tool_format.h"

namespace talvo::devtool {
namespace {

// One text serves the whole group: Parse prints it for help after any subcommand, and the command
// tables below point to it too.
constexpr const char* kCardHelp =
    "usage: talvo-device card COMMAND ...\n"
    "\n"
    "  card add NAME [--host-folder P] [--manufacturer M] [--serial S] [--capacity BYTES]\n"
    "                 adds an inserted card that appears as \\NAME. Its content lives in\n"
    "                 the host folder P (relative to the current folder; default: a\n"
    "                 folder in the device). M and S make the card's identity; BYTES caps\n"
    "                 its size (K, M, G allowed; default: the host's free space).\n"
    "  card remove NAME   forgets the card (its host folder is left as it is)\n"
    "  card insert NAME   inserts the card\n"
    "  card eject NAME    ejects the card\n"
    "  card list          lists the cards\n";

// The step shared by the subcommands. It returns -1 to go on and otherwise the exit code to leave
// with, so callers test rc >= 0 and also stop after help, which ends in kExitOk. Help is checked
// before the count, so "card add --help" works without a NAME. The flags list is empty: each
// option named by a caller takes a value.
int Parse(const std::vector<std::string>& args, std::initializer_list<std::string_view> with_value,
          size_t positional, const char* what, ToolContext& context, ParsedArgs* p) {
  std::string error;
  if (!ParseArgs(args, with_value, {}, p, &error)) return context.Usage(error, "card");
  if (p->help) {
    std::fputs(kCardHelp, context.out());
    return kExitOk;
  }
  if (p->positional.size() != positional) return context.Usage(what, "card");
  return -1;  // go on
}

// Checks all arguments before it opens the device, so a usage error returns without opening it.
// Options that are not given leave the defaults of CardConfig in place.
int RunAdd(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  if (int rc = Parse(args, {"--host-folder", "--manufacturer", "--serial", "--capacity"}, 1,
                     "card add needs the card's NAME", context, &p);
      rc >= 0) {
    return rc;
  }
  platform::CardConfig card;
  card.folder_name = FromUtf8(p.positional[0]);
  if (const std::string* v = p.Value("--host-folder")) {
    // "--host-folder=" passes the parser with an empty value, so it has to be refused here.
    if (v->empty()) return context.Usage("--host-folder needs a folder", "card");
    // Made absolute so that the path handed to the device no longer depends on the current folder.
    // The normalising works on the text alone: from /work/a, "../cards" becomes "/work/cards".
    card.host_folder = std::filesystem::absolute(*v).lexically_normal().string();
  }
  if (const std::string* v = p.Value("--manufacturer")) card.manufacturer_id = *v;
  if (const std::string* v = p.Value("--serial")) card.serial_number = *v;
  if (const std::string* v = p.Value("--capacity")) {
    // "64M" gives 67108864 bytes.
    if (!ParseSize(*v, &card.capacity)) return context.Usage("bad capacity '" + *v + "'", "card");
  }
  card.inserted = true;
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  // An ErrorCode that converts to true is a failure, so the branch runs only when the device
  // refused the card.
  if (ErrorCode e = device->AddCard(card)) return context.Fail("card add " + p.positional[0], e);
  return kExitOk;
}

int RunRemove(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  if (int rc = Parse(args, {}, 1, "card remove needs the card's NAME", context, &p); rc >= 0) return rc;
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  // The name goes through FromUtf8 just as in RunAdd, so the same typed NAME gives the same folder
  // name; the error message keeps it as typed.
  if (ErrorCode e = device->RemoveCard(FromUtf8(p.positional[0]))) {
    return context.Fail("card remove " + p.positional[0], e);
  }
  return kExitOk;
}

// Common body of insert and eject. The flag picks the wording of the messages and is the state
// passed to the device.
int SetInserted(const std::vector<std::string>& args, ToolContext& context, bool inserted) {
  ParsedArgs p;
  const char* what = inserted ? "card insert needs the card's NAME" : "card eject needs the card's NAME";
  if (int rc = Parse(args, {}, 1, what, context, &p); rc >= 0) return rc;
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  if (ErrorCode e = device->SetCardInserted(FromUtf8(p.positional[0]), inserted)) {
    return context.Fail((inserted ? "card insert " : "card eject ") + p.positional[0], e);
  }
  return kExitOk;
}

// The wrappers fix the flag, because the functions in kCardCommands take only the arguments and
// the context.
int RunInsert(const std::vector<std::string>& args, ToolContext& context) {
  return SetInserted(args, context, true);
}
int RunEject(const std::vector<std::string>& args, ToolContext& context) {
  return SetInserted(args, context, false);
}

// Prints one line per card with tab-separated fields, and nothing when there are no cards, which
// still counts as success. Empty identity fields keep their label, so the columns stay in place.
int RunList(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  if (int rc = Parse(args, {}, 0, "card list takes no arguments", context, &p); rc >= 0) return rc;
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  for (const platform::CardConfig& c : device->cards()) {
    // The cast makes the capacity match %llu, since the type behind uint64_t differs between
    // platforms.
    std::fprintf(context.out(), "%s\t%s\tmanufacturer=%s\tserial=%s\tcapacity=%llu\t%s\n",
                 ToUtf8(c.folder_name).c_str(), c.inserted ? "inserted" : "ejected", c.manufacturer_id.c_str(),
                 c.serial_number.c_str(), static_cast<unsigned long long>(c.capacity), c.host_folder.c_str());
  }
  return kExitOk;
}

constexpr Command kCardCommands[] = {
    {"add", "", kCardHelp, RunAdd},       {"remove", "", kCardHelp, RunRemove},
    {"insert", "", kCardHelp, RunInsert}, {"eject", "", kCardHelp, RunEject},
    {"list", "", kCardHelp, RunList},
};

// The table's length comes from std::size, so a new subcommand needs only its entry above.
int RunCard(const std::vector<std::string>& args, ToolContext& context) {
  return RunSubcommand("card", kCardHelp, kCardCommands, std::size(kCardCommands), args, context);
}

}  // namespace

// Gives the constant external linkage to match commands.h; a const object is otherwise local to
// its source file. RunCard itself stays local and is reached through this entry.
extern const Command kCardCommand = {"card", "add, remove, insert, eject and list storage cards", kCardHelp,
                                     RunCard};

}  // namespace talvo::devtool
