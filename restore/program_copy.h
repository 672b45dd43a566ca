#pragma once
// After a backup onto a storage card, the offer to put the program itself beside the
// sets, so that a device that lost everything can start it from the card to restore.
// Nothing is offered when the card already holds this version or a later one.
//
// Threading: the window thread.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/error_code.h"

namespace talvo {

namespace platform {
class Device;
}
class Prompter;

// The high 32 bits of this program's product version: 2.10.
inline constexpr uint32_t kProgramProductVersion = 0x0002000A;

// The high 32 bits of the product version in a program file's fixed version record (the
// record that begins with the signature 0xFEEF04BD); 0 for a file that is missing or has
// no such record.
uint32_t ProgramProductVersion(platform::Device& device, std::u16string_view path);
// The same for bytes of such a file; *found tells whether a whole record was there.
uint32_t FindProductVersion(const uint8_t* data, size_t size, bool* found);

// Offers to copy `program_path` into the first folder of `set_path` below its card's root
// ("\Storage Card\TalvoBackup\" for a set under it), asking `owner`. 0 when the set is on
// no card, the card's copy is current, the user declined (or nobody can be asked), or the
// copy was made; the copy's error otherwise.
ErrorCode OfferProgramCopy(platform::Device& device, std::u16string_view set_path, std::u16string_view program_path,
                           Prompter* owner);

}  // namespace talvo
