/*
 * Turns INI text into an ordered list of sections, each an ordered list of keys, and writes such a
 * list back. Parse fills a local object and hands it over only after the last line, so a malformed
 * text leaves the caller's object untouched. The typed getters look only at the section without an
 * argument and use the fallback when it or the key is missing; the typed setters create both as
 * needed. Names and keys compare case-sensitively, and new ones go to the end, so saving keeps the
 * file's order.
 */
#include "platform/config/device_config.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

namespace talvo::platform {
namespace {

// Narrows the half-open range [b, e) from both sides; text of nothing but spaces ends with b == e
// and gives "". The casts matter because isspace is undefined for negative values, which UTF-8
// bytes have where char is signed.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// The pointer refers into `entries`, so adding or removing a key may invalidate it.
const std::string* ConfigSection::Find(const std::string& key) const {
  for (const auto& [k, v] : entries) {
    if (k == key) return &v;
  }
  return nullptr;
}

// Overwrites in place, so a key keeps its position; a key repeated in the text ends up once, with
// its last value.
void ConfigSection::Set(const std::string& key, const std::string& value) {
  for (auto& [k, v] : entries) {
    if (k == key) {
      v = value;
      return;
    }
  }
  entries.emplace_back(key, value);
}

bool ConfigSection::Remove(const std::string& key) {
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const auto& e) { return e.first == key; });
  if (it == entries.end()) return false;
  entries.erase(it);
  return true;
}

ErrorCode DeviceConfig::Parse(const std::string& text, DeviceConfig* out, int* error_line) {
  DeviceConfig config;
  std::istringstream in(text);
  std::string raw;
  int line_no = 0;
  // Points into sections_, which may reallocate on push_back, so it is set again after each new
  // section.
  ConfigSection* current = nullptr;
  while (std::getline(in, raw)) {
    ++line_no;
    const std::string line = Trim(raw);
    if (line.empty()) continue;
    // Tested on the trimmed line, so an indented '#' counts too, but the raw line is what gets
    // stored. Only comments above the first section are kept.
    if (line[0] == '#' || line[0] == ';') {
      if (config.sections_.empty()) config.header_comment_.push_back(raw);
      continue;
    }
    if (line.front() == '[') {
      if (line.back() != ']') {
        if (error_line) *error_line = line_no;
        return 13;
      }
      // [card "Storage Card"] has its quotes at 5 and 18 of the inner text: the name is "card",
      // the argument the 12 characters between them, spaces included.
      const std::string inner = Trim(line.substr(1, line.size() - 2));
      std::string name = inner, argument;
      const size_t q = inner.find('"');
      if (q != std::string::npos) {
        const size_t q2 = inner.rfind('"');
        // The same position from both ends means a single quote, so the argument is not closed.
        if (q2 == q) {
          if (error_line) *error_line = line_no;
          return 13;
        }
        name = Trim(inner.substr(0, q));
        argument = inner.substr(q + 1, q2 - q - 1);
      }
      if (name.empty()) {
        if (error_line) *error_line = line_no;
        return 13;
      }
      config.sections_.push_back(ConfigSection{name, argument, {}});
      current = &config.sections_.back();
      continue;
    }
    // Splits at the first '=', so "a = b=c" gives key "a" and value "b=c". The value may be empty,
    // the key may not.
    const size_t eq = line.find('=');
    if (eq == std::string::npos || current == nullptr) {
      if (error_line) *error_line = line_no;
      return 13;
    }
    const std::string key = Trim(line.substr(0, eq));
    if (key.empty()) {
      if (error_line) *error_line = line_no;
      return 13;
    }
    current->Set(key, Trim(line.substr(eq + 1)));
  }
  *out = std::move(config);
  return err::kOk;
}

std::string DeviceConfig::Serialize() const { return Serialize(std::string()); }

std::string DeviceConfig::Serialize(const std::string& header) const {
  std::ostringstream out;
  bool any_comment = false;
  if (!header.empty()) {
    out << header << "\n";
    any_comment = true;
  }
  for (const auto& c : header_comment_) {
    if (!header.empty() && Trim(c) == Trim(header)) continue;
    out << c << "\n";
    any_comment = true;
  }
  // Parse drops blank lines, so the separators written here do not pile up over repeated saves.
  if (any_comment) out << "\n";
  bool first = true;
  for (const auto& s : sections_) {
    if (!first) out << "\n";
    first = false;
    out << "[" << s.name;
    if (!s.argument.empty()) out << " \"" << s.argument << "\"";
    out << "]\n";
    for (const auto& [k, v] : s.entries) out << k << " = " << v << "\n";
  }
  return out.str();
}

ConfigSection* DeviceConfig::Section(const std::string& name, const std::string& argument) {
  for (auto& s : sections_) {
    if (s.name == name && s.argument == argument) return &s;
  }
  return nullptr;
}

const ConfigSection* DeviceConfig::Section(const std::string& name,
                                           const std::string& argument) const {
  for (const auto& s : sections_) {
    if (s.name == name && s.argument == argument) return &s;
  }
  return nullptr;
}

// The reference is valid only until the next section is added or removed.
ConfigSection& DeviceConfig::GetOrAddSection(const std::string& name, const std::string& argument) {
  if (ConfigSection* s = Section(name, argument)) return *s;
  sections_.push_back(ConfigSection{name, argument, {}});
  return sections_.back();
}

bool DeviceConfig::RemoveSection(const std::string& name, const std::string& argument) {
  const auto it = std::find_if(sections_.begin(), sections_.end(), [&](const ConfigSection& s) {
    return s.name == name && s.argument == argument;
  });
  if (it == sections_.end()) return false;
  sections_.erase(it);
  return true;
}

std::vector<const ConfigSection*> DeviceConfig::Sections(const std::string& name) const {
  std::vector<const ConfigSection*> out;
  for (const auto& s : sections_) {
    if (s.name == name) out.push_back(&s);
  }
  return out;
}

std::string DeviceConfig::GetString(const std::string& section, const std::string& key,
                                    const std::string& fallback) const {
  const ConfigSection* s = Section(section);
  if (!s) return fallback;
  const std::string* v = s->Find(key);
  return v ? *v : fallback;
}

// A value that is no integer gives the fallback, just like a missing key.
int64_t DeviceConfig::GetInt(const std::string& section, const std::string& key,
                             int64_t fallback) const {
  const ConfigSection* s = Section(section);
  const std::string* v = s ? s->Find(key) : nullptr;
  if (!v) return fallback;
  return ParseConfigInt(*v).value_or(fallback);
}

bool DeviceConfig::GetBool(const std::string& section, const std::string& key,
                           bool fallback) const {
  const ConfigSection* s = Section(section);
  const std::string* v = s ? s->Find(key) : nullptr;
  if (!v) return fallback;
  return ParseConfigBool(*v).value_or(fallback);
}

void DeviceConfig::SetString(const std::string& section, const std::string& key,
                             const std::string& value) {
  GetOrAddSection(section).Set(key, value);
}

void DeviceConfig::SetInt(const std::string& section, const std::string& key, int64_t value) {
  SetString(section, key, std::to_string(value));
}

void DeviceConfig::SetBool(const std::string& section, const std::string& key, bool value) {
  SetString(section, key, value ? "yes" : "no");
}

std::optional<int64_t> ParseConfigInt(const std::string& text) {
  const std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would look
  // like one here.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(t.c_str(), &end, 0);
  // Refuses overflow, text without digits and trailing text such as "12 MB". Base 0 above takes
  // the radix from the prefix, so 0x10 gives 16.
  if (errno != 0 || end == t.c_str() || *end != '\0') return std::nullopt;
  return v;
}

std::optional<bool> ParseConfigBool(const std::string& text) {
  const std::string t = Lower(Trim(text));
  if (t == "yes" || t == "true" || t == "on" || t == "1") return true;
  if (t == "no" || t == "false" || t == "off" || t == "0") return false;
  return std::nullopt;
}

}  // namespace talvo::platform
