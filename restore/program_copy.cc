#include "restore/program_copy.h"

#include <memory>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/format.h"
#include "base/text.h"
#include "core/prompter.h"
#include "core/trace_log.h"
#include "platform/device.h"

namespace talvo {
namespace {

constexpr uint32_t kVersionSignature = 0xFEEF04BD;
// From the signature to the product version's high half.
constexpr size_t kProductVersionOffset = 16;

std::u16string_view FileName(std::u16string_view path) {
  const size_t cut = path.rfind(u'\\');
  return cut == std::u16string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

uint32_t ProgramProductVersion(platform::Device& device, std::u16string_view path) {
  std::unique_ptr<platform::File> file;
  if (device.files().CreateFile(path, platform::kGenericRead, platform::kShareRead,
                                platform::CreateDisposition::kOpenExisting, 0, &file) != err::kOk) {
    return 0;
  }
  // Read in pieces that overlap by the record's head, so that a record across two pieces
  // is found as well.
  constexpr size_t kPiece = 65536;
  constexpr size_t kKeep = kProductVersionOffset + 4;
  std::vector<uint8_t> window;
  std::vector<uint8_t> piece(kPiece);
  for (;;) {
    uint32_t got = 0;
    if (file->Read(piece.data(), kPiece, &got) != err::kOk || got == 0) return 0;
    window.insert(window.end(), piece.begin(), piece.begin() + got);
    for (size_t at = 0; at + kKeep <= window.size(); ++at) {
      if (GetLe32(window.data() + at) == kVersionSignature) return GetLe32(window.data() + at + kProductVersionOffset);
    }
    if (window.size() > kKeep) window.erase(window.begin(), window.end() - static_cast<ptrdiff_t>(kKeep - 1));
  }
}

ErrorCode OfferProgramCopy(platform::Device& device, std::u16string_view set_path, std::u16string_view program_path,
                           Prompter* owner) {
  std::u16string card_root;
  for (const platform::FindData& card : device.FindFlashCards()) {
    const std::u16string root = u"\\" + card.name + u"\\";
    if (StartsWithNoCase(set_path, root)) card_root = root;
  }
  if (card_root.empty()) return err::kOk;
  const std::u16string_view below = set_path.substr(card_root.size());
  const size_t cut = below.find(u'\\');
  if (cut == std::u16string_view::npos || cut == 0) return err::kOk;
  const std::u16string folder = card_root + std::u16string(below.substr(0, cut)) + u"\\";
  const std::u16string target = folder + std::u16string(FileName(program_path));
  if (ProgramProductVersion(device, target) >= kProgramProductVersion) return err::kOk;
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
