#pragma once
// A process that dies while it writes an archive leaves the archive's temporary copy
// ("REXP000.zip" to "REXP099.zip") behind; it never carries an archive's name, but it
// takes room and one of the hundred temporary names. The next backup into the set
// removes such copies before it writes anything.
//
// Threading: the operation's worker thread.

#include <string_view>

namespace talvo {

// Deletes the temporary archive copies in the set folder and its cluster folder. A copy
// that another open still holds cannot be deleted and stays.
void RemoveStaleTempArchives(std::u16string_view set_path);

}  // namespace talvo
