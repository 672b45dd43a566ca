/*
 * Gives the program's layers one shared set of result codes. They are plain constants of an
 * integer type, not an enum, so a system code that has no name here can still be passed along and
 * compared. IsProgramCode separates the two groups by one bit: 0x2000012F has it set, 23 does not.
 */
#pragma once
// The one error type of the program: an unsigned 32-bit code, 0 for success. Windows
// system codes pass through unchanged; 9000-9999 are name-resolution errors, 10000-11999
// socket errors, and codes with bit 29 set (0x2000xxxx) are the program's own.

#include <cstdint>

namespace talvo {

using ErrorCode = uint32_t;

namespace err {
// Windows system error codes the program meets.
inline constexpr ErrorCode kOk = 0;
inline constexpr ErrorCode kInvalidFunction = 1;
inline constexpr ErrorCode kFileNotFound = 2;
inline constexpr ErrorCode kPathNotFound = 3;
inline constexpr ErrorCode kTooManyOpenFiles = 4;
inline constexpr ErrorCode kAccessDenied = 5;
inline constexpr ErrorCode kInvalidHandle = 6;
// The memory error that ZlibError and the zlib engines report; kOutOfMemory is a separate Windows
// code, so a test for one does not catch the other.
inline constexpr ErrorCode kNotEnoughMemory = 8;
inline constexpr ErrorCode kInvalidData = 13;
inline constexpr ErrorCode kOutOfMemory = 14;
inline constexpr ErrorCode kNotSameDevice = 17;
inline constexpr ErrorCode kNoMoreFiles = 18;
inline constexpr ErrorCode kWriteProtect = 19;
inline constexpr ErrorCode kNotReady = 21;
// Windows' data error (cyclic redundancy check); entry streams also use it when an entry's CRC-32
// or size differs from its record.
inline constexpr ErrorCode kCrc = 23;
inline constexpr ErrorCode kSeek = 25;
inline constexpr ErrorCode kWriteFault = 29;
inline constexpr ErrorCode kReadFault = 30;
inline constexpr ErrorCode kGenFailure = 31;
inline constexpr ErrorCode kSharingViolation = 32;
inline constexpr ErrorCode kLockViolation = 33;
inline constexpr ErrorCode kHandleEof = 38;
inline constexpr ErrorCode kHandleDiskFull = 39;
inline constexpr ErrorCode kNotSupported = 50;
inline constexpr ErrorCode kDupName = 52;
inline constexpr ErrorCode kFileExists = 80;
inline constexpr ErrorCode kInvalidParameter = 87;
inline constexpr ErrorCode kBrokenPipe = 109;
inline constexpr ErrorCode kDiskFull = 112;
inline constexpr ErrorCode kInsufficientBuffer = 122;
inline constexpr ErrorCode kInvalidName = 123;
inline constexpr ErrorCode kDirNotEmpty = 145;
inline constexpr ErrorCode kBadPathname = 161;
inline constexpr ErrorCode kBusy = 170;
inline constexpr ErrorCode kAlreadyExists = 183;
// EntryNameToUtf8 returns this by UTF-8 bytes, not characters, so a name with many non-ASCII
// letters reaches the limit sooner.
inline constexpr ErrorCode kFilenameTooLong = 206;
inline constexpr ErrorCode kFileTooLarge = 223;
inline constexpr ErrorCode kMoreData = 234;
inline constexpr ErrorCode kNoMoreItems = 259;
inline constexpr ErrorCode kDirectory = 267;
// Windows reports this for I/O that was cancelled or whose thread ended; kCancelled (1223) stands
// for a cancel by the user, and kOperationAbortedByCall is the program's own code.
inline constexpr ErrorCode kOperationAborted = 995;
// On Windows this means an overlapped operation has started and is still running, not that it
// failed.
inline constexpr ErrorCode kIoPending = 997;
inline constexpr ErrorCode kBadDevice = 1200;
// From here some values stand out of numeric order; nothing depends on the order of the list.
inline constexpr ErrorCode kKeyDeleted = 1018;
inline constexpr ErrorCode kNoUnicodeTranslation = 1113;
inline constexpr ErrorCode kBadFormat = 11;
inline constexpr ErrorCode kDeviceNotConnected = 1167;
inline constexpr ErrorCode kCancelled = 1223;
// Distinct from kPasswordTooLong (1324) in the ZIP format header, which refuses a password before
// it is tried.
inline constexpr ErrorCode kWrongPassword = 1323;
inline constexpr ErrorCode kTimeout = 1460;
inline constexpr ErrorCode kUnsupportedType = 1630;
inline constexpr ErrorCode kNoSuchFileOrDirectory = 4312;
// Lies just above the socket range, and bit 29 is clear, so IsProgramCode is false for it.
inline constexpr ErrorCode kAborted = 12000;

// The program's own codes (bit 29 set).
inline constexpr ErrorCode kItemDiffersUnimportant = 0x20000064;
// Without bit 29 the codes form decimal blocks: 0x65 is 101 in this one.
inline constexpr ErrorCode kItemDiffers = 0x20000065;
inline constexpr ErrorCode kMissingInFirstSet = 0x20000066;
inline constexpr ErrorCode kMissingInSecondSet = 0x20000067;
inline constexpr ErrorCode kOnDeviceNotInSet = 0x20000068;
inline constexpr ErrorCode kInSetButExcluded = 0x20000069;
inline constexpr ErrorCode kRestoreWithErrors = 0x2000006A;
inline constexpr ErrorCode kSetNameInUse = 0x2000006B;
inline constexpr ErrorCode kNoFilesToBackup = 0x2000006C;
inline constexpr ErrorCode kLogEmpty = 0x2000006D;
inline constexpr ErrorCode kInSetNotOnDevice = 0x2000006E;
inline constexpr ErrorCode kInSetNotSelected = 0x2000006F;
inline constexpr ErrorCode kOperationAbortedByCall = 0x20000070;
inline constexpr ErrorCode kNoPower = 0x20000071;
inline constexpr ErrorCode kCardNotAvailable = 0x20000072;
inline constexpr ErrorCode kCancelledBeforeStart = 0x20000073;
inline constexpr ErrorCode kNeedsNewerVersion = 0x20000074;
inline constexpr ErrorCode kTooComplexToCompare = 0x20000075;
// The ZIP block, 301 (0x12D) to 305 (0x131).
inline constexpr ErrorCode kZipNoDirSignature = 0x2000012D;
inline constexpr ErrorCode kZipTruncated = 0x2000012E;
// Also the fallback of ZlibError, so any zlib status without a case of its own arrives as this
// code.
inline constexpr ErrorCode kZipCorrupted = 0x2000012F;
inline constexpr ErrorCode kZipEntryInUse = 0x20000130;
inline constexpr ErrorCode kZipUpdateAborted = 0x20000131;
// The FTP block, 501 (0x1F5) to 506 (0x1FA).
inline constexpr ErrorCode kFtpLoginRefused = 0x200001F5;
inline constexpr ErrorCode kFtpUnknownReply = 0x200001F6;
inline constexpr ErrorCode kFtpNoTls = 0x200001F7;
inline constexpr ErrorCode kFtpInvalidSet = 0x200001F8;
inline constexpr ErrorCode kFtpNoServer = 0x200001F9;
inline constexpr ErrorCode kFtpClosedByRemote = 0x200001FA;
// 0x3E8 is 1000, the start of the last block.
inline constexpr ErrorCode kItemUnchanged = 0x200003E8;
inline constexpr ErrorCode kItemDone = 0x200003E9;
}  // namespace err

// True for the program's own codes (the customer bit of Windows error codes).
constexpr bool IsProgramCode(ErrorCode code) { return (code & 0x20000000u) != 0; }

}  // namespace talvo
