// reg: reading and changing the device registry from scripts.

#include <cstdio>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/registry/registry.h"
#include "tools/talvo-device/arguments.h"
#include "tools/talvo-device/commands.h"
#include "tools/talvo-device/reg_value_text.h"

namespace talvo::devtool {
namespace {

// One text serves all four subcommands: Parse prints it for "reg get --help" and the like,
// RunSubcommand for a bare "reg" or "reg --help". It is written by hand, so a change to what a Run
// function accepts or prints has to be made here as well.
constexpr const char* kRegHelp =
    "usage: talvo-device reg COMMAND ROOT\\KEY ...\n"
    "\n"
    "  reg get [--hex | --type] ROOT\\KEY [NAME]\n"
    "                 prints a value's data (strings as text, dwords in decimal,\n"
    "                 multi_sz one string per line, other types in hexadecimal);\n"
    "                 --hex prints the data bytes in hexadecimal, --type the type\n"
    "  reg set ROOT\\KEY NAME TYPE [VALUE...]\n"
    "                 sets a value, creating the key when missing. TYPE is sz,\n"
    "                 expand_sz, dword, dword_be, binary (hexadecimal bytes),\n"
    "                 multi_sz (strings as separate VALUEs, or one VALUE split at '|'),\n"
    "                 none, link, or a type number (data in hexadecimal)\n"
    "  reg list ROOT\\KEY       lists a key's subkeys and values\n"
    "  reg delete ROOT\\KEY [NAME]\n"
    "                 deletes the value NAME, or without NAME the key and everything below\n"
    "\n"
    "ROOT is HKEY_LOCAL_MACHINE (HKLM), HKEY_CURRENT_USER (HKCU), HKEY_CLASSES_ROOT (HKCR)\n"
    "or HKEY_USERS (HKU). An empty NAME (\"\") is the key's default value; without NAME,\n"
    "get reads the default value. Put \"--\" before arguments that begin with '-'.\n";

// Filled by Parse from the first positional argument. root and key go to the registry calls; text
// keeps the spelling the user typed, so error messages can repeat it unchanged.
struct KeyPath {
  platform::RegRoot root = platform::RegRoot::kLocalMachine;
  std::u16string key;
  std::string text;
};

// -1: go on; otherwise the exit code.
int Parse(const std::vector<std::string>& args, std::initializer_list<std::string_view> flags, size_t min_positional,
          size_t max_positional, const char* what, ToolContext& context, ParsedArgs* p, KeyPath* path) {
  std::string error;
  if (!ParseArgs(args, {}, flags, p, &error)) return context.Usage(error, "reg");
  // Help is handled before the arguments are counted, so "reg get --help" works without a key.
  if (p->help) {
    std::fputs(kRegHelp, context.out());
    return kExitOk;
  }
  // Callers pass a min_positional of at least 1, because positional[0] is read right below. A new
  // caller that passed 0 would read past the end of an empty list.
  if (p->positional.size() < min_positional || p->positional.size() > max_positional) {
    return context.Usage(what, "reg");
  }
  path->text = p->positional[0];
  if (!ParseRegPath(path->text, &path->root, &path->key)) {
    return context.Usage("'" + path->text + "' does not begin with a registry root (HKLM, HKCU, HKCR, HKU)", "reg");
  }
  return -1;
}

// False means the text is not UTF-8. The callers turn that into a usage error before they open the
// device.
bool ValueName(const std::string& text, std::u16string* name) { return Utf8ToUtf16(text, name); }

int RunGet(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  KeyPath path;
  // A result of 0 or more is an exit code to hand on, which includes the success code after
  // --help. This only works while no exit code is negative.
  if (int rc = Parse(args, {"--hex", "--type"}, 1, 2, "reg get needs ROOT\\KEY and at most one NAME", context, &p,
                     &path);
      rc >= 0) {
    return rc;
  }
  if (p.Has("--hex") && p.Has("--type")) return context.Usage("give --hex or --type, not both", "reg");
  // Stays empty when no NAME is given, and the empty name is the default value: "reg get HKCU\A"
  // and "reg get HKCU\A """ read the same data.
  std::u16string name;
  if (p.positional.size() == 2 && !ValueName(p.positional[1], &name)) {
    return context.Usage("the NAME is not UTF-8 text", "reg");
  }
  // Opened only once the arguments have passed, because OpenDevice can create a whole default
  // device on disk. A mistyped command should not have that effect.
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  platform::RegValue value;
  if (ErrorCode e = device->registry().GetValue(path.root, path.key, name, &value)) {
    return context.Fail("reg get " + path.text + (p.positional.size() == 2 ? " " + p.positional[1] : ""), e);
  }
  std::string text;
  if (p.Has("--type")) {
    text = RegTypeName(value.type);
  } else if (p.Has("--hex")) {
    text = HexBytes(value.data);
  } else {
    text = RegDataText(value.type, value.data);
  }
  std::fprintf(context.out(), "%s\n", text.c_str());
  return kExitOk;
}

int RunSet(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  KeyPath path;
  // SIZE_MAX lifts the upper limit, since a multi_sz may have many strings. Three is the minimum
  // because VALUE is optional; EncodeRegData decides whether the type can do without one.
  if (int rc = Parse(args, {}, 3, SIZE_MAX, "reg set needs ROOT\\KEY NAME TYPE [VALUE...]", context, &p, &path);
      rc >= 0) {
    return rc;
  }
  std::u16string name;
  if (!ValueName(p.positional[1], &name)) return context.Usage("the NAME is not UTF-8 text", "reg");
  uint32_t type = 0;
  if (!ParseRegType(p.positional[2], &type)) {
    return context.Usage("unknown value type '" + p.positional[2] + "'", "reg");
  }
  std::vector<uint8_t> data;
  std::string error;
  // Whatever follows ROOT\KEY, NAME and TYPE is data. For "reg set HKCU\A N multi_sz x y" the
  // positional list has five entries, and begin() + 3 leaves "x" and "y". With three entries the
  // vector is empty.
  if (!EncodeRegData(type, std::vector<std::string>(p.positional.begin() + 3, p.positional.end()), &data, &error)) {
    return context.Usage(error, "reg");
  }
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  platform::Registry& registry = device->registry();
  ErrorCode e = registry.PutValue(path.root, path.key, name, type, data.data(), data.size());
  // Flushed only after a successful PutValue, and through the root rather than the key. The first
  // error is the one kept in e and reported.
  if (e == 0) e = registry.Flush(platform::RegKey::Root(path.root));
  return e ? context.Fail("reg set " + path.text + " " + p.positional[1], e) : kExitOk;
}

int RunList(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  KeyPath path;
  if (int rc = Parse(args, {}, 1, 1, "reg list needs ROOT\\KEY", context, &p, &path); rc >= 0) return rc;
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  platform::Registry& registry = device->registry();
  platform::RegKey key;
  if (ErrorCode e = registry.OpenKey(platform::RegKey::Root(path.root), path.key, false, &key)) {
    return context.Fail("reg list " + path.text, e);
  }
  FILE* out = context.out();
  // The heading uses the root's name from RegRootName, not the user's spelling. The backslash is
  // left out for a root itself, which has an empty key.
  std::fprintf(out, "%s%s%s\n", RegRootName(path.root).c_str(), path.key.empty() ? "" : "\\",
               ToUtf8(path.key).c_str());
  // Shared by both loops below, so that after them it tells how the listing ended. Running out of
  // items is the normal end; another code is a real failure.
  ErrorCode e = 0;
  for (uint32_t i = 0;; ++i) {
    std::u16string sub;
    e = registry.EnumKey(key, i, &sub);
    if (e != 0) break;
    std::fprintf(out, "  [%s]\n", ToUtf8(sub).c_str());
  }
  // Values are listed only if the subkeys ran to their end. After another error e is left as it
  // is, and the check below the loops reports it; lines already printed stay.
  if (e == err::kNoMoreItems) {
    for (uint32_t i = 0;; ++i) {
      platform::RegValue v;
      e = registry.EnumValue(key, i, &v);
      if (e != 0) break;
      // "@" stands for the default value, whose name is empty. The temporary strings behind the
      // c_str() calls live until the end of this statement, so fprintf may read them.
      std::fprintf(out, "  %s = %s\n", v.name.empty() ? "@" : Quoted(v.name).c_str(),
                   RegDataLine(v.type, v.data).c_str());
    }
  }
  if (e != err::kNoMoreItems) return context.Fail("reg list " + path.text, e);
  return kExitOk;
}

int RunDelete(const std::vector<std::string>& args, ToolContext& context) {
  ParsedArgs p;
  KeyPath path;
  if (int rc = Parse(args, {}, 1, 2, "reg delete needs ROOT\\KEY and at most one NAME", context, &p, &path);
      rc >= 0) {
    return rc;
  }
  // The number of arguments decides, not whether NAME is empty. "reg delete HKCU\A """ deletes
  // only the default value, while "reg delete HKCU\A" deletes the key with everything below it.
  // Testing name.empty() instead would turn the first into the second.
  const bool value = p.positional.size() == 2;
  std::u16string name;
  if (value && !ValueName(p.positional[1], &name)) return context.Usage("the NAME is not UTF-8 text", "reg");
  // Applies only to deleting keys: with a NAME, an empty key path is allowed and means a value of
  // the root itself.
  if (!value && path.key.empty()) return context.Usage("a root cannot be deleted", "reg");
  platform::Device* device = context.OpenDevice();
  if (!device) return kExitFailure;
  platform::Registry& registry = device->registry();
  ErrorCode e = 0;
  if (value) {
    platform::RegKey key;
    e = registry.OpenKey(platform::RegKey::Root(path.root), path.key, true, &key);
    if (e == 0) e = registry.DeleteValue(key, name);
  } else {
    e = registry.DeleteKey(platform::RegKey::Root(path.root), path.key);
  }
  // Reached by both branches, and skipped when opening or deleting failed, so the message carries
  // the first error.
  if (e == 0) e = registry.Flush(platform::RegKey::Root(path.root));
  return e ? context.Fail("reg delete " + path.text + (value ? " " + p.positional[1] : ""), e) : kExitOk;
}

// RunSubcommand compares the first argument with these names and calls the matching function with
// the rest. A new subcommand needs a row here and its lines in kRegHelp; the count follows from
// std::size.
constexpr Command kRegCommands[] = {
    {"get", "", kRegHelp, RunGet},
    {"set", "", kRegHelp, RunSet},
    {"list", "", kRegHelp, RunList},
    {"delete", "", kRegHelp, RunDelete},
};

int RunReg(const std::vector<std::string>& args, ToolContext& context) {
  return RunSubcommand("reg", kRegHelp, kRegCommands, std::size(kRegCommands), args, context);
}

}  // namespace

// A const at namespace scope is local to its source file in C++. The extern gives it external
// linkage, so other sources can refer to it.
extern const Command kRegCommand = {"reg", "get, set, list and delete registry values and keys", kRegHelp, RunReg};

}  // namespace talvo::devtool
