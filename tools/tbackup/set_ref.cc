/*
 * Turns what the user typed for a set into one of the project's sets. FindSet lists the sets
 * afresh on each call and tries the readings from strict to loose: "latest", then a path, whole
 * name or time, then a beginning of a name. *set is written only on success; a failure is reported
 * through the context and comes back as the exit code.
 */
#include "tools/tbackup/set_ref.h"

#include <algorithm>
#include <string>

#include "base/text.h"
#include "tools/tbackup/error_words.h"

namespace talvo::cli {
namespace {

// Drops one leading "=", so that a set is found by the same name whether or not it is pinned.
std::u16string Unpinned(std::u16string_view name) {
  if (!name.empty() && name[0] == u'=') name.remove_prefix(1);
  return std::u16string(name);
}

std::string Label(std::string_view argument, std::string_view ref) {
  if (!argument.empty()) return std::string(argument) + " " + std::string(ref);
  return "set '" + std::string(ref) + "'";
}

}  // namespace

int ListSetsNewestFirst(CommandContext& ctx, const Project& project, std::vector<BackupSet>* sets) {
  sets->clear();
  if (const ErrorCode e = ListBackupSets(project, sets)) {
    return ctx.Fail(e, "cannot list the sets of project " + ToUtf8(project.name()));
  }
  // Sets of equal time keep the order in which ListBackupSets gave them. FindSet relies on the
  // newest being in front.
  std::stable_sort(sets->begin(), sets->end(), [](const BackupSet& a, const BackupSet& b) { return a.time > b.time; });
  return kExitOk;
}

int FindSet(CommandContext& ctx, const Project& project, std::string_view ref, std::string_view argument,
            BackupSet* set) {
  std::vector<BackupSet> sets;
  if (const int rc = ListSetsNewestFirst(ctx, project, &sets)) return rc;
  const std::string hint = "; 'tbackup sets --project " + ToUtf8(project.name()) + "' lists them";
  if (EqualsNoCase(FromUtf8(ref), FromUtf8(kLatestSet))) {
    if (sets.empty()) {
      return ctx.FailMessage(kExitNotFound, err::kNoSuchFileOrDirectory,
                             "project " + ToUtf8(project.name()) + " has no backup set yet (" +
                                 ErrorName(err::kNoSuchFileOrDirectory) + ")");
    }
    *set = sets.front();
    return kExitOk;
  }
  std::u16string wanted = FromUtf8(ref);
  std::replace(wanted.begin(), wanted.end(), u'/', u'\\');
  // For a plain name this is the name without its pin; for a path it is not compared at all, since
  // is_path rules out the name tests.
  const std::u16string bare = Unpinned(SetNameOfPath(wanted));
  const bool is_path = !wanted.empty() && wanted[0] == u'\\';
  // Whole names first: a name is never taken for the beginning of a longer one.
  for (const BackupSet& s : sets) {
    // The second comparison finds a set whose stored path ends in a backslash that the user left
    // off.
    const bool by_path = is_path && (EqualsNoCase(s.path, wanted) || EqualsNoCase(s.path, wanted + u"\\"));
    const std::u16string name = Unpinned(s.name);
    // A time such as "26-03-07 09-05" is 14 characters long and is compared with the end of the
    // name. If two sets end in the same time, the newer one is taken, as it comes first.
    const bool by_time = name.size() >= 14 && EqualsNoCase(std::u16string_view(name).substr(name.size() - 14), bare);
    if (by_path || (!is_path && (EqualsNoCase(name, bare) || by_time))) {
      *set = s;
      return kExitOk;
    }
  }
  std::vector<const BackupSet*> matches;
  // An empty beginning would fit every set, and a path has to match whole, so neither gets this
  // looser search.
  if (!is_path && !bare.empty()) {
    for (const BackupSet& s : sets) {
      if (StartsWithNoCase(Unpinned(s.name), bare)) matches.push_back(&s);
    }
  }
  if (matches.size() == 1) {
    *set = *matches[0];
    return kExitOk;
  }
  if (matches.empty()) {
    return ctx.FailMessage(kExitNotFound, err::kNoSuchFileOrDirectory,
                           Label(argument, ref) + ": project " + ToUtf8(project.name()) + " has no such backup set (" +
                               ErrorName(err::kNoSuchFileOrDirectory) + ")" + hint);
  }
  std::string names;
  for (const BackupSet* s : matches) names += (names.empty() ? "" : ", ") + ToUtf8(s->name);
  return ctx.FailMessage(kExitUsage, err::kInvalidParameter,
                         Label(argument, ref) + ": fits " + std::to_string(matches.size()) + " backup sets (" + names +
                             "); give more of the name");
}

}  // namespace talvo::cli
