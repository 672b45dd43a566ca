/*
 * Compares character by character and, at each star, tries the rest of the pattern at one text
 * position after another. MatchFileFilter only rewrites special endings and then relies on the
 * same matcher.
 */
#include "project/wildcard.h"

#include <cstdint>
#include <vector>

#include "base/text.h"

namespace talvo {
namespace {

// Matches pattern[p..] against text[t..]. `memo` (when given) remembers the positions
// already known to fail, so that patterns with several stars stay polynomial.
class Matcher {
 public:
  Matcher(std::u16string_view text, std::u16string_view pattern, bool use_memo)
      : text_(text), pattern_(pattern) {
    // One row per pattern position and one column per text position, both ends included: "a**"
    // against "ab" takes 4 * 3 = 12 cells. An empty table means that nothing is remembered.
    if (use_memo) failed_.assign((pattern.size() + 1) * (text.size() + 1), 0);
  }

  bool Match(size_t p, size_t t) {
    for (; p < pattern_.size(); ++p) {
      const char16_t c = pattern_[p];
      if (c == u'*' || c == u'#') return MatchStar(p, t);
      if (t == text_.size()) return false;
      if (c != u'?' && ToLower(c) != ToLower(text_[t])) return false;
      ++t;
    }
    return t == text_.size();
  }

 private:
  bool MatchStar(size_t p, size_t t) {
    // The loop below needs text left, so "a**" fails on "a" at the first star, while on "ab" the
    // second star takes the "b".
    if (p + 1 == pattern_.size()) return pattern_[p] == u'*';
    for (; t < text_.size(); ++t) {
      if (!failed_.empty() && failed_[(p + 1) * (text_.size() + 1) + t]) continue;
      if (Match(p + 1, t)) return true;
      if (!failed_.empty()) failed_[(p + 1) * (text_.size() + 1) + t] = 1;
    }
    return false;
  }

  std::u16string_view text_;
  std::u16string_view pattern_;
  std::vector<uint8_t> failed_;
};

}  // namespace

bool MatchWildcard(std::u16string_view text, std::u16string_view pattern) {
  size_t stars = 0;
  // With a single star each text position is tried once, so remembering failures would gain
  // nothing.
  for (char16_t c : pattern) stars += (c == u'*' || c == u'#') ? 1 : 0;
  Matcher matcher(text, pattern, stars > 1);
  return matcher.Match(0, 0);
}

bool MatchFileFilter(std::u16string_view name, std::u16string_view filter) {
  // "log*.*" becomes "log*", and in the next case "log*." becomes "log*" as well, but only for
  // names without a dot.
  if (filter.ends_with(u"*.*")) return MatchWildcard(name, filter.substr(0, filter.size() - 2));
  if (filter.ends_with(u"*.")) {
    if (name.find(u'.') != std::u16string_view::npos) return false;
    return MatchWildcard(name, filter.substr(0, filter.size() - 1));
  }
  return MatchWildcard(name, filter);
}

}  // namespace talvo
