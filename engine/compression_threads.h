#pragma once
// How many threads a backup deflates with, and a restore, verify or integrity check reads
// the set's archives with: the processors available, capped by the DWORD
// "CompressionThreads" under HKEY_LOCAL_MACHINE\Software\Talvo\Backup (missing or 0: no
// cap). 1 means the worker writes (or reads) every entry itself.
//
// Threading: any thread.

namespace talvo {

unsigned CompressionThreads();

}  // namespace talvo
