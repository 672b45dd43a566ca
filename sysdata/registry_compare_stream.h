#pragma once
// The comparing stream: the sink a fresh registry capture is written into, which follows
// the capture's records as they arrive and merges them, in one forward pass, with the
// stored capture of the same root read in step. What differs is recorded in a report
// section: keys added (only the top-most of a new subtree, without its values) and
// deleted, and under a heading per key, values added, deleted and modified (with the new
// text of string values). Both captures are in the order of the capture format, which is
// what makes the single pass possible.
//
// The writer must hand over the records in the capture's pieces (the 8-byte key head,
// the path, the 12-byte value head, the name, the data); a piece of another size is
// 0x20000075 ("too complex to compare"). A stored capture that is cut short or damaged
// ends the comparison with 30; memory running out with 8.
//
// Ownership: the stream does not own the stored reader or the section, which must
// outlive it. Threading: one thread (the operation's worker).

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/error_code.h"
#include "sysdata/capture_stream.h"
#include "sysdata/registry_capture_reader.h"
#include "sysdata/registry_diff.h"

namespace talvo {

class RegistryCompareStream final : public CaptureWriter {
 public:
  RegistryCompareStream(CaptureReader* stored, RegistryDiffSection* section);

  // One piece of the live capture.
  ErrorCode Write(const void* data, uint32_t size) override;

  // After the live capture has ended: the stored values and keys not met are deleted.
  // 0 or the error that ended the comparison.
  ErrorCode Finish();

 private:
  enum class Expect { kKeyHead, kKeyPath, kValueHead, kValueName, kValueData };

  // A key path or value name of `expected` bytes of UTF-8 into live_name_.
  [[nodiscard]] ErrorCode TakeName(const uint8_t* data, uint32_t size, uint32_t expected);
  ErrorCode TakeKeyHead(const uint8_t* data, uint32_t size);
  ErrorCode TakeValueHead(const uint8_t* data, uint32_t size);
  // The live capture reached a key (null: its end).
  ErrorCode MergeAtKey(const std::u16string* path);
  ErrorCode MergeAtValue();
  // The next value record of the stored key entered last (stored_value_ready_).
  ErrorCode PeekStoredValue();
  ErrorCode LoadStoredKey();
  ErrorCode SkipStoredValues();
  void AfterValue();

  void Add(DiffKind kind, std::u16string_view name, const std::u16string* text = nullptr);
  void AddHeading();

  RegistryCaptureReader stored_;
  RegistryDiffSection* section_;
  ErrorCode failure_ = err::kOk;

  // The live capture.
  Expect expect_ = Expect::kKeyHead;
  uint32_t path_length_ = 0;
  uint32_t values_left_ = 0;
  uint32_t name_length_ = 0;
  uint32_t value_type_ = 0;
  uint32_t data_size_ = 0;
  std::u16string live_key_;
  std::u16string live_name_;
  std::string utf8_;
  std::vector<uint8_t> live_data_;
  bool live_key_new_ = false;
  bool heading_added_ = false;
  // The added keys listed, folded to lower case: a key below one of them is not listed.
  // Siblings may sort between a new key and its subkeys ("\New-1" before "\New\Sub"), so
  // the entry listed last is not enough to tell.
  std::unordered_set<std::u16string> added_keys_;

  // The stored capture: the next key not yet merged, and the values of the key entered.
  bool stored_key_ready_ = false;
  bool stored_end_ = false;
  std::u16string stored_key_;
  uint32_t stored_key_values_ = 0;
  uint32_t stored_values_left_ = 0;  // of the key the live capture is in
  bool stored_value_ready_ = false;
  std::u16string stored_name_;
  uint32_t stored_type_ = 0;
  std::vector<uint8_t> stored_data_;
};

// The text of a string value's data (UTF-16LE, up to its first terminator).
std::u16string RegistryStringText(const std::vector<uint8_t>& data);

}  // namespace talvo
