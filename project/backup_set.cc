/*
 * Finds, lists, creates, renames and pins backup sets, taking owner, time and pin from the folder
 * names alone. SetFolderName builds a name and SetTimeFromName reads its time back; the searches
 * walk the project folder through ForEachFolder and filter by these names. The newest set is
 * cached in the Project. CreateBackupSet drops that cache itself, but PinSet gets no Project, so a
 * caller that holds one has to call ClearNewestSetCache after a pin changes.
 */
#include "project/backup_set.h"

#include <memory>

#include "base/format.h"
#include "base/text.h"
#include "core/device_paths.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "project/set_status.h"

namespace talvo {
namespace {

// The owner's name is read with room for this many characters.
constexpr size_t kOwnerPrefixLimit = 259;
constexpr size_t kTimeTextLength = 14;  // "YY-MM-DD HH-MM"
constexpr char16_t kPinMark = u'=';

// Null while there is no current device; the callers turn that into kNotReady.
platform::FileSystem* Files() {
  platform::Device* device = platform::CurrentDevice();
  return device ? &device->files() : nullptr;
}

// The value of the two digits at `at`, or -1 when either is no digit. The caller makes sure that
// at + 1 is inside the text.
int TwoDigits(std::u16string_view text, size_t at) {
  const char16_t a = text[at];
  const char16_t b = text[at + 1];
  if (a < u'0' || a > u'9' || b < u'0' || b > u'9') return -1;
  return (a - u'0') * 10 + (b - u'0');
}

// Calls `visit` for every folder of the project folder. The listing's own end is
// success; another listing error is returned.
template <typename Visit>
ErrorCode ForEachFolder(const Project& project, Visit&& visit) {
  platform::FileSystem* files = Files();
  if (files == nullptr) return err::kNotReady;
  std::unique_ptr<platform::FindHandle> find;
  platform::FindData data;
  ErrorCode e = files->FindFirst(JoinPath(project.folder, u"*"), &find, &data);
  // A missing project folder is a missing path, whichever code the listing gives.
  if (e == err::kFileNotFound) e = err::kPathNotFound;
  // An error from FindFirst skips the loop and one from Next ends it, so both reach the return
  // below. Folders visited before an error stay visited.
  while (e == 0) {
    if (data.attributes & platform::kAttrDirectory) visit(data.name);
    e = find->Next(&data);
  }
  return e == err::kNoMoreFiles ? 0 : e;
}

}  // namespace

std::u16string SetOwnerPrefix() {
  std::u16string prefix;
  OwnerNameForFiles(kOwnerPrefixLimit, &prefix);
  return prefix;
}

std::u16string SetFolderName(std::u16string_view owner_prefix, FileTime local_time) {
  const SystemTime t = FileTimeToSystemTime(local_time);
  // Seconds are dropped, so backups at 09:05:10 and 09:05:50 get the same name, and creating the
  // second reports kSetNameInUse.
  return Format(u"%s %02d-%02d-%02d %02d-%02d", owner_prefix, t.year % 100, t.month, t.day, t.hour,
                t.minute);
}

FileTime SetTimeFromName(std::u16string_view name) {
  while (!name.empty() && name.back() == u'\\') name.remove_suffix(1);
  // Also keeps the reads below in range: the last one touches characters 12 and 13 of the 14.
  if (name.size() < kTimeTextLength) return 0;
  const std::u16string_view text = name.substr(name.size() - kTimeTextLength);
  // In "26-03-07 09-05" the offsets 0, 3, 6, 9 and 12 give 26, 3, 7, 9 and 5.
  const int year = TwoDigits(text, 0);
  const int month = TwoDigits(text, 3);
  const int day = TwoDigits(text, 6);
  const int hour = TwoDigits(text, 9);
  const int minute = TwoDigits(text, 12);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0) return 0;
  SystemTime st;
  st.year = static_cast<uint16_t>(year >= 80 ? 1900 + year : 2000 + year);
  st.month = static_cast<uint16_t>(month);
  st.day = static_cast<uint16_t>(day);
  st.hour = static_cast<uint16_t>(hour);
  st.minute = static_cast<uint16_t>(minute);
  FileTime time = 0;
  // Two digits may still be no date, such as month 13; the failed conversion then gives 0, which
  // callers take as "no set".
  return SystemTimeToFileTime(st, &time) ? time : 0;
}

bool IsSetFolderName(std::u16string_view name, std::u16string_view owner_prefix) {
  return StartsWithNoCase(name, owner_prefix) && SetTimeFromName(name) != 0;
}

std::u16string SetNameOfPath(std::u16string_view set_path) {
  const std::u16string path = WithoutTrailingBackslash(set_path);
  const size_t at = path.rfind(u'\\');
  // Without a backslash the whole text is the name, so names and paths are both accepted.
  return at == std::u16string::npos ? path : path.substr(at + 1);
}

bool IsPinnedSetName(std::u16string_view name_or_path) {
  const std::u16string name = SetNameOfPath(name_or_path);
  return !name.empty() && name[0] == kPinMark;
}

ErrorCode FindBackupSet(const Project& project, bool newest, std::u16string* set_path, uint32_t* count) {
  const std::u16string prefix = SetOwnerPrefix();
  uint32_t found = 0;
  FileTime best_time = 0;
  std::u16string best;
  const ErrorCode e = ForEachFolder(project, [&](const std::u16string& name) {
    const FileTime time = SetTimeFromName(name);
    // A pinned name fails the prefix test because of its mark, so it is neither counted nor
    // chosen.
    if (time == 0 || !StartsWithNoCase(name, prefix)) return;
    ++found;
    // Equal times: the newest search keeps the first set found, the oldest the last.
    if (found == 1 || (newest ? time > best_time : time <= best_time)) {
      // With times 5, 9, 9 the newest search stays on the first 9; with 5, 5, 9 the oldest search
      // moves on to the second 5.
      best_time = time;
      best = name;
    }
  });
  // The count is written even when the listing failed or found nothing; *set_path is written on
  // success only.
  if (count) *count = found;
  if (e != 0) return e;
  if (found == 0) return err::kNoSuchFileOrDirectory;
  *set_path = JoinPath(project.folder, best) + u"\\";
  return 0;
}

ErrorCode GetNewestSet(Project* project, std::u16string* set_path) {
  if (project->newest_set_state == Project::NewestSet::kKnown) {
    *set_path = project->newest_set_path;
    return 0;
  }
  if (project->newest_set_state == Project::NewestSet::kNone) return err::kNoSuchFileOrDirectory;
  std::u16string path;
  const ErrorCode e = FindBackupSet(*project, true, &path, nullptr);
  if (e == 0) {
    project->newest_set_state = Project::NewestSet::kKnown;
    project->newest_set_path = path;
    *set_path = path;
  } else if (e == err::kNoSuchFileOrDirectory) {
    // Just the two certain answers are remembered. After any other listing error the state stays
    // unknown, so the next call searches again.
    project->newest_set_state = Project::NewestSet::kNone;
  }
  return e;
}

void ClearNewestSetCache(Project* project) {
  project->newest_set_state = Project::NewestSet::kUnknown;
  project->newest_set_path.clear();
}

ErrorCode ListBackupSets(const Project& project, std::vector<BackupSet>* sets) {
  sets->clear();
  const std::u16string prefix = SetOwnerPrefix();
  return ForEachFolder(project, [&](const std::u16string& name) {
    const bool pinned = !name.empty() && name[0] == kPinMark;
    // The mark is taken off for the test, since IsSetFolderName wants the owner prefix at the very
    // start.
    if (!IsSetFolderName(pinned ? std::u16string_view(name).substr(1) : std::u16string_view(name), prefix)) {
      return;
    }
    // The time can be read from the marked name as it is, because it is counted from the end.
    sets->push_back(BackupSet{JoinPath(project.folder, name) + u"\\", name, SetTimeFromName(name), pinned});
  });
}

ErrorCode CreateBackupSet(Project* project, FileTime local_time, std::u16string_view reuse_set, uint32_t kind,
                          std::u16string* set_path) {
  platform::FileSystem* files = Files();
  if (files == nullptr) return err::kNotReady;
  const std::u16string name = SetFolderName(SetOwnerPrefix(), local_time);
  std::u16string path = JoinPath(project->folder, name);
  // Whatever happens, the newest set may have changed.
  ClearNewestSetCache(project);
  if (!reuse_set.empty()) {
    const std::u16string existing = WithoutTrailingBackslash(reuse_set);
    // An update of a pinned set keeps its pin: the new name is pinned too, and the time
    // is taken when either form of the name is.
    const std::u16string pinned_path = JoinPath(project->folder, kPinMark + name);
    // So "=Device Owner 26-03-01 08-00" becomes "=Device Owner 26-03-07 09-05", mark included.
    const std::u16string target = IsPinnedSetName(existing) ? pinned_path : path;
    if (StartsWithNoCase(existing, target)) {
      // The set has its new name already, as in an update within the same minute. The test below
      // would find this very folder and report the name as in use.
      path = existing;
    } else {
      uint32_t attributes = 0;
      // A result of 0 means that the folder exists. Both forms are tried, or two sets could end up
      // differing by the pin alone.
      if (files->GetAttributes(path, &attributes) == 0 || files->GetAttributes(pinned_path, &attributes) == 0) {
        return err::kSetNameInUse;
      }
      const ErrorCode e = files->MoveFile(existing, target);
      if (e != 0) return e;
      // Done only once the move has succeeded; until then the set still lives under its old path.
      ForgetSetStatus(existing);
      path = target;
    }
    *set_path = path + u"\\";
    return 0;
  }
  // The creation itself tells whether the name is taken, so no test comes before it.
  ErrorCode e = files->CreateDirectory(path);
  if (e == err::kFileExists || e == err::kAlreadyExists) return err::kSetNameInUse;
  if (e != 0) return e;
  *set_path = path + u"\\";
  // *set_path is filled in already, so when this write fails the caller gets the error together
  // with the path of the folder, which stays.
  e = WriteSetStatus(*set_path, kSetStatusRunning, kind);
  return e;
}

ErrorCode PinSet(std::u16string_view set_path, bool pinned, std::u16string* new_path) {
  platform::FileSystem* files = Files();
  if (files == nullptr) return err::kNotReady;
  const std::u16string path = WithoutTrailingBackslash(set_path);
  const size_t at = path.rfind(u'\\');
  // Both a parent folder and a name are needed; this also makes name[0] below valid.
  if (at == std::u16string::npos || at + 1 >= path.size()) return err::kBadPathname;
  const std::u16string folder = path.substr(0, at + 1);
  std::u16string name = path.substr(at + 1);
  // Set early, so that the path is right when nothing has to change and when the move fails.
  if (new_path) *new_path = WithTrailingBackslash(path);
  const bool is_pinned = name[0] == kPinMark;
  if (is_pinned == pinned) return 0;
  if (pinned) {
    name.insert(name.begin(), kPinMark);
  } else {
    name.erase(0, 1);
    // A folder named just "=" would be left without a name.
    if (name.empty()) return err::kBadPathname;
  }
  const std::u16string target = folder + name;
  const ErrorCode e = files->MoveFile(path, target);
  TraceLog::log(1, u"PinSet %s -> %x\n", target, e);
  if (e != 0) return e;
  ForgetSetStatus(path);
  if (new_path) *new_path = target + u"\\";
  return 0;
}

}  // namespace talvo
