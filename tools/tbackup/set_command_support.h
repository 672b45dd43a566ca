#pragma once
// What the commands that read a backup set share: naming the project, the set and the
// device paths on the command line, the set's password, the set's items, and the pieces
// of their documents that name a set, an item and what the set could not give.
//
// Threading: the main thread.

#include <string>
#include <string_view>
#include <vector>

#include "base/filetime.h"
#include "project/backup_item.h"
#include "project/backup_set.h"
#include "project/project.h"
#include "restore/set_items.h"
#include "tools/tbackup/command.h"
#include "tools/tbackup/json_writer.h"

namespace talvo::cli {

std::string U8(std::u16string_view text);

// A device path on the command line begins with a backslash or a slash; anything else in
// the first place names the set.
bool IsDevicePathArgument(const std::string& text);

// The set (default "latest" unless `set_required`) and the device paths of the positional
// arguments. 0 or the exit code.
int SplitSetAndPaths(CommandContext& ctx, const CommandArgs& args, bool set_required, std::string* set_ref,
                     std::vector<std::u16string>* paths);

// The set named by the first positional argument, "latest" when there is none.
std::string SetRefOrLatest(const CommandArgs& args);

// The project of --project and the set that `set_ref` names in it. 0 or the exit code.
int FindProjectAndSet(CommandContext& ctx, const CommandArgs& args, const std::string& set_ref, Project* project,
                      BackupSet* set);

// The set's password from the script or the terminal, when the set has one (else empty).
// 0 or the exit code.
int SetPasswordOf(CommandContext& ctx, const CommandArgs& args, const BackupSet& set, std::u16string* password);

// FindProjectAndSet, then SetPasswordOf: what a command that reads the set's data needs.
// 0 or the exit code.
int FindProjectAndOpenSet(CommandContext& ctx, const CommandArgs& args, const std::string& set_ref, Project* project,
                          BackupSet* set, std::u16string* password);

// The set's items, with what the set could not give. 0 or the exit code.
int LoadItemsOfSet(CommandContext& ctx, const BackupSet& set, ItemList* items, std::vector<SetProblem>* problems);

// How a command marks the items that the device paths of its command line name; the
// number selected, the paths that named nothing in *unmatched.
using ItemSelector = size_t (*)(const std::vector<std::u16string>& paths, ItemList* items,
                                std::vector<std::u16string>* unmatched);

// The set's items (LoadItemsOfSet), marked by `select` for `paths`; when a path names
// nothing, NothingNamed. 0 or the exit code.
int LoadAndSelectItems(CommandContext& ctx, const BackupSet& set, const std::vector<std::u16string>& paths,
                       ItemSelector select, ItemList* items, std::vector<SetProblem>* problems);

// "set X holds nothing at P, Q" and exit 10.
int NothingNamed(CommandContext& ctx, const BackupSet& set, const std::vector<std::u16string>& unmatched);

// {"name", "path", "time"} of a set.
void WriteSetJson(JsonWriter& j, const BackupSet& set);
// "project": its name, and "set": WriteSetJson; how the document of a command on one set
// begins.
void WriteProjectAndSetJson(JsonWriter& j, const Project& project, const BackupSet& set);
// The fields every listing of items begins with: "path", "kind", "size".
void WriteItemHeadJson(JsonWriter& j, const BackupItem& item);
// "damaged": what the set could not give, and the same as lines of text.
void WriteProblemsJson(JsonWriter& j, const std::vector<SetProblem>& problems);
void WriteProblemsText(FILE* out, const std::vector<SetProblem>& problems);

// "2025-11-03 14:20:08" in the device's local time; blanks for no time.
std::string LocalTimeText(FileTime time);

}  // namespace talvo::cli
