/*
 * Selects items by patterns: each pattern is first brought to one form, then tested against each
 * item's path.
 */
#include "restore/item_patterns.h"

#include "base/text.h"
#include "core/device_paths.h"
#include "project/wildcard.h"

namespace talvo {
namespace {

bool HasWildcard(std::u16string_view pattern) { return pattern.find_first_of(u"*?") != std::u16string_view::npos; }

}  // namespace

std::u16string NormalizeItemPattern(std::u16string_view pattern) {
  std::u16string out(pattern);
  for (char16_t& c : out) {
    if (c == u'/') c = u'\\';
  }
  // "My Documents/Personal/" becomes "\My Documents\Personal". An empty pattern becomes "\", which
  // names every item.
  if (out.empty() || out[0] != u'\\') out.insert(out.begin(), u'\\');
  return WithoutTrailingBackslash(out);
}

bool PatternNamesItem(std::u16string_view pattern, const BackupItem& item) {
  const std::u16string path = WithoutTrailingBackslash(item.path);
  if (pattern == u"\\") return true;
  if (!HasWildcard(pattern)) {
    // The backslash test keeps "\My Doc" from naming "\My Documents\a.txt", where the character
    // after the prefix is "u".
    return EqualsNoCase(path, pattern) ||
           (path.size() > pattern.size() && StartsWithNoCase(path, pattern) && path[pattern.size()] == u'\\');
  }
  // The path itself, or any folder above it.
  for (std::u16string_view p = path; p.size() > 1;) {
    if (MatchWildcard(p, pattern)) return true;
    const size_t cut = p.rfind(u'\\');
    if (cut == 0 || cut == std::u16string_view::npos) break;
    p = p.substr(0, cut);
  }
  return false;
}

size_t SelectItemsByPatterns(const std::vector<std::u16string>& patterns, ItemList* items,
                             std::vector<std::u16string>* unmatched) {
  std::vector<std::u16string> normalized;
  for (const std::u16string& p : patterns) normalized.push_back(NormalizeItemPattern(p));
  std::vector<bool> used(normalized.size(), false);
  size_t selected = 0;
  for (auto& item : *items) {
    bool named = normalized.empty();
    // No early exit after a match: each pattern that names the item must be marked as used, or it
    // would be reported as unmatched.
    for (size_t i = 0; i < normalized.size(); ++i) {
      if (PatternNamesItem(normalized[i], *item)) {
        named = true;
        used[i] = true;
      }
    }
    item->selected = named ? 1 : 0;
    if (named) ++selected;
  }
  if (unmatched != nullptr) {
    unmatched->clear();
    for (size_t i = 0; i < patterns.size(); ++i) {
      if (!used[i]) unmatched->push_back(patterns[i]);
    }
  }
  return selected;
}

}  // namespace talvo
