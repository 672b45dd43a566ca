/*
 * Formats sizes, derives a file-name-friendly owner name, reads and writes whole files, and takes
 * device paths apart. The path helpers work on text alone and never touch the device. The two file
 * functions fetch the current device per call, move data in pieces of at most kPiece bytes and
 * trace their result code.
 */
#include "core/device_paths.h"

#include <algorithm>
#include <memory>

#include "base/format.h"
#include "base/text.h"
#include "core/registry_key.h"
#include "core/trace_log.h"
#include "platform/device.h"
#include "platform/thread/last_error.h"

namespace talvo {
namespace {

constexpr uint32_t kPiece = 32768;


}  // namespace

std::u16string FormatSize(uint64_t size, bool with_parentheses) {
  std::u16string text;
  // The unit changes at decimal limits but the divisor is binary, so a value can start below one:
  // 1000000000 bytes show as "0.93 GB" and 1000000 as "0.95 MB". This keeps the number before the
  // unit short.
  if (size >= (1ULL << 32) || size >= 1000000000ULL) {
    text = Format(u"%.2f GB", static_cast<double>(size) / static_cast<double>(1ULL << 30));
  } else if (size < 1000) {
    text = Format(u"%u B", static_cast<uint32_t>(size));
  } else if (size < 1000000) {
    text = Format(u"%.1f kB", static_cast<double>(size) / 1024.0);
  } else {
    text = Format(u"%.2f MB", static_cast<double>(size) / static_cast<double>(1ULL << 20));
  }
  return with_parentheses ? u" (" + text + u")" : text;
}

// Each forbidden character is replaced one for one, so the length changes only by the skipped
// start: "  a:b" becomes "a_b". An owner of just "?" still counts as a name and gives "_" and
// true. If the key cannot be opened the owner stays empty, which gives "X" and false.
bool OwnerNameForFiles(size_t max_length, std::u16string* name) {
  std::u16string owner;
  RegistryKey key(u"ControlPanel\\Owner", platform::RegRoot::kCurrentUser);
  if (key.open(u"", false)) key.getString(u"Owner", &owner, max_length + 1);
  size_t start = 0;
  while (start < owner.size() && owner[start] <= 32) ++start;
  std::u16string out;
  for (size_t i = start; i < owner.size(); ++i) {
    const char16_t c = owner[i];
    const bool bad = c == u'!' || c == u'"' || c == u'*' || c == u'/' || c == u':' || c == u'<' ||
                     c == u'>' || c == u'?' || c == u'\\' || c == u'|';
    out.push_back(bad ? u'_' : c);
  }
  if (out.empty()) {
    name->assign(1, u'X');
    return false;
  }
  *name = std::move(out);
  return true;
}

ErrorCode ReadWholeFile(std::u16string_view folder, std::u16string_view name, std::vector<uint8_t>* bytes) {
  bytes->clear();
  const std::u16string path = JoinPath(folder, name);
  TraceLog::log(2, u"ReadFile(%s)", path);
  ErrorCode result = 0;
  platform::Device* device = platform::CurrentDevice();
  std::unique_ptr<platform::File> file;
  if (device == nullptr) {
    result = err::kNotReady;
  } else {
    result = device->files().CreateFile(path, platform::kGenericRead, platform::kShareRead,
                                        platform::CreateDisposition::kOpenExisting, 0, &file);
  }
  uint64_t size = 0;
  if (result == 0) result = file->GetSize(&size);
  // Files above 0x7FFFFFFF bytes are refused before any memory is reserved for them.
  if (result == 0 && size > 0x7FFFFFFF) result = err::kNotEnoughMemory;
  if (result == 0) {
    bytes->resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes->size()) {
      // A file of 70000 bytes is read as 32768, 32768 and 4464.
      const uint32_t want = static_cast<uint32_t>(std::min<size_t>(kPiece, bytes->size() - done));
      uint32_t got = 0;
      result = file->Read(bytes->data() + done, want, &got);
      if (result != 0 || got == 0) break;  // a short file keeps what was read
      done += got;
    }
    // Cuts the buffer to what arrived. After a read error the bytes before it stay in the buffer
    // alongside the returned error, so callers must check the result, not the size.
    bytes->resize(done);
  }
  TraceLog::log(2, u" -> %x\n", result);
  return result;
}

ErrorCode WriteWholeFile(std::u16string_view path, const void* bytes, size_t size) {
  platform::Device* device = platform::CurrentDevice();
  if (device == nullptr) return err::kNotReady;
  if (bytes == nullptr || size == 0) {
    const ErrorCode e = device->files().DeleteFile(path);
    TraceLog::log(2, u"WriteFile(%s) -> Delete -> %x\n", path, e);
    return e;
  }
  TraceLog::log(2, u"WriteFile(%s)", path);
  std::unique_ptr<platform::File> file;
  ErrorCode result = device->files().CreateFile(path, platform::kGenericRead | platform::kGenericWrite,
                                                platform::kShareNone, platform::CreateDisposition::kCreateAlways,
                                                0, &file);
  if (result == 0) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (done < size && result == 0) {
      const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(kPiece, size - done));
      uint32_t written = 0;
      result = file->Write(p + done, piece, &written);
      // A short write that reports success still counts as a failure, otherwise a truncated file
      // would pass as complete.
      if (result == 0 && written != piece) result = err::kWriteFault;
      done += written;
    }
    // Closed explicitly because closing can fail too; its error is kept only if the writing
    // succeeded. It also comes before the delete, since the file was opened without sharing.
    const ErrorCode closed = file->Close();
    if (result == 0) result = closed;
    if (result != 0) (void)device->files().DeleteFile(path);  // a partial file is worse than none; the write's error is reported
  }
  TraceLog::log(2, u" -> %x\n", result);
  return result;
}

// An empty folder stands for the root: "" and "a" give "\a".
std::u16string JoinPath(std::u16string_view folder, std::u16string_view name) {
  std::u16string out(folder);
  if (out.empty() || out.back() != u'\\') out.push_back(u'\\');
  out.append(name);
  return out;
}

std::u16string WithTrailingBackslash(std::u16string_view path) {
  std::u16string out(path);
  if (out.empty() || out.back() != u'\\') out.push_back(u'\\');
  return out;
}

std::u16string WithoutTrailingBackslash(std::u16string_view path) {
  while (path.size() > 1 && path.back() == u'\\') path.remove_suffix(1);
  return std::u16string(path);
}

// Returns a view into `path`, so the caller's text must outlive the result. The root "\" has an
// empty leaf.
std::u16string_view LeafName(std::u16string_view path) {
  if (path.size() > 1 && path.back() == u'\\') path.remove_suffix(1);
  const size_t cut = path.rfind(u'\\');
  return cut == std::u16string_view::npos ? path : path.substr(cut + 1);
}

std::u16string ParentFolder(std::u16string_view path) {
  if (path.size() > 1 && path.back() == u'\\') path.remove_suffix(1);
  const size_t cut = path.rfind(u'\\');
  // For "\A" the cut is 0 and the result is "\". The root also has its cut at 0, so the size test
  // is what gives it no parent.
  if (cut == std::u16string_view::npos || path.size() <= 1) return {};
  return std::u16string(path.substr(0, cut + 1));
}

// `decoded` is cleared first, so it must not hold the text that `encoded` views.
bool DecodePercentName(std::u16string_view encoded, std::u16string* decoded) {
  decoded->clear();
  bool any = false;
  for (size_t i = 0; i < encoded.size(); ++i) {
    // Both digits must lie inside the text: "a%20b" becomes "a b", while a closing "%4" is copied
    // as it stands.
    if (encoded[i] == u'%' && i + 2 < encoded.size() &&
        HexDigitValue(encoded[i + 1]) >= 0 && HexDigitValue(encoded[i + 2]) >= 0) {
      decoded->push_back(static_cast<char16_t>(HexDigitValue(encoded[i + 1]) * 16 + HexDigitValue(encoded[i + 2])));
      i += 2;
      any = true;
    } else {
      decoded->push_back(encoded[i]);
    }
  }
  return any;
}

}  // namespace talvo
