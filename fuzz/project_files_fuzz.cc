// Feeds outside bytes to the readers of project and set files: "project.comment", the
// project record, and the folder and file names a set folder may hold. Each reader must
// take any input without harm, and what it reads must survive being written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "project/backup_set.h"
#include "project/project_file.h"
#include "project/set_archives.h"
#include "project/set_comment.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool SameComment(const talvo::SetComment& a, const talvo::SetComment& b) {
  return a.icon == b.icon && a.note == b.note && a.whole_default_selection == b.whole_default_selection &&
         a.os_major == b.os_major && a.os_minor == b.os_minor && a.os_build == b.os_build &&
         std::memcmp(a.extra, b.extra, sizeof a.extra) == 0 && a.oem_info == b.oem_info;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace talvo;
  const SetComment comment = DecodeSetComment(data, size);
  Check(comment.icon < kSetIconCount);
  const std::vector<uint8_t> encoded = EncodeSetComment(comment);
  Check(SameComment(DecodeSetComment(encoded.data(), encoded.size()), comment));
  SystemVersionText(comment.os_major, comment.os_minor, comment.os_build);

  if (size >= kProjectRecordSize) {
    ProjectRecord record;
    DecodeProjectRecord(data, &record);
    uint8_t again[kProjectRecordSize];
    EncodeProjectRecord(record, again);
    Check(std::memcmp(again, data, kProjectRecordSize) == 0);
  }

  std::u16string name;
  for (size_t i = 0; i + 1 < size && name.size() < 300; i += 2) {
    name.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  const FileTime time = SetTimeFromName(name);
  if (time != 0) Check(SetTimeFromName(SetFolderName(u"X", time)) == time);
  IsSetFolderName(name, u"Device Owner");
  IsPinnedSetName(name);
  const uint32_t number = ArchiveNumber(name);
  if (number != 0) Check(ArchiveNumber(ArchiveName(number)) == number);
  if (IsArchiveFileName(name)) Check(name.size() > 4);
  return 0;
}
