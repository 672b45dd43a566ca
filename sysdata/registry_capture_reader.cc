/*
 * Turns the bytes of a capture back into key and value records, strictly front to back. The caller
 * makes one ReadKey call and then as many ReadValue calls as the count it returned; the reader
 * does not track this itself, and a wrong number would take other bytes for a head. Paths and
 * names pass through one shared UTF-8 buffer. A failure may leave the stream inside a record, so
 * reading must stop there.
 */
#include "sysdata/registry_capture_reader.h"

#include <algorithm>
#include <new>

#include "base/byte_order.h"
#include "base/text.h"
#include "sysdata/registry_capture_format.h"

namespace talvo {
namespace {

// Value data is taken in pieces of at least this size; each piece at most doubles what
// has arrived, so memory follows the bytes the stream really holds.
constexpr uint32_t kDataPiece = 32768;

// "" or "\name\name...": the form the writer produces. Anything else would be written
// to a key whose path differs from the one the removal pass is told was kept.
bool IsWellFormedKeyPath(std::u16string_view path) {
  // The root's empty path returns first because front() and back() need a character. "A\B", "\A\"
  // and a lone "\" are refused below.
  if (path.empty()) return true;
  if (path.front() != u'\\' || path.back() == u'\\') return false;
  return path.find(u"\\\\") == std::u16string_view::npos;
}

}  // namespace

bool RegistryCaptureReader::ReadExactly(void* buffer, uint32_t size) {
  uint32_t got = 0;
  const ErrorCode error = stream_->ReadFull(buffer, size, &got);
  consumed_ += got;
  return error == err::kOk && got == size;
}

// Keeps only a view of `text`, so the characters must outlive the reader's use of them; the
// callers here pass literals.
ErrorCode RegistryCaptureReader::Fail(ErrorCode code, std::u16string_view text) {
  failure_ = text;
  return code;
}

ErrorCode RegistryCaptureReader::ReadKey(std::u16string* path, uint32_t* value_count,
                                         bool* end) {
  failure_ = {};
  *end = false;
  path->clear();
  *value_count = 0;
  uint8_t head[kCaptureKeyHeadSize];
  uint32_t got = 0;
  const ErrorCode error = stream_->ReadFull(head, sizeof head, &got);
  consumed_ += got;
  // ReadExactly would hide how much arrived. Zero bytes without an error is the clean end; 1 to 7
  // bytes are a head cut short.
  if (got == 0 && error == err::kOk) {
    *end = true;
    return err::kOk;
  }
  if (got != sizeof head || error != err::kOk) return Fail(err::kReadFault, u"CantReadKeyHdr");
  const uint32_t length = GetLe32(head);
  *value_count = GetLe32(head + 4);
  if (length > kMaxCaptureKeyPathBytes) return Fail(err::kReadFault, u"CantReadKeyHdr");
  name_utf8_.resize(length);
  if (!ReadExactly(name_utf8_.data(), length)) return Fail(err::kReadFault, u"CantReadKeyHdr");
  if (!Utf8ToUtf16(name_utf8_, path)) return Fail(kNoUnicodeTranslation, u"mb2wc failed");
  if (!IsWellFormedKeyPath(*path)) return Fail(err::kReadFault, u"BadKeyPath");
  return err::kOk;
}

ErrorCode RegistryCaptureReader::ReadValue(std::u16string* name, uint32_t* type,
                                           std::vector<uint8_t>* data) {
  failure_ = {};
  name->clear();
  data->clear();
  uint8_t head[kCaptureValueHeadSize];
  if (!ReadExactly(head, sizeof head)) return Fail(err::kReadFault, u"CantReadValHdr");
  const uint32_t length = GetLe32(head);
  *type = GetLe32(head + 4);
  const uint32_t size = GetLe32(head + 8);
  if (length > kMaxCaptureValueNameBytes) return Fail(err::kReadFault, u"CantReadValName");
  name_utf8_.resize(length);
  if (!ReadExactly(name_utf8_.data(), length)) return Fail(err::kReadFault, u"CantReadValName");
  if (!Utf8ToUtf16(name_utf8_, name)) return Fail(kNoUnicodeTranslation, u"mb2wc val name failed");
  // The byte limit above bounds the buffer; the character limit has to wait for the conversion,
  // since UTF-8 spends a varying number of bytes per character.
  if (name->size() > kMaxRegistryValueNameChars) return Fail(err::kReadFault, u"CantReadValName");

  uint32_t have = 0;
  while (have < size) {
    // A size of 100000 is read as 32768, 32768 and 34464 bytes, so a false size costs little
    // memory before the stream runs dry.
    const uint32_t piece = std::min(size - have, std::max(kDataPiece, have));
    try {
      data->resize(static_cast<size_t>(have) + piece);
    } catch (const std::bad_alloc&) {
      data->clear();
      return Fail(err::kNotEnoughMemory, {});
    }
    if (!ReadExactly(data->data() + have, piece)) {
      data->clear();
      return Fail(err::kReadFault, u"CantReadValData");
    }
    have += piece;
  }
  return err::kOk;
}

}  // namespace talvo
