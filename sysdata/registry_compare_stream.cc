/*
 * Compares two captures by a sorted merge driven from the live side. Write is a state machine:
 * expect_ says which piece comes next, and each complete key or value goes to MergeAtKey or
 * MergeAtValue. These pull records from the stored capture on demand, holding at most one key and
 * one value read ahead, and append the differences to the section. Finish must follow the last
 * Write, since stored entries behind the last live one are reported only then. The first error is
 * kept and returned by later calls.
 */
#include "sysdata/registry_compare_stream.h"

#include <cstring>
#include <new>

#include "base/byte_order.h"
#include "base/text.h"
#include "platform/win_constants.h"
#include "sysdata/registry_capture_format.h"

namespace talvo {

// Joins byte pairs with the low byte first and ignores an odd last byte. The bytes 41 00 42 00 00
// 00 43 00 give "AB".
std::u16string RegistryStringText(const std::vector<uint8_t>& data) {
  std::u16string text;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

RegistryCompareStream::RegistryCompareStream(CaptureReader* stored, RegistryDiffSection* section)
    : stored_(stored), section_(section) {}

ErrorCode RegistryCompareStream::Write(const void* data, uint32_t size) {
  // After an error the two captures are no longer known to be in step, so further pieces are
  // refused with the same code.
  if (failure_ != err::kOk) return failure_;
  const auto* bytes = static_cast<const uint8_t*>(data);
  ErrorCode error = err::kOk;
  try {
    switch (expect_) {
      case Expect::kKeyHead:
        error = TakeKeyHead(bytes, size);
        break;
      case Expect::kKeyPath:
        error = TakeName(bytes, size, path_length_);
        if (error != err::kOk) break;
        error = MergeAtKey(&live_name_);
        expect_ = values_left_ > 0 ? Expect::kValueHead : Expect::kKeyHead;
        break;
      case Expect::kValueHead:
        error = TakeValueHead(bytes, size);
        break;
      case Expect::kValueName:
        error = TakeName(bytes, size, name_length_);
        if (error != err::kOk) break;
        // A length of zero in a head means that no piece is awaited for it. The value is merged at
        // once, with live_data_ cleared so that the bytes of the value before it are not compared.
        if (data_size_ > 0) {
          expect_ = Expect::kValueData;
        } else {
          live_data_.clear();
          error = MergeAtValue();
          AfterValue();
        }
        break;
      case Expect::kValueData:
        if (size != data_size_) {
          error = err::kTooComplexToCompare;
          break;
        }
        live_data_.assign(bytes, bytes + size);
        error = MergeAtValue();
        AfterValue();
        break;
    }
  } catch (const std::bad_alloc&) {
    error = err::kNotEnoughMemory;
  }
  failure_ = error;
  return error;
}

ErrorCode RegistryCompareStream::TakeName(const uint8_t* data, uint32_t size, uint32_t expected) {
  if (size != expected) return err::kTooComplexToCompare;
  utf8_.assign(reinterpret_cast<const char*>(data), size);
  return Utf8ToUtf16(utf8_, &live_name_) ? err::kOk : kNoUnicodeTranslation;
}

// The root has an empty path and so no path piece; its merge happens here instead of in Write's
// kKeyPath case.
ErrorCode RegistryCompareStream::TakeKeyHead(const uint8_t* data, uint32_t size) {
  if (size != kCaptureKeyHeadSize) return err::kTooComplexToCompare;
  path_length_ = GetLe32(data);
  values_left_ = GetLe32(data + 4);
  if (path_length_ > 0) {
    expect_ = Expect::kKeyPath;
    return err::kOk;
  }
  live_name_.clear();
  const ErrorCode error = MergeAtKey(&live_name_);
  expect_ = values_left_ > 0 ? Expect::kValueHead : Expect::kKeyHead;
  return error;
}

ErrorCode RegistryCompareStream::TakeValueHead(const uint8_t* data, uint32_t size) {
  if (size != kCaptureValueHeadSize) return err::kTooComplexToCompare;
  name_length_ = GetLe32(data);
  value_type_ = GetLe32(data + 4);
  data_size_ = GetLe32(data + 8);
  if (name_length_ > 0) {
    expect_ = Expect::kValueName;
    return err::kOk;
  }
  live_name_.clear();
  if (data_size_ > 0) {
    expect_ = Expect::kValueData;
    return err::kOk;
  }
  live_data_.clear();
  const ErrorCode error = MergeAtValue();
  AfterValue();
  return error;
}

// Moves on after a merged value: with two values left the next piece is another value head, with
// one left it is a key head. The test keeps the unsigned count from wrapping below zero.
void RegistryCompareStream::AfterValue() {
  if (values_left_ > 0) --values_left_;
  expect_ = values_left_ > 0 ? Expect::kValueHead : Expect::kKeyHead;
}

ErrorCode RegistryCompareStream::Finish() {
  if (failure_ != err::kOk) return failure_;
  // Only a state that awaits a key head lies between complete keys; in any other, the live capture
  // stopped inside a record or before the last value its key announced.
  if (expect_ != Expect::kKeyHead) return failure_ = err::kTooComplexToCompare;
  try {
    failure_ = MergeAtKey(nullptr);
  } catch (const std::bad_alloc&) {
    failure_ = err::kNotEnoughMemory;
  }
  return failure_;
}

// Does nothing while a key is still waiting to be merged or the end was seen. Otherwise the reader
// must stand at a key head, so all values of the previous stored key have to be read first.
ErrorCode RegistryCompareStream::LoadStoredKey() {
  if (stored_key_ready_ || stored_end_) return err::kOk;
  bool end = false;
  if (const ErrorCode error = stored_.ReadKey(&stored_key_, &stored_key_values_, &end)) return error;
  stored_end_ = end;
  stored_key_ready_ = !end;
  return err::kOk;
}

// Keeps the value read ahead until a merge clears stored_value_ready_. A stored value that sorts
// after the live one thus stays for the next live value.
ErrorCode RegistryCompareStream::PeekStoredValue() {
  if (stored_value_ready_) return err::kOk;
  if (const ErrorCode error = stored_.ReadValue(&stored_name_, &stored_type_, &stored_data_)) return error;
  stored_value_ready_ = true;
  return err::kOk;
}

// Reads the values of a deleted key only to bring the reader to the next key head; the report
// lists the key alone.
ErrorCode RegistryCompareStream::SkipStoredValues() {
  for (uint32_t i = 0; i < stored_key_values_; ++i) {
    if (const ErrorCode error = stored_.ReadValue(&stored_name_, &stored_type_, &stored_data_)) return error;
  }
  return err::kOk;
}

// First finishes the previous live key, then advances the stored keys up to `path`. With \A and \C
// stored and \B live, \A is reported deleted, \C stays loaded for the next call and \B is reported
// added.
ErrorCode RegistryCompareStream::MergeAtKey(const std::u16string* path) {
  // The stored values the previous live key did not have.
  while (stored_values_left_ > 0) {
    if (const ErrorCode error = PeekStoredValue()) return error;
    AddHeading();
    Add(DiffKind::kValueDeleted, stored_name_);
    stored_value_ready_ = false;
    --stored_values_left_;
  }
  // Reset only after the loop above, whose deleted values still belong under the previous key's
  // heading.
  heading_added_ = false;
  live_key_new_ = false;
  // A copy is needed because `path` points to live_name_, which the next value name overwrites,
  // while a heading may be added later.
  if (path != nullptr) live_key_ = *path;
  for (;;) {
    if (const ErrorCode error = LoadStoredKey()) return error;
    // A side that has ended counts as sorting last: without a stored key the live key is new (1),
    // without a live key the stored one is deleted (-1).
    const int order = !stored_key_ready_ ? 1 : path == nullptr ? -1 : CompareNoCase(stored_key_, *path);
    if (order == 0) {
      // The keys match, so the stored values become due for MergeAtValue. The key is released now,
      // but the next one is loaded only after these values are used up.
      stored_values_left_ = stored_key_values_;
      stored_key_ready_ = false;
      return err::kOk;
    }
    if (order < 0) {
      Add(DiffKind::kKeyDeleted, stored_key_);
      if (const ErrorCode error = SkipStoredValues()) return error;
      stored_key_ready_ = false;
      continue;
    }
    if (path == nullptr) return err::kOk;  // the end of both
    live_key_new_ = true;
    const std::u16string folded = ToLower(*path);
    // Tests each parent path, starting at 1 to pass the leading backslash: for "\new\sub\x" it
    // looks up "\new", then "\new\sub".
    for (size_t at = folded.find(u'\\', 1); at != std::u16string::npos; at = folded.find(u'\\', at + 1)) {
      if (added_keys_.count(folded.substr(0, at)) != 0) return err::kOk;  // inside a new subtree listed already
    }
    added_keys_.insert(folded);
    Add(DiffKind::kKeyAdded, *path);
    return err::kOk;
  }
}

// Reports the stored values that sort before the live one as deleted, then settles the live value.
// With a and c stored and b live, a is deleted, b is added and c stays read ahead.
ErrorCode RegistryCompareStream::MergeAtValue() {
  if (live_key_new_) return err::kOk;
  const bool is_text = value_type_ == platform::kRegSz;
  while (stored_values_left_ > 0) {
    if (const ErrorCode error = PeekStoredValue()) return error;
    const int order = CompareNoCase(stored_name_, live_name_);
    if (order > 0) break;
    if (order == 0) {
      // Names are matched without regard to case, so a name that changed only in case is no
      // difference; a changed type is one even with equal bytes.
      if (stored_type_ != value_type_ || stored_data_ != live_data_) {
        AddHeading();
        const std::u16string text = is_text ? RegistryStringText(live_data_) : std::u16string();
        Add(DiffKind::kValueModified, live_name_, is_text ? &text : nullptr);
      }
      stored_value_ready_ = false;
      --stored_values_left_;
      return err::kOk;
    }
    AddHeading();
    Add(DiffKind::kValueDeleted, stored_name_);
    stored_value_ready_ = false;
    --stored_values_left_;
  }
  AddHeading();
  const std::u16string text = is_text ? RegistryStringText(live_data_) : std::u16string();
  Add(DiffKind::kValueAdded, live_name_, is_text ? &text : nullptr);
  return err::kOk;
}

// A null `text` leaves has_text false, which keeps a value without shown text apart from a string
// that is empty.
void RegistryCompareStream::Add(DiffKind kind, std::u16string_view name, const std::u16string* text) {
  DiffEntry entry;
  entry.kind = kind;
  entry.name = std::u16string(name);
  if (text != nullptr) {
    entry.text = *text;
    entry.has_text = true;
  }
  section_->entries.push_back(std::move(entry));
}

// Called just before a value entry is added, so a key whose values are all equal leaves no
// heading.
void RegistryCompareStream::AddHeading() {
  if (heading_added_) return;
  heading_added_ = true;
  Add(DiffKind::kKeyHeading, live_key_);
}

}  // namespace talvo
