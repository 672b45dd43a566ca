#pragma once
// The databases whose record identifiers a restore enters into the volume's OidMap, and
// the properties of theirs that hold identifiers of other records, rewritten once all
// databases are back. A database matches a row when its name begins with the row's name
// and, for a row with a suffix, also ends with the suffix and is longer than it (both
// without regard to case); rows are tried in order and the first match counts.
//
// Pure data; thread-safe.

#include <cstdint>
#include <span>
#include <string_view>

namespace talvo {

struct OidReferenceRow {
  std::u16string_view prefix;
  std::u16string_view suffix;        // empty: none
  std::span<const uint16_t> properties;  // identifiers of the properties holding OIDs
};

// The row `database_name` matches, or null.
const OidReferenceRow* MatchOidReferenceRow(std::u16string_view database_name);

}  // namespace talvo
