/*
 * Serializes a registry root by letting a key walk drive a visitor that writes each key's record
 * and then its values, sorted by name. Comparing reuses the same path: the capture is written into
 * a sink that checks it against the stored one, so both operations share one format and one order.
 * Progress counts the bytes the stream accepted.
 */
#include "sysdata/registry_capture.h"

#include <algorithm>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "archive/compare_sink.h"
#include "base/byte_order.h"
#include "base/text.h"
#include "platform/device.h"
#include "sysdata/registry_capture_format.h"
#include "sysdata/registry_key_walk.h"
#include "sysdata/registry_skip_rules.h"

namespace talvo {
namespace {

// Lives for one walk. Its buffers are reused from key to key, so nothing may hold on to their
// content across calls.
class CaptureVisitor final : public RegistryKeyVisitor {
 public:
  CaptureVisitor(platform::RegRoot root, CaptureWriter* stream, OperationProgress* progress)
      : root_(root), stream_(stream), progress_(progress),
        registry_(platform::CurrentDevice()->registry()) {}

  // The limit applies to the converted path, not to its UTF-16 length. The value count goes out
  // before the values are read, so exactly that many must follow. For "\A" with 3 values the head
  // holds 2 and 3. The path has to be written before WriteValues, which reuses `utf8_`.
  ErrorCode VisitKey(const std::u16string& path, const platform::RegKey& key,
                     const platform::RegKeyInfo& info) override {
    if (!Utf16ToUtf8(path, &utf8_)) return kNoUnicodeTranslation;
    if (utf8_.size() > kMaxCaptureKeyPathBytes) return err::kInsufficientBuffer;
    uint8_t head[kCaptureKeyHeadSize];
    PutLe32(head, static_cast<uint32_t>(utf8_.size()));
    PutLe32(head + 4, info.values);
    if (const ErrorCode error = Put(head, sizeof head)) return error;
    if (const ErrorCode error = Put(utf8_.data(), utf8_.size())) return error;
    return info.values > 0 ? WriteValues(key, info.values) : err::kOk;
  }

  bool AcceptSubkey(const std::u16string& path) override { return !IsCaptureSkipped(root_, path); }

  // Checked only between keys, so a batch can be larger than the threshold when a key has much
  // data.
  void KeyDone() override {
    if (unreported_ >= kCaptureProgressBatch) ReportProgress();
  }

  void ReportProgress() {
    AdvanceProgress(progress_, unreported_);
    unreported_ = 0;
  }

 private:
  ErrorCode WriteValues(const platform::RegKey& key, uint32_t count) {
    // The registry lists values in the order they were made; the capture wants them by
    // name. The list keeps its slots between keys.
    if (values_.size() < count) values_.resize(count);
    for (uint32_t index = 0; index < count; ++index) {
      if (const ErrorCode error = registry_.EnumValue(key, index, &values_[index])) return error;
    }
    // Sized to exactly `count`, because `values_` may still hold entries of an earlier, larger
    // key. Sorting indexes leaves the values in place: names b, C, a give the order 2, 0, 1.
    order_.resize(count);
    std::iota(order_.begin(), order_.end(), 0u);
    std::sort(order_.begin(), order_.end(), [this](uint32_t a, uint32_t b) {
      return CompareNoCase(values_[a].name, values_[b].name) < 0;
    });
    for (uint32_t index : order_) {
      const platform::RegValue& value = values_[index];
      if (!Utf16ToUtf8(value.name, &utf8_)) return kNoUnicodeTranslation;
      uint8_t head[kCaptureValueHeadSize];
      PutLe32(head, static_cast<uint32_t>(utf8_.size()));
      PutLe32(head + 4, value.type);
      PutLe32(head + 8, static_cast<uint32_t>(value.data.size()));
      if (const ErrorCode error = Put(head, sizeof head)) return error;
      if (const ErrorCode error = Put(utf8_.data(), utf8_.size())) return error;
      if (const ErrorCode error = Put(value.data.data(), value.data.size())) return error;
    }
    return err::kOk;
  }

  // Skips empty pieces, as the format demands, and counts bytes only once the stream has taken
  // them.
  ErrorCode Put(const void* data, size_t size) {
    if (size == 0) return err::kOk;
    if (const ErrorCode error = stream_->Write(data, static_cast<uint32_t>(size))) return error;
    unreported_ += size;
    return err::kOk;
  }

  const platform::RegRoot root_;
  CaptureWriter* const stream_;
  OperationProgress* const progress_;
  platform::Registry& registry_;
  std::string utf8_;
  std::vector<platform::RegValue> values_;
  std::vector<uint32_t> order_;
  uint64_t unreported_ = 0;
};

}  // namespace

ErrorCode CaptureRegistryRoot(platform::RegRoot root, CaptureWriter* stream,
                              OperationProgress* progress) {
  CaptureVisitor visitor(root, stream, progress);
  ErrorCode error = err::kOk;
  // The visitor's strings and vectors grow with the registry's content, so running out of memory
  // is turned into an error code here. The visitor is declared outside the block so that its
  // remaining bytes can be reported after a failure too.
  try {
    error = WalkRegistryRoot(root, progress, &visitor);
  } catch (const std::bad_alloc&) {
    error = err::kNotEnoughMemory;
  }
  visitor.ReportProgress();
  return error;
}

ErrorCode CompareRegistryRoot(platform::RegRoot root, CaptureReader* stored, bool* equal,
                              OperationProgress* progress) {
  *equal = false;
  CaptureReaderByteStream source(stored);
  CompareSink sink(&source);
  ByteStreamCaptureWriter writer(&sink);
  ErrorCode error = CaptureRegistryRoot(root, &writer, progress);
  // Writes alone cannot reveal a stored capture that matches throughout but goes on longer; the
  // end check does.
  if (error == err::kOk) error = sink.CheckEnd();
  // A difference is an answer and not a failure: it returns 0 with `*equal` still false from the
  // start.
  if (error == err::kItemDiffers) return err::kOk;
  if (error == err::kOk) *equal = true;
  return error;
}

}  // namespace talvo
