#pragma once
// The one guard against processor exceptions: the main window is created and runs inside
// it, so that an access violation there ends in a message and an orderly shut-down rather
// than a lost program. Only faults of the guarded thread are caught; a fault of any other
// thread ends the process as it would without the guard.
//
// Threading: one guard at a time, on the thread that calls RunGuarded.

#include <cstdint>

namespace talvo {

// Runs body(context). Returns 0 when it returned, or the device's code of the processor
// exception that abandoned it (0xC0000005 access violation, 0xC0000094 integer division
// by zero, ...), for ExceptionName. What the body had on its stack is not destroyed.
uint32_t RunGuarded(void (*body)(void* context), void* context);

}  // namespace talvo
