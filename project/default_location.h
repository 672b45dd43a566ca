#pragma once
// Where the default project's folder is: "TalvoBackup\Default\" on internal storage or on
// a card, wherever one exists; the user picks when there are several.
//
// Threading: the window thread.

#include <string>

namespace talvo {

class Prompter;

// The existing Default folders are the candidates, internal storage first, then each
// card. Several: the user picks one (a cancelled or missing choice, and no prompter, take
// the first card candidate when internal storage was one, else the first). One: that one.
// None: the first card, else internal storage. The path ends in a backslash.
std::u16string FindDefaultLocation(Prompter* prompter);

}  // namespace talvo
