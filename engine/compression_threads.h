#pragma once
// How many threads a backup deflates with: the processors available, capped by the DWORD
// "CompressionThreads" under HKEY_LOCAL_MACHINE\Software\Talvo\Backup (missing or 0: no
// cap). 1 means the worker writes every entry itself.
//
// Threading: any thread.

namespace talvo {

unsigned CompressionThreads();

}  // namespace talvo
