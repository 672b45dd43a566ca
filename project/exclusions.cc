#include "project/exclusions.h"

#include <algorithm>
#include <new>

#include "base/text.h"
#include "core/card_list.h"
#include "core/device_folders.h"
#include "core/device_paths.h"
#include "platform/fs/shell_folders.h"
#include "project/wildcard.h"

namespace talvo {
namespace {

using platform::RegRoot;

// Where a row's entry comes from.
enum class Source {
  kFixed,            // `text`
  kRegistry,         // the string value, made to begin with a backslash; `text` is the default
  kAttachments,      // the messaging attachments folder (only with message folders)
  kProperties,       // the messaging property folder (only with message folders)
  kDefaultVolume,    // the object-store database volume
  kInternetCache,
  kInternetHistory,
  kInternetCookies,
  kCardSwitch,       // the card switch, when asked for
  kProgramFiles,     // the program files folder followed by `text`
  kAppData,          // the application data folder followed by `text`
  kWindows,          // the Windows folder followed by `text`
  kMyDocuments,      // the documents folder followed by `text`
  kEachCard,         // every card's root followed by `text`
};

struct Row {
  ExclusionKind list;
  Source source;
  const char16_t* text;
  RegRoot root = RegRoot::kLocalMachine;
  const char16_t* key = nullptr;
  const char16_t* value = nullptr;
  bool trailing = false;  // a missing trailing backslash is added
};

constexpr ExclusionKind kExact = ExclusionKind::kExact;
constexpr ExclusionKind kPrefix = ExclusionKind::kPrefix;
constexpr ExclusionKind kName = ExclusionKind::kNamePattern;
constexpr ExclusionKind kPathPattern = ExclusionKind::kPathPattern;

constexpr const char16_t* kWindowsKey = u"Software\\Microsoft\\Windows";
constexpr const char16_t* kDumpKey = u"\\System\\ErrorReporting\\DumpSettings";

// The built-in rows in their order; rows 42-55 (the SMS queues) are generated.
const Row kRowsBeforeQueues[] = {
    /* 1 */ {kExact, Source::kFixed, u"\\TalvoBackup.log"},
    /* 2 */ {kExact, Source::kRegistry, u"\\Documents and Settings\\system.hv", RegRoot::kLocalMachine,
             u"\\init\\BootVars", u"SystemHive"},
    /* 3 */ {kName, Source::kFixed, u"user.hv"},
    /* 4 */ {kExact, Source::kFixed, u"\\pim.vol"},
    /* 5 */ {kExact, Source::kFixed, u"\\cemail.vol"},
    /* 6 */ {kExact, Source::kAttachments, nullptr},
    /* 7 */ {kExact, Source::kProperties, nullptr},
    /* 8 */ {kExact, Source::kDefaultVolume, nullptr},
    /* 9 */ {kExact, Source::kRegistry, u"\\mxip_initdb.vol", RegRoot::kCurrentUser, kWindowsKey, u"DbPath"},
    /* 10 */ {kExact, Source::kRegistry, u"\\mxip_lang.vol", RegRoot::kCurrentUser, kWindowsKey, u"LangDbPath"},
    /* 11 */ {kExact, Source::kRegistry, u"\\mxip_notify.vol", RegRoot::kLocalMachine, u"System\\GWE\\Notify",
              u"volume"},
    /* 12 */ {kExact, Source::kFixed, u"\\mxip_system.vol"},
    /* 13 */ {kExact, Source::kFixed, u"\\mxip_swmgmt.vol"},
    /* 14 */ {kPrefix, Source::kInternetCache, nullptr},
    /* 15 */ {kPrefix, Source::kInternetHistory, nullptr},
    /* 16 */ {kPrefix, Source::kInternetCookies, nullptr},
    /* 17 */ {kPrefix, Source::kCardSwitch, nullptr},
    /* 18 */ {kExact, Source::kFixed, u"\\ati_dbg.txt"},
    /* 19 */ {kPrefix, Source::kRegistry, u"\\Application Data\\Volatile\\", RegRoot::kLocalMachine,
              u"\\System\\FileSys", u"TempPath", true},
    /* 20 */ {kName, Source::kFixed, u"BatteryLog0.txt"},
    /* 21 */ {kName, Source::kFixed, u"BatteryLog1.txt"},
    /* 22 */ {kName, Source::kFixed, u"ATDbg0.txt"},
    /* 23 */ {kName, Source::kFixed, u"ATDbg1.txt"},
    /* 24 */ {kName, Source::kFixed, u"PocketFS.sys"},
    /* 25 */ {kPrefix, Source::kFixed, u"\\Temp\\"},
    /* 26 */ {kPrefix, Source::kRegistry, u"\\Windows\\System\\DumpFiles\\", RegRoot::kLocalMachine, kDumpKey,
              u"DumpDirectory", true},
    /* 27 */ {kPrefix, Source::kRegistry, u"\\Windows\\ExtraDumpFiles\\", RegRoot::kLocalMachine, kDumpKey,
              u"ExtraFilesDirectory", true},
    /* 28 */ {kPrefix, Source::kFixed, u"\\~Recycled\\"},
    /* 29 */ {kPrefix, Source::kProgramFiles, u"Opera Mobile 10\\profile\\Cache\\"},
    /* 30 */ {kPrefix, Source::kProgramFiles, u"Opera Mobile 10\\tmp\\"},
    /* 31 */ {kPrefix, Source::kProgramFiles, u"Talvo Gallery\\ImgCache\\"},
    /* 32 */ {kPrefix, Source::kAppData, u"GoogleMaps\\Cache\\"},
    /* 33 */ {kPrefix, Source::kAppData, u"HTC\\HTC Album\\Cache\\"},
    /* 34 */ {kPrefix, Source::kAppData, u"HTC\\ProgLauncher\\"},
    /* 35 */ {kPrefix, Source::kWindows, u"Opera9\\profile\\Cache\\"},
    /* 36 */ {kPrefix, Source::kWindows, u"Temp\\"},
    /* 37 */ {kPrefix, Source::kWindows, u"cache\\"},
    /* 38 */ {kPrefix, Source::kWindows, u"Temporary Internet Files\\"},
    /* 39 */ {kPrefix, Source::kWindows, u"lic\\"},
    /* 40 */ {kPrefix, Source::kWindows, u"FilesToBeDeleted\\"},
    /* 41 */ {kPrefix, Source::kWindows, u"System\\FilesToBeDeleted\\"},
};

// Rows 42-55: a data file and a map file in the Windows folder for each SMS transport.
const char16_t* const kSmsTransports[] = {
    u"Microsoft WDP SMS Protocol",
    u"Microsoft WCMP SMS Protocol",
    u"Microsoft Broadcast Message SMS Protocol (Receive Only)",
    u"Microsoft Text SMS Protocol",
    u"Microsoft Notification SMS Protocol (Receive Only)",
    u"Microsoft Status Message SMS Protocol (Receive Only)",
    u"Microsoft Raw SMS Protocol (Receive Only)",
};

// "{????????-????-????-????-????????????}", in pieces so that no "??-" trigraph forms.
#define GUID_PATTERN u"{????????" u"-????" u"-????" u"-????" u"-????????????}"

const Row kRowsAfterQueues[] = {
    /* 56 */ {kPathPattern, Source::kWindows, u"ActiveSync\\CtrlLog*.txt"},
    /* 57 */ {kExact, Source::kWindows, u"ActiveSync\\GCounterFile.mmf"},
    /* 58 */ {kPathPattern, Source::kWindows, u"CoreCon1.1\\" GUID_PATTERN u"\\*"},
    /* 59 */ {kPathPattern, Source::kWindows, u"Activesync\\" GUID_PATTERN u".txt"},
    /* 60 */ {kPathPattern, Source::kWindows, u"compimeh.*"},
    /* 61 */ {kPathPattern, Source::kWindows, u"lic\\lsoma*.db"},
    /* 62 */ {kExact, Source::kWindows, u"AddFullPath"},
    /* 63 */ {kPrefix, Source::kWindows, u"System\\SQM\\Sessions\\"},
    /* 64 */ {kExact, Source::kFixed, u"\\SUPL_log.txt"},
    /* 65 */ {kPrefix, Source::kEachCard, u"TalvoBackup\\"},
    /* 66 */ {kExact, Source::kEachCard, u"PocketFS.sys"},
    /* 67 */ {kPrefix, Source::kMyDocuments, u"TalvoBackup\\"},
};

#undef GUID_PATTERN

// The folders that composed rows build on, read once per build.
struct Folders {
  std::u16string program_files;
  std::u16string app_data;
  std::u16string windows;
  std::u16string documents;
};

class Builder {
 public:
  Builder(ExclusionList* list, bool with_message_folders, bool with_cards_excluded)
      : list_(list), with_message_folders_(with_message_folders), with_cards_excluded_(with_cards_excluded) {
    folders_.program_files = SpecialFolderPath(platform::kFolderProgramFiles, u"\\Program Files\\");
    folders_.app_data = ApplicationDataFolder();
    folders_.windows = WindowsFolder();
    folders_.documents = MyDocumentsFolder();
  }

  ErrorCode Apply(const Row& row) {
    switch (row.source) {
      case Source::kFixed: return Add(row.list, row.text);
      case Source::kRegistry: {
        std::u16string path = RegistryFolderPath(row.text, row.root, row.key, row.value);
        return Add(row.list, row.trailing ? WithTrailingBackslash(std::move(path)) : path);
      }
      case Source::kAttachments:
        return with_message_folders_ ? Add(row.list, MessagingAttachmentsFolder()) : 0;
      case Source::kProperties:
        return with_message_folders_ ? Add(row.list, MessagingPropertiesFolder()) : 0;
      case Source::kDefaultVolume: return Add(row.list, DefaultDatabaseVolume());
      case Source::kInternetCache: return Add(row.list, InternetCacheFolder());
      case Source::kInternetHistory: return Add(row.list, InternetHistoryFolder());
      case Source::kInternetCookies: return Add(row.list, InternetCookiesFolder());
      case Source::kCardSwitch: return with_cards_excluded_ ? list_->SetCardsExcluded(true) : 0;
      case Source::kProgramFiles: return Add(row.list, folders_.program_files + row.text);
      case Source::kAppData: return Add(row.list, folders_.app_data + row.text);
      case Source::kWindows: return Add(row.list, folders_.windows + row.text);
      case Source::kMyDocuments: return Add(row.list, folders_.documents + row.text);
      case Source::kEachCard:
        for (int i = 0; i < CardCount(); ++i) {
          if (ErrorCode e = Add(row.list, CardRoot(i) + row.text)) return e;
        }
        return 0;
    }
    return 0;
  }

  ErrorCode AddSmsQueues() {
    for (const char16_t* transport : kSmsTransports) {
      if (ErrorCode e = Add(kExact, folders_.windows + u"MsgQueueDataFile" + transport)) return e;
      if (ErrorCode e = Add(kExact, folders_.windows + u"MsgQueueMapFile" + transport)) return e;
    }
    return 0;
  }

 private:
  ErrorCode Add(ExclusionKind which, std::u16string_view entry) { return list_->AddExclusion(which, entry); }

  ExclusionList* list_;
  bool with_message_folders_;
  bool with_cards_excluded_;
  Folders folders_;
};

}  // namespace

std::vector<std::u16string>& ExclusionList::list(ExclusionKind which) {
  switch (which) {
    case ExclusionKind::kPrefix: return prefixes_;
    case ExclusionKind::kExact: return exact_;
    case ExclusionKind::kNamePattern: return name_patterns_;
    case ExclusionKind::kPathPattern: return path_patterns_;
  }
  return exact_;
}

const std::vector<std::u16string>& ExclusionList::entries(ExclusionKind which) const {
  return const_cast<ExclusionList*>(this)->list(which);
}

ErrorCode ExclusionList::AddExclusion(ExclusionKind which, std::u16string_view entry) {
  std::vector<std::u16string>& target = list(which);
  for (const std::u16string& have : target) {
    if (EqualsNoCase(have, entry)) return 0;
  }
  try {
    target.emplace_back(entry);
  } catch (const std::bad_alloc&) {
    return err::kNotEnoughMemory;
  }
  return 0;
}

bool ExclusionList::IsExcluded(std::u16string_view s) const {
  if (!s.empty() && s[0] == u'\\') {
    for (const std::u16string& e : exact_) {
      if (EqualsNoCase(e, s)) return true;
    }
    for (const std::u16string& e : prefixes_) {
      if (StartsWithNoCase(s, e)) return true;
    }
    for (const std::u16string& e : path_patterns_) {
      if (MatchWildcard(s, e)) return true;
    }
  }
  for (const std::u16string& e : name_patterns_) {
    if (MatchWildcard(s, e)) return true;
  }
  return false;
}

ErrorCode ExclusionList::SetCardsExcluded(bool on) {
  if (!on) {
    for (const std::u16string& root : switch_roots_) {
      std::erase_if(prefixes_, [&](const std::u16string& e) { return EqualsNoCase(e, root); });
    }
    switch_roots_.clear();
    cards_excluded_ = false;
    return 0;
  }
  cards_excluded_ = true;
  for (int i = 0; i < CardCount(); ++i) {
    const std::u16string root = CardRoot(i);
    const bool present = std::any_of(prefixes_.begin(), prefixes_.end(),
                                     [&](const std::u16string& e) { return EqualsNoCase(e, root); });
    if (present) continue;
    try {
      prefixes_.push_back(root);
      switch_roots_.push_back(root);
    } catch (const std::bad_alloc&) {
      return err::kNotEnoughMemory;
    }
  }
  return 0;
}

void ExclusionList::Clear() {
  prefixes_.clear();
  exact_.clear();
  name_patterns_.clear();
  path_patterns_.clear();
  switch_roots_.clear();
  cards_excluded_ = false;
}

ErrorCode BuildExclusions(ExclusionList* list, bool with_message_folders, bool with_cards_excluded) {
  try {
    Builder builder(list, with_message_folders, with_cards_excluded);
    for (const Row& row : kRowsBeforeQueues) {
      if (ErrorCode e = builder.Apply(row)) return e;
    }
    if (ErrorCode e = builder.AddSmsQueues()) return e;
    for (const Row& row : kRowsAfterQueues) {
      if (ErrorCode e = builder.Apply(row)) return e;
    }
  } catch (const std::bad_alloc&) {
    return err::kNotEnoughMemory;
  }
  return 0;
}

}  // namespace talvo
