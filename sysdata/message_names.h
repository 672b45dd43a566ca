#pragma once
// Names in the message store that carry object identifiers, rewritten after a restore
// gave the identifiers anew: message files ("<16 hex digits>.mpb" holding a message OID,
// "<8 hex>?<8 hex>.att" holding two) and the POP account databases ("POP:<hex digits>...",
// whose number's upper 32 bits are an OID). A name whose identifiers the map does not know
// stays as it is.
//
// Pure functions; thread-safe.

#include <string>
#include <string_view>

#include "sysdata/oid_map.h"

namespace talvo {

// The new file name (without folder) of a message file, or `name` itself.
std::u16string RenamedMessageFile(std::u16string_view name, const OidMap& map);

// The new name of a message database, or `name` itself.
std::u16string RenamedPopDatabase(std::u16string_view name, const OidMap& map);

}  // namespace talvo
