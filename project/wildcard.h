#pragma once
// The case-insensitive matcher of the exclusion list and the selection filters.
//
// Pattern characters: "?" matches any one character (not the end of the text); "*"
// matches any run of characters, also none; "#" is a "*" that, at the very end of a
// pattern, matches nothing (so a pattern ending in "#" never matches). A "*" or "#"
// followed by more pattern needs at least one character of text left. Every other
// character matches itself without regard to case.
//
// Pure and thread-safe.

#include <string_view>

namespace talvo {

// True when `pattern` matches the whole of `text`.
bool MatchWildcard(std::u16string_view text, std::u16string_view pattern);

// The file-name filters of the "Select by Filter" dialog, on top of MatchWildcard: a
// filter ending in "*.*" drops the ".*" (so it also matches names without a dot); a filter
// ending in "*." matches only names that hold no dot (the final dot is dropped first).
bool MatchFileFilter(std::u16string_view name, std::u16string_view filter);

}  // namespace talvo
