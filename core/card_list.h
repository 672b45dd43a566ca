#pragma once
// The storage cards of the device: their roots ("\Storage Card\"), rebuilt at start-up and
// when the user interface learns that storage changed, and their identities.
//
// Threading: rebuilt by the window thread; read by any thread (guarded inside).

#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"

namespace talvo {

// Rebuilds the process-wide card list from the device's flash-card enumeration.
void RefreshCardList();
int CardCount();
// The root of card `index` ("\Storage Card\"), or "" for an index out of range.
std::u16string CardRoot(int index);
// The index of the card whose root begins `path` (compared with case), or -1.
int CardIndexForPath(std::u16string_view path);
// The card's identity: manufacturer id followed by serial number, single-byte characters.
// 3 when the path is on no card.
ErrorCode GetCardIdForPath(std::u16string_view path, std::string* identity);

}  // namespace talvo
