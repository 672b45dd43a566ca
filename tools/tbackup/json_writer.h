#pragma once
// A small streaming JSON writer for tbackup's --json output: objects, arrays, strings
// (UTF-16 or UTF-8 input, escaped), numbers, booleans and device times, with commas
// placed for you. The document is written in one piece by Finish, so that lines written
// from two threads never mix.
//
// What every document keeps to: names in snake_case; sizes in bytes ("size", "bytes",
// "*_bytes"); times as ISO 8601 with the device's offset (Time); kinds and states as
// lowercase words ("file", "pinned", "valid"); an error as {"error": {"code", "name",
// "message", "exit_code"}} (CommandContext::Fail).
//
//   JsonWriter j(out);
//   j.BeginObject(); j.Key("name"); j.String(u"Default"); j.Key("sets"); j.Number(3);
//   j.EndObject(); j.Finish();   // writes the document and a line feed

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "base/filetime.h"

namespace talvo::cli {

class JsonWriter;

// {"code": N, "name": "ERROR_...", "message": ...} for a code, the message its words unless
// given; with an exit code (>= 0) also "exit_code": the error document's inner object.
void WriteErrorObject(JsonWriter& j, ErrorCode code, std::string_view message = {}, int exit_code = -1);

// "2026-03-07T09:05:00+01:00": a local device time with the device's offset from UTC at
// that time; "Z" would never appear, an offset of 0 is "+00:00".
std::string IsoLocalTime(FileTime local);

class JsonWriter {
 public:
  explicit JsonWriter(FILE* out) : out_(out) {}

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  void Key(std::string_view key) {
    Separate();
    WriteString(key);
    text_ += ':';
    after_key_ = true;
  }
  void String(std::string_view utf8) {
    Separate();
    WriteString(utf8);
  }
  void String(std::u16string_view text);
  void Number(int64_t v) {
    Separate();
    text_ += std::to_string(v);
  }
  void Unsigned(uint64_t v) {
    Separate();
    text_ += std::to_string(v);
  }
  void Bool(bool v) {
    Separate();
    text_ += v ? "true" : "false";
  }
  void Null() {
    Separate();
    text_ += "null";
  }
  // A local device time (IsoLocalTime); 0 is null.
  void Time(FileTime local) {
    if (local == 0) {
      Null();
    } else {
      String(IsoLocalTime(local));
    }
  }
  // Writes the document followed by a line feed.
  void Finish() {
    text_ += '\n';
    std::fputs(text_.c_str(), out_);
    std::fflush(out_);
    text_.clear();
  }

 private:
  void Open(char c) {
    Separate();
    text_ += c;
    first_.push_back(true);
  }
  void Close(char c) {
    text_ += c;
    if (!first_.empty()) first_.pop_back();
  }
  void Separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (!first_.empty()) {
      if (!first_.back()) text_ += ',';
      first_.back() = false;
    }
  }
  void WriteString(std::string_view utf8);

  FILE* out_;
  std::string text_;
  std::vector<bool> first_;
  bool after_key_ = false;
};

}  // namespace talvo::cli
