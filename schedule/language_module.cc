/*
 * Picks the resource file for the configured language and checks its structure before its bytes
 * are handed on. LoadLanguageModule reads the language from the registry, builds a path for each
 * attempt and lets TryModule read and verify the file; the first good one fills the result,
 * otherwise the built-in defaults stay. ParseResourceTexts is a separate step that turns a
 * module's text table into a map.
 */
#include "schedule/language_module.h"

#include "base/format.h"
#include "base/text.h"
#include "core/device_paths.h"
#include "core/registry_key.h"
#include "core/trace_log.h"

namespace talvo {
namespace {

uint32_t GetBe32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
uint16_t GetBe16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Reads the module file and checks it; false when it cannot serve.
bool TryModule(const std::u16string& path, std::vector<uint8_t>* bytes) {
  const size_t slash = path.rfind(u'\\');
  const std::u16string folder = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
  const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  std::vector<uint8_t> data;
  if (ReadWholeFile(folder, name, &data) != err::kOk) return false;
  if (CheckResourceFile(data) != err::kOk) {
    // Only a damaged file is logged here; one that cannot be read just returns false, as a missing
    // module is an ordinary case.
    TraceLog::log(0, u"Damaged language module %s\n", path);
    return false;
  }
  *bytes = std::move(data);
  return true;
}

}  // namespace

// When the key cannot be opened, id stays 0, which selects English just like a stored 0. A value
// of 0x00010407 gives 0x0407, since only the low half counts.
uint16_t ReadLanguageId(std::u16string_view module_name) {
  RegistryKey key(u"Software\\Talvo");
  uint32_t id = 0;
  if (key.open(module_name, false)) key.getDword(u"LangID", &id);
  const uint16_t language = static_cast<uint16_t>(id & 0xFFFF);
  return language == 0 ? kEnglishLanguage : language;
}

std::u16string LanguageModulePath(std::u16string_view program_path, std::u16string_view module_path,
                                  uint16_t language) {
  std::u16string path;
  if (!module_path.empty() && module_path.front() == u'\\') {
    path = std::u16string(module_path);
  } else {
    const size_t slash = program_path.rfind(u'\\');
    path = std::u16string(slash == std::u16string_view::npos ? std::u16string_view() : program_path.substr(0, slash + 1));
    path += module_path;
  }
  // A dot before the last backslash belongs to a folder, so \a.b\Backup gets a dot appended and
  // becomes \a.b\Backup.0407.mui for 0x0407, while Backup.mui is cut after its dot.
  const size_t dot = path.rfind(u'.');
  const size_t last_slash = path.rfind(u'\\');
  if (dot == std::u16string::npos || (last_slash != std::u16string::npos && dot < last_slash)) {
    path += u'.';
  } else {
    path.resize(dot + 1);
  }
  path += Format(u"%04x.mui", static_cast<uint32_t>(language));
  return path;
}

LanguageModule LoadLanguageModule(std::u16string_view program_path, std::u16string_view module_name,
                                  std::u16string_view module_path) {
  LanguageModule module;
  const uint16_t language = ReadLanguageId(module_name);
  if (language == kEnglishLanguage) return module;
  for (const uint16_t attempt : {language, kEnglishLanguage}) {
    const std::u16string path = LanguageModulePath(program_path, module_path, attempt);
    if (TryModule(path, &module.bytes)) {
      module.built_in = false;
      module.language = attempt;
      module.path = path;
      TraceLog::log(1, u"LANGUAGE RES %s\n", path);
      return module;
    }
  }
  return module;
}

ErrorCode CheckResourceFile(std::span<const uint8_t> bytes) {
  // Header: "qres", version, tree, data and names offsets (big-endian), flags from version 3.
  constexpr ErrorCode kBad = err::kBadFormat;
  if (bytes.size() < 20) return kBad;
  const uint8_t* b = bytes.data();
  if (b[0] != 'q' || b[1] != 'r' || b[2] != 'e' || b[3] != 's') return kBad;
  const uint32_t version = GetBe32(b + 4);
  if (version < 1 || version > 3) return kBad;
  if (version >= 3 && bytes.size() < 24) return kBad;
  const uint64_t size = bytes.size();
  // Held in 64 bits so that later sums of two 32-bit values cannot wrap and slip past the range
  // checks.
  const uint64_t tree = GetBe32(b + 8), data = GetBe32(b + 12), names = GetBe32(b + 16);
  if (tree >= size || data > size || names > size) return kBad;
  const uint64_t node_size = version >= 2 ? 22 : 14;
  // The header gives no node count, so this is the most that fit from tree onwards: with 100
  // bytes, tree at 20 and 22-byte nodes, 80 / 22 gives 3.
  const uint64_t node_count = (size - tree) / node_size;
  if (node_count == 0) return kBad;

  // A name is a 2-byte length, 4 further bytes and 2 bytes per character, so a length of 5 takes
  // 16 bytes.
  auto name_fits = [&](uint64_t offset) {
    const uint64_t at = names + offset;
    if (at + 6 > size) return false;
    return at + 6 + 2ULL * GetBe16(b + at) <= size;
  };
  // Every node reachable from the root; each node is the child of one directory only, so
  // the walk is linear in the size of the file.
  std::vector<bool> claimed(node_count, false);
  claimed[0] = true;
  std::vector<uint32_t> pending{0};
  while (!pending.empty()) {
    const uint32_t index = pending.back();
    pending.pop_back();
    const uint8_t* node = b + tree + index * node_size;
    if (index != 0 && !name_fits(GetBe32(node))) return kBad;
    const uint16_t flags = GetBe16(node + 4);
    if (flags & 0x02) {
      const uint64_t count = GetBe32(node + 6), first = GetBe32(node + 10);
      // Keeps each queued index below node_count, so that the node reads above stay inside the
      // file.
      if (first + count > node_count) return kBad;
      for (uint64_t i = first; i < first + count; ++i) {
        // A second claim means a shared child or a cycle; refusing it guarantees that the walk
        // ends.
        if (claimed[i]) return kBad;
        claimed[i] = true;
        pending.push_back(static_cast<uint32_t>(i));
      }
    } else {
      const uint64_t at = data + GetBe32(node + 10);
      // The first test must come before GetBe32 reads the length, or that read itself could pass
      // the end.
      if (at + 4 > size || at + 4 + GetBe32(b + at) > size) return kBad;
    }
  }
  return err::kOk;
}

std::map<std::string, std::u16string> ParseResourceTexts(std::string_view utf8) {
  std::map<std::string, std::u16string> texts;
  size_t pos = 0;
  while (pos < utf8.size()) {
    size_t end = utf8.find('\n', pos);
    if (end == std::string_view::npos) end = utf8.size();
    std::string_view line = utf8.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The first equals sign separates key and text, so a=b=c gives key a and text b=c.
    const size_t eq = line.find('=');
    if (line.empty() || line.front() == '#' || eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq);
    while (!key.empty() && (key.front() == ' ' || key.front() == '\t')) key.remove_prefix(1);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
    if (key.empty()) continue;
    const std::u16string raw = FromUtf8(line.substr(eq + 1));
    std::u16string text;
    for (size_t i = 0; i < raw.size(); ++i) {
      // A lone backslash at the end has nothing to escape and is kept, as are both characters of
      // an unknown pair such as \q.
      if (raw[i] != u'\\' || i + 1 == raw.size()) {
        text += raw[i];
        continue;
      }
      switch (raw[++i]) {
        case u'n': text += u'\n'; break;
        case u'r': text += u'\r'; break;
        case u't': text += u'\t'; break;
        case u'\\': text += u'\\'; break;
        default: text += u'\\'; text += raw[i]; break;
      }
    }
    texts[std::string(key)] = std::move(text);
  }
  return texts;
}

}  // namespace talvo
