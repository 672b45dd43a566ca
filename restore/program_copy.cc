/*
 * Offers to put the program on the storage card that holds a backup set, unless a copy that is
 * recent enough is there. OfferProgramCopy works out the target folder from the set's path and
 * asks ProgramProductVersion for the version of a copy in it, which FindProductVersion finds by
 * searching the file's bytes for the version record.
 */
#include "restore/program_copy.h"

#include <memory>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/format.h"
#include "base/text.h"
#include "core/device_paths.h"
#include "core/prompter.h"
#include "core/trace_log.h"
#include "platform/device.h"

namespace talvo {
namespace {

constexpr uint32_t kVersionSignature = 0xFEEF04BD;
// From the signature to the product version's high half, and the bytes read up to its end.
constexpr size_t kProductVersionOffset = 16;
constexpr size_t kRecordHead = kProductVersionOffset + 4;

}  // namespace

uint32_t FindProductVersion(const uint8_t* data, size_t size, bool* found) {
  *found = false;
  // The record may start at any byte. The sum is on the left because size - kRecordHead would wrap
  // around for data shorter than 20 bytes.
  for (size_t at = 0; at + kRecordHead <= size; ++at) {
    if (GetLe32(data + at) == kVersionSignature) {
      *found = true;
      // The major number is in the upper 16 bits, so 0x00020005 is version 2.5 and plain integer
      // comparison orders versions correctly.
      return GetLe32(data + at + kProductVersionOffset);
    }
  }
  return 0;
}

uint32_t ProgramProductVersion(platform::Device& device, std::u16string_view path) {
  std::unique_ptr<platform::File> file;
  if (device.files().CreateFile(path, platform::kGenericRead, platform::kShareRead,
                                platform::CreateDisposition::kOpenExisting, 0, &file) != err::kOk) {
    // A missing file, a read error and a file without a record all give 0, which ranks below any
    // real version.
    return 0;
  }
  // Pieces that overlap by less than a record's head, so that a record across two pieces
  // is found as well.
  constexpr size_t kPiece = 65536;
  std::vector<uint8_t> window;
  std::vector<uint8_t> piece(kPiece);
  for (;;) {
    uint32_t got = 0;
    if (file->Read(piece.data(), kPiece, &got) != err::kOk || got == 0) return 0;
    window.insert(window.end(), piece.begin(), piece.begin() + got);
    bool found = false;
    const uint32_t version = FindProductVersion(window.data(), window.size(), &found);
    if (found) return version;
    if (window.size() >= kRecordHead) {
      // Nineteen bytes are enough to keep, since a whole head of 20 would have been found already.
      // The window thus stays below 65536 + 20 bytes however large the file is.
      window.erase(window.begin(), window.end() - static_cast<ptrdiff_t>(kRecordHead - 1));
    }
  }
}

ErrorCode OfferProgramCopy(platform::Device& device, std::u16string_view set_path, std::u16string_view program_path,
                           Prompter* owner) {
  std::u16string card_root;
  for (const platform::FindData& card : device.FindFlashCards()) {
    // The closing backslash keeps a card named "Card" from matching a set on "Card2".
    const std::u16string root = u"\\" + card.name + u"\\";
    if (StartsWithNoCase(set_path, root)) card_root = root;
  }
  if (card_root.empty()) return err::kOk;
  const std::u16string_view below = set_path.substr(card_root.size());
  const size_t cut = below.find(u'\\');
  // A set path with no folder below the card's root gives no place for the copy. For
  // "\Card\Backups\Set1\" the folder is "\Card\Backups\".
  if (cut == std::u16string_view::npos || cut == 0) return err::kOk;
  const std::u16string folder = card_root + std::u16string(below.substr(0, cut)) + u"\\";
  const std::u16string target = folder + std::u16string(LeafName(program_path));
  if (ProgramProductVersion(device, target) >= kProgramProductVersion) return err::kOk;
  // Without an owner nobody can agree, so nothing is copied. That and a refusal both return 0;
  // only a failed copy returns an error.
  if (owner == nullptr ||
      owner->ShowMessage(Format(u"Copy TalvoBackup.exe to the card (%s)?\n\n(Needed for restore)", folder),
                         u"Copy to card", kMbYesNo | kMbIconQuestion) != kIdYes) {
    return err::kOk;
  }
  const ErrorCode copied = device.files().CopyFile(program_path, target, false);
  if (copied != err::kOk) TraceLog::logError(0, u"CopyProgramToCard", copied);
  return copied;
}

}  // namespace talvo
