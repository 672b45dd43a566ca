/*
 * Implements `select`, which shows or edits what a project backs up, and `items`, which lists what
 * such a backup would take. RunSelect loads the project's selection files into an
 * EditableSelection, applies the options to that copy in a fixed order, and saves it only when
 * each step succeeded and something is still selected. RunItems loads the items, drops those not
 * selected, sums the rest by kind and prints them. Both commands write either JSON or text from
 * the same data.
 */
#include "tools/tbackup/selection_commands.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/text.h"
#include "core/card_list.h"
#include "core/device_paths.h"
#include "core/error_text.h"
#include "platform/device.h"
#include "project/entry_names.h"
#include "project/item_kinds.h"
#include "project/item_loader.h"
#include "project/project.h"
#include "project/selection.h"
#include "project/selection_edit.h"
#include "tools/tbackup/error_words.h"
#include "tools/tbackup/item_words.h"
#include "tools/tbackup/json_writer.h"
#include "tools/tbackup/project_ref.h"

namespace talvo::cli {
namespace {

constexpr const char* kSelectHelp =
    "Without options, shows the selection. LIST is a comma-separated list of files,\n"
    "databases, pim, messages, registry, all, none (or a number such as 0x0F03); it sets\n"
    "the categories of the device. --add and --remove take device paths (a path on a\n"
    "storage card goes to that card); a folder path ends with a backslash. Paths added to\n"
    "internal storage or a card that is backed up whole narrow it to those paths; its root\n"
    "(\\ or the card's root) stands for all of it. --card selects a whole card, --no-card\n"
    "leaves a card out, --reset returns to the default selection (everything of internal\n"
    "storage, no card).\n";

// Used for parsing and for listing, in this order. The help text and RunSelect's usage message
// spell the names out themselves and must be kept in step with it.
const struct {
  const char* name;
  uint32_t bits;
} kCategoryNames[] = {
    {"files", kCategoryFiles},       {"databases", kCategoryDatabases}, {"pim", kCategoryPim},
    {"messages", kCategoryMessages}, {"registry", kCategoryRegistry},
};

std::string Utf8(std::u16string_view s) { return ToUtf8(s); }

// Joins the words by OR, so "files,pim" has the bits of both and their order does not matter. On
// false *mask may hold a part of the list, and the caller must not use it.
bool ParseCategories(const std::string& list, uint32_t* mask) {
  *mask = 0;
  size_t at = 0;
  while (at <= list.size()) {
    const size_t comma = std::min(list.find(',', at), list.size());
    std::string word = list.substr(at, comma - at);
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
    at = comma + 1;
    // Empty words are skipped, so "files,,pim" is accepted and an empty list gives 0, the same as
    // "none".
    if (word.empty()) continue;
    if (word == "all") {
      *mask |= kCategoryAll;
      continue;
    }
    if (word == "none") continue;
    bool known = false;
    for (const auto& c : kCategoryNames) {
      if (word == c.name) {
        *mask |= c.bits;
        known = true;
      }
    }
    if (known) continue;
    char* end = nullptr;
    // Base 0 takes the base from the prefix: 0x0F03 is hexadecimal, 12 is decimal, 010 is octal
    // and so 8.
    const unsigned long value = std::strtoul(word.c_str(), &end, 0);
    // Refused are a word that does not start with a number, one with anything behind the number,
    // and a number with a bit outside kCategoryAll.
    if (end == word.c_str() || *end != '\0' || (value & ~static_cast<unsigned long>(kCategoryAll)) != 0) return false;
    *mask |= static_cast<uint32_t>(value);
  }
  return true;
}

std::vector<std::string> CategoryList(uint32_t mask) {
  std::vector<std::string> out;
  for (const auto& c : kCategoryNames) {
    // One common bit is enough, so a category selected only in part is named too; the exact mask
    // is printed next to the names.
    if (mask & c.bits) out.emplace_back(c.name);
  }
  return out;
}

// A path as the selection keeps it: a backslash first, and one at the end when it names a
// folder.
std::u16string NormalizePath(const std::string& argument) {
  std::u16string path = FromUtf8(argument);
  // Slashes turn into backslashes before the first character is looked at: "Windows/Fonts" becomes
  // "\Windows\Fonts", and "\Windows\Fonts\" if the device has such a folder. An empty argument
  // becomes "\", the root.
  std::replace(path.begin(), path.end(), u'/', u'\\');
  if (path.empty() || path[0] != u'\\') path.insert(path.begin(), u'\\');
  platform::FindData data;
  // The device is asked whether the path is a folder. A path it does not have gets no backslash
  // added, so a folder that does not exist yet needs its closing backslash on the command line.
  if (path.back() != u'\\' && platform::CurrentDevice()->files().GetInfo(path, &data) == 0 &&
      (data.attributes & platform::kAttrDirectory)) {
    path.push_back(u'\\');
  }
  return path;
}

void PrintSelection(const Project& project, const EditableSelection& e, CommandContext& ctx) {
  const std::u16string folder = SelectionFolder(project);
  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("project");
    j.String(project.folder);
    j.Key("selection_folder");
    j.String(folder);
    j.Key("device");
    j.BeginObject();
    j.Key("file");
    j.Bool(e.device_file);
    j.Key("mask");
    j.Unsigned(e.device_mask);
    j.Key("categories");
    j.BeginArray();
    for (const auto& c : CategoryList(e.device_mask)) j.String(c);
    j.EndArray();
    j.Key("paths");
    j.BeginArray();
    for (const auto& p : e.device_paths) j.String(p);
    j.EndArray();
    j.EndObject();
    j.Key("cards");
    j.BeginArray();
    for (const auto& card : e.cards) {
      j.BeginObject();
      j.Key("name");
      j.String(card.name);
      j.Key("selected");
      j.Bool(card.selected);
      j.Key("paths");
      j.BeginArray();
      for (const auto& p : card.paths) j.String(p);
      j.EndArray();
      j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    j.Finish();
    return;
  }
  std::fprintf(ctx.out, "Project %s%s\n", Utf8(project.folder).c_str(), project.is_default ? " (default)" : "");
  std::fprintf(ctx.out, "Selection files in %s\n\n", Utf8(folder).c_str());
  std::string categories;
  for (const auto& c : CategoryList(e.device_mask)) categories += (categories.empty() ? "" : ", ") + c;
  std::fprintf(ctx.out, "Device%s: categories %s (0x%04X)\n", e.device_file ? "" : " (default selection)",
               categories.empty() ? "none" : categories.c_str(), e.device_mask);
  if (e.device_mask & kCategoryFiles) {
    // An empty path list means everything, here and for a selected card; that is why card.selected
    // is needed to tell a whole card from one left out.
    if (e.device_paths.empty()) std::fprintf(ctx.out, "  all of internal storage\n");
    for (const auto& p : e.device_paths) std::fprintf(ctx.out, "  %s\n", Utf8(p).c_str());
  }
  for (const auto& card : e.cards) {
    if (!card.selected) {
      std::fprintf(ctx.out, "Card %s: not backed up\n", Utf8(card.name).c_str());
      continue;
    }
    std::fprintf(ctx.out, "Card %s:%s\n", Utf8(card.name).c_str(), card.paths.empty() ? " the whole card" : "");
    for (const auto& p : card.paths) std::fprintf(ctx.out, "  %s\n", Utf8(p).c_str());
  }
}

int NoCard(CommandContext& ctx, const char* option, std::u16string_view name) {
  return ctx.FailMessage(kExitNotFound, err::kPathNotFound,
                         std::string(option) + " " + Utf8(name) + ": no such storage card is inserted (" +
                             ErrorName(err::kPathNotFound) + ")");
}

int RunSelect(const CommandArgs& args, CommandContext& ctx) {
  const bool reset = args.Has("--reset");
  const bool have_categories = args.Has("--categories");
  uint32_t categories = 0;
  if (have_categories && !ParseCategories(OptionValue(args, "--categories"), &categories)) {
    return ctx.Usage("--categories " + OptionValue(args, "--categories") +
                     ": the categories are files, databases, pim, messages, registry, all or none");
  }
  std::vector<std::u16string> adds, removes, whole_cards, dropped_cards;
  for (const std::string& p : args.Values("--add")) adds.push_back(NormalizePath(p));
  for (const std::string& p : args.Values("--remove")) removes.push_back(NormalizePath(p));
  for (const std::string& c : args.Values("--card")) whole_cards.push_back(FromUtf8(c));
  for (const std::string& c : args.Values("--no-card")) dropped_cards.push_back(FromUtf8(c));
  const bool changing = reset || have_categories || !adds.empty() || !removes.empty() || !whole_cards.empty() ||
                        !dropped_cards.empty();
  Project project;
  if (const int rc = LoadProjectOption(ctx, args, changing ? ProjectUse::kSetUp : ProjectUse::kRead, &project)) {
    return rc;
  }

  const std::u16string folder = SelectionFolder(project);
  Selection loaded;
  if (ErrorCode e = LoadSelection(folder, &loaded)) return ctx.Fail(e, "cannot read the selection");
  // From here on the options work on this copy. A return before SaveEditableSelection leaves the
  // files as they were, even after some options were applied.
  EditableSelection edit = ToEditable(loaded);
  if (!changing) {
    PrintSelection(project, edit, ctx);
    return kExitOk;
  }

  // The order is fixed, whatever the order on the command line: reset first, so that the other
  // options build on the default selection, then categories, cards and paths.
  if (reset) ResetSelection(&edit);
  if (have_categories) edit.device_mask = categories;
  // Whole cards come before added paths, so --card together with an --add below the same card ends
  // with the card narrowed to that path.
  for (const auto& name : whole_cards) {
    EditableSelection::Card* card = FindCard(&edit, name);
    if (card == nullptr) return NoCard(ctx, "--card", name);
    SetWholeCard(card, true);
  }
  for (const auto& name : dropped_cards) {
    EditableSelection::Card* card = FindCard(&edit, name);
    if (card == nullptr) return NoCard(ctx, "--no-card", name);
    SetWholeCard(card, false);
  }
  for (const auto& path : adds) AddSelectedPath(&edit, path);
  // Removal runs after the additions, so a path just added can be taken out again. One path that
  // is not selected fails the whole command.
  for (const auto& path : removes) {
    if (!RemoveSelectedPath(&edit, path)) {
      return ctx.FailMessage(kExitFailure, err::kFileNotFound, "--remove " + Utf8(path) + ": it is not a selected path");
    }
  }

  if (edit.empty()) {
    return ctx.FailMessage(kExitFailure, err::kNoFilesToBackup,
                           Utf8(u"Selection empty.\nPlease select something to backup.") + " (nothing was changed)");
  }
  if (ErrorCode e = SaveEditableSelection(folder, edit)) return ctx.Fail(e, "Failed to save selection");
  // The files are loaded again so that the output shows what was stored and not what `edit` held.
  Selection saved;
  LoadSelection(folder, &saved);
  PrintSelection(project, ToEditable(saved), ctx);
  return kExitOk;
}

struct Totals {
  uint64_t count = 0;
  uint64_t bytes = 0;
};

// Gives the group names that RunItems counts by. The order of the tests decides: an unreadable
// file is "inaccessible" and not "files", because that flag is tested before the category.
const char* KindGroup(uint32_t kind) {
  if (kind & kKindInaccessible) return "inaccessible";
  const uint32_t category = KindCategory(kind);
  if (category & kKindFile) return "files";
  if (category & kKindFolder) return "empty_folders";
  if (category & kCategoryDatabases) return "databases";
  if (category & kCategoryPim) return "pim";
  if (category & kCategoryMessages) return "messages";
  if (category & kCategoryRegistry) return "registry";
  // RunItems has no row for this name, so such items count in the overall totals alone.
  return "other";
}

int RunItems(const CommandArgs& args, CommandContext& ctx) {
  Project project;
  if (const int rc = LoadProjectOption(ctx, args, ProjectUse::kRead, &project)) return rc;
  ItemList items;
  if (ErrorCode e = LoadItems(project, &items, true, nullptr)) return ctx.Fail(e, "cannot load the items");
  // Has to come before the sums, the listing and the test for an empty list, which all take the
  // list as it is.
  items.RemoveIf([](const BackupItem& item) { return item.selected == 0; });

  // The names must equal the strings of KindGroup, or the items drop out of the group sums. The
  // order here is the output order, and totals[g] belongs to groups[g].
  const char* const groups[] = {"files", "empty_folders", "registry", "pim", "databases", "messages", "inaccessible"};
  std::vector<Totals> totals(std::size(groups));
  Totals all;
  for (const auto& item : items) {
    // A std::string makes the == below compare text; two const char pointers would compare
    // addresses.
    const std::string group = KindGroup(item->kind);
    for (size_t g = 0; g < std::size(groups); ++g) {
      if (group == groups[g]) {
        ++totals[g].count;
        totals[g].bytes += item->info.size;
      }
    }
    ++all.count;
    all.bytes += item->info.size;
  }

  if (ctx.json) {
    JsonWriter j(ctx.out);
    j.BeginObject();
    j.Key("project");
    j.String(project.folder);
    j.Key("items");
    j.BeginArray();
    for (const auto& item : items) {
      j.BeginObject();
      j.Key("path");
      j.String(item->path);
      j.Key("kind");
      j.String(KindWord(item->kind));
      j.Key("kind_code");
      j.Unsigned(item->kind);
      // An inaccessible item has an error in place of its entry name and size, so readers of the
      // JSON must test for the key.
      if (IsInaccessibleKind(item->kind)) {
        j.Key("error");
        WriteErrorObject(j, item->status);
      } else {
        j.Key("entry");
        j.String(EntryNameForItem(item->kind, item->path));
        j.Key("size");
        j.Unsigned(item->info.size);
      }
      j.EndObject();
    }
    j.EndArray();
    j.Key("totals");
    j.BeginObject();
    j.Key("items");
    j.Unsigned(all.count);
    j.Key("bytes");
    j.Unsigned(all.bytes);
    // JSON writes each group, even with zeros, so its keys stay the same; the text skips groups
    // without items.
    for (size_t g = 0; g < std::size(groups); ++g) {
      j.Key(groups[g]);
      j.BeginObject();
      j.Key("items");
      j.Unsigned(totals[g].count);
      j.Key("bytes");
      j.Unsigned(totals[g].bytes);
      j.EndObject();
    }
    j.EndObject();
    j.EndObject();
    j.Finish();
  } else {
    for (const auto& item : items) {
      if (IsInaccessibleKind(item->kind)) {
        std::fprintf(ctx.out, "!! %12s  %s  (not accessible: %s)\n", "", Utf8(item->path).c_str(),
                     ErrorPhrase(item->status).c_str());
        continue;
      }
      std::fprintf(ctx.out, "%s %12s  %s\n", Utf8(KindPrefix(item->kind)).c_str(),
                   Utf8(FormatSize(item->info.size)).c_str(), Utf8(item->path).c_str());
    }
    std::fprintf(ctx.out, "\n%llu items, %s\n", static_cast<unsigned long long>(all.count),
                 Utf8(FormatSize(all.bytes)).c_str());
    for (size_t g = 0; g < std::size(groups); ++g) {
      if (totals[g].count == 0) continue;
      std::fprintf(ctx.out, "  %-14s %8llu  %s\n", groups[g], static_cast<unsigned long long>(totals[g].count),
                   Utf8(FormatSize(totals[g].bytes)).c_str());
    }
  }
  // In text an empty selection ends as a failure after the zero total was printed; JSON returns
  // kExitOk, and its reader sees 0 items in the totals.
  if (items.empty() && !ctx.json) {
    return ctx.FailMessage(kExitFailure, err::kNoFilesToBackup, "the selection holds nothing to back up");
  }
  return kExitOk;
}

}  // namespace

const Command& SelectCommand() {
  using Takes = OptionSpec::Takes;
  // Built once, on the first call, and valid until the program ends. RunSelect asks for its
  // options by these names, so both must change together.
  static const Command command{
      "select",
      "show or change what a project backs up",
      "[--project PROJECT] [--categories LIST] [--add PATH]... [--remove PATH]... [--card NAME]... [--no-card NAME]... [--reset]",
      kSelectHelp,
      {kProjectOption,
       {"--categories", "", Takes::kValue, "LIST", "the categories of the device"},
       {"--add", "", Takes::kValue, "PATH", "back up this device path too"},
       {"--remove", "", Takes::kValue, "PATH", "back up this path no more"},
       {"--card", "", Takes::kValue, "NAME", "back up the whole card"},
       {"--no-card", "", Takes::kValue, "NAME", "leave the card out"},
       {"--reset", "", Takes::kNothing, "", "return to the default selection"}},
      0,
      0,
      &RunSelect};
  return command;
}

const Command& ItemsCommand() {
  static const Command command{"items",
                               "list what a backup of a project would take",
                               "[--project PROJECT]",
                               "Lists the items with their sizes, and the totals by kind.\n",
                               {kProjectOption},
                               0,
                               0,
                               &RunItems};
  return command;
}

}  // namespace talvo::cli
