/*
 * Turns a numeric error code into its English text from a fixed table built at compile time.
 * SystemMessageText searches the table by halving, which works only while the rows stay in
 * ascending code order. The code keeps no state between calls and writes the caller's string only
 * when the code is found, so a caller must look at the returned bool before using the text.
 */
#include "platform/system/system_messages.h"

#include <algorithm>
#include <iterator>

#include "base/text.h"

namespace talvo::platform {
namespace {

struct Message {
  // The search key. The rows from 0x80090304 on stand last, so the type must hold such codes as
  // large positive numbers for the order to be right.
  ErrorCode code;
  // UTF-8 text in a string literal, so it lives as long as the program and is not freed. It is
  // handed out unchanged, so a new row must also leave out the line break at the end.
  const char* text;
};

// Sorted by code.
constexpr Message kMessages[] = {
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough storage is available to process this command."},
    {11, "An attempt was made to load a program with an incorrect format."},
    {13, "The data is invalid."},
    {14, "Not enough storage is available to complete this operation."},
    {15, "The system cannot find the drive specified."},
    {17, "The system cannot move the file to a different disk drive."},
    {18, "There are no more files."},
    {19, "The media is write protected."},
    {21, "The device is not ready."},
    {23, "Data error (cyclic redundancy check)."},
    {25, "The drive cannot locate a specific area or track on the disk."},
    {29, "The system cannot write to the specified device."},
    {30, "The system cannot read from the specified device."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of the file."},
    {38, "Reached the end of the file."},
    {39, "The disk is full."},
    {50, "The request is not supported."},
    {53, "The network path was not found."},
    {80, "The file exists."},
    {82, "The directory or file cannot be created."},
    {87, "The parameter is incorrect."},
    {109, "The pipe has been ended."},
    {112, "There is not enough space on the disk."},
    {120, "This function is not supported on this system."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {131, "An attempt was made to move the file pointer before the beginning of the file."},
    {145, "The directory is not empty."},
    {161, "The specified path is invalid."},
    {170, "The requested resource is in use."},
    {183, "Cannot create a file when that file already exists."},
    {206, "The filename or extension is too long."},
    {223, "The file size exceeds the limit allowed and cannot be saved."},
    {234, "More data is available."},
    {258, "The wait operation timed out."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {995, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {997, "Overlapped I/O operation is in progress."},
    {1009, "The configuration registry database is corrupt."},
    {1010, "The configuration registry key is invalid."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1113, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {1167, "The device is not connected."},
    {1200, "The specified device name is invalid."},
    {1223, "The operation was canceled by the user."},
    {1236, "The network connection was aborted by the local system."},
    {1323, "Unable to update the password. The value provided as the current password is incorrect."},
    {1324, "Unable to update the password. The value provided for the new password contains values that are not allowed in passwords."},
    {1392, "The file or directory is corrupted and unreadable."},
    {1460, "This operation returned because the timeout period expired."},
    {1722, "The RPC server is unavailable."},
    {0x80090304, "The Local Security Authority cannot be contacted."},
    {0x80090322, "The target principal name is incorrect."},
    {0x80090325, "The certificate chain was issued by an authority that is not trusted."},
    {0x80090326, "The message received was unexpected or badly formatted."},
    {0x80090328, "The received certificate has expired."},
};

}  // namespace

// `text` is dereferenced on a match, so it must not be null. For a code without a row it keeps its
// old content: 5 gives "Access is denied.", while 7 gives false and no text.
bool SystemMessageText(ErrorCode code, std::u16string* text) {
  // Gives the first row whose code is not less than the wanted one. A row added out of order could
  // hide codes that are present. The lambda compares a row with a bare code, so no Message has to
  // be built for the search.
  const auto it = std::lower_bound(std::begin(kMessages), std::end(kMessages), code,
                                   [](const Message& m, ErrorCode c) { return m.code < c; });
  // A gap still yields a row: 7 lands on the row for 8, so the codes must be compared. A code
  // above 0x80090328 yields the end, which is tested first because it cannot be dereferenced.
  if (it == std::end(kMessages) || it->code != code) return false;
  *text = FromUtf8(it->text);
  return true;
}

}  // namespace talvo::platform
