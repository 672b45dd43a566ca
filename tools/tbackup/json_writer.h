#pragma once
// A small streaming JSON writer for tbackup's --json output: objects, arrays, strings
// (UTF-16 or UTF-8 input, escaped), numbers and booleans, with commas placed for you.
//
//   JsonWriter j(out);
//   j.BeginObject(); j.Key("name"); j.String(u"Default"); j.Key("sets"); j.Number(3);
//   j.EndObject(); j.Finish();   // writes the document and a line feed

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::cli {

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
  // Writes the document followed by a line feed.
  void Finish() {
    std::fputs(text_.c_str(), out_);
    std::fputc('\n', out_);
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
