/*
 * Takes device paths apart and matches names against wildcards, working on strings alone without
 * touching a file.
 */
#include "base/text.h"
#include "platform/fs/file_system_impl.h"

namespace talvo::platform {

// Separators at the end or in a row, and "." parts, add nothing: `\a\\.\b/` gives "a" and "b", and
// `\` alone gives an empty list with success. On an error, parts may hold the names found so far.
ErrorCode SplitDevicePath(std::u16string_view path, std::vector<std::u16string>* parts) {
  parts->clear();
  if (path.empty() || (path[0] != u'\\' && path[0] != u'/')) return err::kBadPathname;
  std::u16string current;
  auto finish = [&]() -> ErrorCode {
    if (current.empty() || current == u".") {
      current.clear();
      return 0;
    }
    // "..", "...": names of dots only would climb or confuse; none is a real name.
    if (current.find_first_not_of(u'.') == std::u16string::npos) return err::kBadPathname;
    if (current.size() > 255) return err::kFilenameTooLong;
    parts->push_back(std::move(current));
    current.clear();
    return 0;
  };
  for (const char16_t c : path) {
    if (c == u'\\' || c == u'/') {
      if (ErrorCode e = finish()) return e;
      continue;
    }
    if (c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|' ||
        c == u'?' || c == u'*') {
      return err::kInvalidName;
    }
    current.push_back(c);
  }
  return finish();
}

bool MatchNamePattern(std::u16string_view pattern, std::u16string_view name) {
  if (pattern == u"*" || pattern == u"*.*") return true;
  // Iterative matcher with backtracking to the last '*'.
  size_t p = 0, n = 0, star = std::u16string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == u'?' || ToLower(pattern[p]) == ToLower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      mark = n;
    } else if (star != std::u16string_view::npos) {
      // A mismatch after a star goes back and lets the star take one more character. With "a*c"
      // and "abc", c fails on b, mark goes from 1 to 2, and c then matches.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace talvo::platform
