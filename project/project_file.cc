/*
 * Loads and saves a project's settings, from a file in the project's folder or, for the default
 * project, from registry values. LoadProject picks the reader, falls back to defaults when reading
 * fails and an owner is there, and turns the stored password into plain text. SaveProject goes the
 * other way and scrambles a copy, so both must agree on the record's layout and on the password
 * flag. The default project also stores the identity of its card, which ReadDefaultProject
 * compares with the card now inserted.
 */
#include "project/project_file.h"

#include <cstring>
#include <memory>
#include <string>

#include "archive/password_scrambler.h"
#include "base/byte_order.h"
#include "base/text.h"
#include "core/card_list.h"
#include "core/device_paths.h"
#include "core/prompter.h"
#include "core/registry_key.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "project/default_location.h"
#include "project/folder_tree.h"

namespace talvo {
namespace {

constexpr size_t kPathLimit = 260;     // "Path" is read with room for 259 characters
constexpr uint32_t kCardIdLimit = 256;  // bytes of "Card", terminator included
// What a missing "Card" value reads as.
constexpr std::string_view kMissingCardId = "1";

constexpr std::u16string_view kDifferentCardText =
    u"The project uses another card than the one that is currently inserted.";

// The password is the last field of the record. LoadProject moves 32 units of 2 bytes, 64 in all,
// through a buffer of this size.
static_assert(kProjectRecordSize - kProjectPasswordOffset == kPasswordFieldSize);

bool FolderExists(std::u16string_view path) {
  platform::Device* device = platform::CurrentDevice();
  uint32_t attributes = 0;
  return device != nullptr && device->files().GetAttributes(path, &attributes) == 0 &&
         (attributes & platform::kAttrDirectory) != 0;
}

// Folds A to Z alone and compares other bytes exactly, so the result does not depend on a locale.
bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The identity as stored: the 8-bit text with its terminator.
std::string CardIdValue(std::string_view id) {
  // At most 255 bytes are kept, which with the terminator fills the 256 that ReadDefaultProject
  // has room for. An empty identity is stored as a single zero byte and so differs from a missing
  // value.
  std::string value(id.substr(0, kCardIdLimit - 1));
  value.push_back('\0');
  return value;
}

// The file holds a 4-byte version followed by the record. `record` and `record_read` change only
// after both were read in full, so on any error the caller still has what it passed in.
ErrorCode ReadProjectFile(std::u16string_view folder, ProjectRecord* record, bool* record_read) {
  platform::Device* device = platform::CurrentDevice();
  if (device == nullptr) return err::kNotReady;
  std::unique_ptr<platform::File> file;
  ErrorCode e = device->files().CreateFile(JoinPath(folder, kProjectFileName), platform::kGenericRead,
                                           platform::kShareRead, platform::CreateDisposition::kOpenExisting, 0,
                                           &file);
  if (e != 0) return e;
  uint8_t version[4];
  uint32_t got = 0;
  e = file->Read(version, sizeof version, &got);
  if (e != 0) return e;
  // A read at the end of a short file can succeed with fewer bytes, so the count is tested as well
  // as the code.
  if (got < sizeof version) return err::kReadFault;  // the version is not checked, only its presence
  uint8_t bytes[kProjectRecordSize];
  e = file->Read(bytes, sizeof bytes, &got);
  if (e != 0) return e;
  // Half a record is no record: its settings would be taken for the user's.
  if (got < sizeof bytes) return err::kReadFault;
  DecodeProjectRecord(bytes, record);
  *record_read = true;
  return 0;
}


// Can fail after the record was read: `record_read` then tells LoadProject to keep the user's
// settings and replace just the location.
ErrorCode ReadDefaultProject(Prompter* owner, ProjectRecord* record, bool* record_read, std::u16string* path) {
  RegistryKey key(kDefaultProjectKeyPath);
  if (!key.open(u"", false)) return key.last_error();
  uint8_t bytes[kProjectRecordSize];
  uint32_t size = sizeof bytes;
  // Any other length is refused, since the decoder works on a full record.
  if (!key.getBinary(u"Preferences", bytes, &size) || size != sizeof bytes) return err::kReadFault;
  // The record stands on its own: a missing path loses the place, not the settings.
  DecodeProjectRecord(bytes, record);
  *record_read = true;
  std::u16string stored_path;
  if (!key.getString(u"Path", &stored_path, kPathLimit) || stored_path.empty()) return err::kReadFault;
  if (stored_path.back() != u'\\') stored_path.push_back(u'\\');
  *path = stored_path;

  uint8_t card_bytes[kCardIdLimit];
  uint32_t card_size = sizeof card_bytes;
  std::string stored_card(kMissingCardId);
  if (key.getBinary(u"Card", card_bytes, &card_size)) {
    stored_card.assign(reinterpret_cast<const char*>(card_bytes), card_size);
    // Drops the terminator and what follows it. A stored lone zero byte becomes "", while a
    // missing value keeps the "1" set above.
    stored_card = stored_card.substr(0, stored_card.find('\0'));
  }
  key.close();

  std::string current_card;
  const ErrorCode card_error = GetCardIdForPath(stored_path, &current_card);
  // A stored "AB12" differs when no identity can be read now or when another one is read; "ab12"
  // counts as the same card. An empty stored identity with no readable card is no difference.
  const bool different = (!stored_card.empty() && card_error != 0) ||
                         (card_error == 0 && !EqualsNoCaseAscii(stored_card, current_card));
  // A missing folder is created only if the card matches. On a different card the project would
  // otherwise start an empty folder in the wrong place.
  if (!FolderExists(stored_path)) {
    if (different) {
      TraceLog::log(0, u"Default: CardNotFound\n");
      return err::kPathNotFound;
    }
    return CreateFolderPath(stored_path);
  }
  if (!different) return 0;
  TraceLog::log(0, u"Default: CardNotFound\n");
  // With nobody to tell, another readable card is accepted and the stored identity stays as it is;
  // an unreadable one is an error.
  if (owner == nullptr) return card_error != 0 ? err::kPathNotFound : 0;
  owner->ShowMessage(kDifferentCardText, u"Different card", kMbOk | kMbIconExclamation);
  // The current identity replaces the stored one, so the same card brings no message at the next
  // load. A failed write does not fail the load.
  RegistryKey writer(kDefaultProjectKeyPath);
  if (writer.open(u"", true)) {
    const std::string value = CardIdValue(current_card);
    writer.setBinary(u"Card", value.data(), static_cast<uint32_t>(value.size()));
    writer.flush();
  }
  return 0;
}

}  // namespace

// An empty `folder` selects the default project. Without an owner a read error is returned and
// `project` stays untouched; with one, loading ends in 0, if need be with defaults.
ErrorCode LoadProject(std::u16string_view folder, Prompter* owner, Project* project) {
  const bool is_default = folder.empty();
  TraceLog::log(1, u"CreateProject %s\n", is_default ? std::u16string_view(u"Default") : folder);
  ProjectRecord record{};
  bool record_read = false;
  std::u16string path(folder);
  if (!is_default && (path.empty() || path.back() != u'\\')) path.push_back(u'\\');
  const ErrorCode e = is_default ? ReadDefaultProject(owner, &record, &record_read, &path)
                                 : ReadProjectFile(path, &record, &record_read);
  bool defaults = false;
  if (e != 0) {
    TraceLog::log(0, u"LoadProject %s -> Err 0x%x\n", u"", e);
    if (owner == nullptr) return e;
    TraceLog::log(0, u"SetProjectDefaults\n");
    // Settings that were read survive a lost location: if just "Path" is missing, the default
    // project keeps its record and gets a new folder below.
    if (!record_read) record = DefaultProjectRecord();
    if (is_default) path = FindDefaultLocation(owner);
    defaults = true;
  }

  uint8_t field[kPasswordFieldSize];
  // The record still holds the password as stored. It goes back to little-endian bytes, the form
  // in which SaveProject scrambled it, before it can be unscrambled.
  if (record.flags & kProjectFlagStorePassword) {
    for (size_t i = 0; i < 32; ++i) PutLe16(field + 2 * i, record.password[i]);
    ScramblePassword(field, ScrambleDirection::kUnscramble);
    for (size_t i = 0; i < 32; ++i) record.password[i] = GetLe16(field + 2 * i);
    // password() and other readers rely on a terminator, which a damaged field may lack.
    record.password[31] = 0;
  } else {
    std::memset(record.password, 0, sizeof record.password);
  }

  Project loaded;
  loaded.record = record;
  loaded.folder = path;
  loaded.is_default = is_default;
  loaded.defaults_applied = defaults;
  // A folder project gets its file at once, while defaults for the default project stay in memory
  // until the user confirms them. A failed save is logged and the project is still loaded.
  if (defaults && !is_default) {
    TraceLog::log(0, u"ProjectCreated\n");
    const ErrorCode saved = SaveProject(loaded);
    if (saved != 0) TraceLog::logError(0, u"SaveProject", saved);
  }
  project->record = loaded.record;
  project->folder = loaded.folder;
  project->is_default = loaded.is_default;
  project->defaults_applied = loaded.defaults_applied;
  // `project` may have held another project before, whose newest set must not be taken for this
  // one's.
  project->newest_set_state = Project::NewestSet::kUnknown;
  project->newest_set_path.clear();
  return 0;
}

// Reads the place alone, without comparing the card or checking that the folder exists. A stored
// but empty path is reported as not found.
ErrorCode ReadDefaultProjectPath(std::u16string* path) {
  path->clear();
  RegistryKey key(kDefaultProjectKeyPath);
  if (!key.open(u"", false)) return key.last_error();
  if (!key.getString(u"Path", path, kPathLimit)) return key.last_error();
  if (path->empty()) return err::kFileNotFound;
  if (path->back() != u'\\') path->push_back(u'\\');
  return 0;
}

ErrorCode SaveProject(const Project& project) {
  // Works on a copy, so the caller's password stays in plain text and its reserved field is
  // unchanged.
  ProjectRecord record = project.record;
  if (record.flags & kProjectFlagStorePassword) {
    record.password[31] = 0;
  } else {
    std::memset(record.password, 0, sizeof record.password);
  }
  record.reserved102 = 0;
  uint8_t bytes[kProjectRecordSize];
  EncodeProjectRecord(record, bytes);
  // Done with or without a stored password. Without one the field holds scrambled zeros, which
  // LoadProject clears instead of decoding.
  ScramblePassword(bytes + kProjectPasswordOffset, ScrambleDirection::kScramble);

  if (project.is_default) {
    RegistryKey key(kDefaultProjectKeyPath);
    if (!key.open(u"", true)) return key.last_error();
    ErrorCode first = 0;
    // Keeps the first error but lets the remaining values be written, so one failing value does
    // not hold back the others.
    auto note = [&](bool ok) {
      if (!ok && first == 0) first = key.last_error();
    };
    note(key.setDword(u"Version", kProjectFileVersion));
    note(key.setBinary(u"Preferences", bytes, sizeof bytes));
    note(key.setString(u"Path", project.folder));
    std::string card;
    GetCardIdForPath(project.folder, &card);  // internal storage: an empty identity
    const std::string value = CardIdValue(card);
    note(key.setBinary(u"Card", value.data(), static_cast<uint32_t>(value.size())));
    note(key.flush());
    return first;
  }

  platform::Device* device = platform::CurrentDevice();
  if (device == nullptr) return err::kNotReady;
  std::unique_ptr<platform::File> file;
  ErrorCode e = device->files().CreateFile(JoinPath(project.folder, kProjectFileName),
                                           platform::kGenericRead | platform::kGenericWrite, platform::kShareNone,
                                           platform::CreateDisposition::kCreateAlways, 0, &file);
  if (e != 0) return e;
  uint8_t version[4];
  // The version goes first because ReadProjectFile skips 4 bytes before the record.
  PutLe32(version, kProjectFileVersion);
  uint32_t written = 0;
  e = file->Write(version, sizeof version, &written);
  if (e == 0 && written == sizeof version) {
    e = file->Write(bytes, sizeof bytes, &written);
    // A short write can come with code 0, so it is turned into an error here. The file is then too
    // short, and ReadProjectFile refuses it.
    if (e == 0 && written != sizeof bytes) e = err::kWriteFault;
  } else if (e == 0) {
    e = err::kWriteFault;
  }
  // Closing can fail too and is reported, but an earlier write error takes precedence.
  const ErrorCode closed = file->Close();
  return e != 0 ? e : closed;
}

}  // namespace talvo
