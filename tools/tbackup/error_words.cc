/*
 * Turns an error code into a name and a few words for the user. ErrorPhrase joins the results of
 * ErrorWords and ErrorName, which both look in the kWords table first but fall back separately:
 * the name to a code range, the program's own text or the bare number, the words to the system's
 * message, a code range or the program's text. Message texts used as words pass through AsPhrase
 * so that they fit into a sentence; the table's words are returned unchanged and must be written
 * in that form.
 */
#include "tools/tbackup/error_words.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "base/text.h"
#include "core/error_text.h"
#include "platform/system/system_messages.h"

namespace talvo::cli {
namespace {

// `name` must not be null, because ErrorName builds a string from it without a test; `words` may
// be.
struct Words {
  ErrorCode code;
  const char* name;
  const char* words;  // null: the system's message, made a phrase
};

// Sorted by code.
constexpr Words kWords[] = {
    {0, "ERROR_SUCCESS", "done"},
    {1, "ERROR_INVALID_FUNCTION", "the operation is not supported"},
    {2, "ERROR_FILE_NOT_FOUND", "it does not exist"},
    {3, "ERROR_PATH_NOT_FOUND", "the folder does not exist"},
    {4, "ERROR_TOO_MANY_OPEN_FILES", "too many files are open"},
    {5, "ERROR_ACCESS_DENIED", "access is denied"},
    {6, "ERROR_INVALID_HANDLE", nullptr},
    {8, "ERROR_NOT_ENOUGH_MEMORY", "there is not enough memory"},
    {11, "ERROR_BAD_FORMAT", nullptr},
    {13, "ERROR_INVALID_DATA", "the data is not valid"},
    {14, "ERROR_OUTOFMEMORY", "there is not enough memory"},
    {17, "ERROR_NOT_SAME_DEVICE", "it cannot be moved to another volume"},
    {18, "ERROR_NO_MORE_FILES", "there are no more files"},
    {19, "ERROR_WRITE_PROTECT", "the storage is write-protected"},
    {21, "ERROR_NOT_READY", "the storage is not ready"},
    {23, "ERROR_CRC", "the data is damaged (its checksum does not match)"},
    {25, "ERROR_SEEK", nullptr},
    {29, "ERROR_WRITE_FAULT", "the storage cannot be written"},
    {30, "ERROR_READ_FAULT", "it cannot be read (damaged or too short)"},
    {31, "ERROR_GEN_FAILURE", "the storage does not work"},
    {32, "ERROR_SHARING_VIOLATION", "the file is in use by another program"},
    {33, "ERROR_LOCK_VIOLATION", "another program has locked part of the file"},
    {38, "ERROR_HANDLE_EOF", "the file ends too early"},
    {39, "ERROR_HANDLE_DISK_FULL", "the storage is full"},
    {50, "ERROR_NOT_SUPPORTED", "this is not supported"},
    {80, "ERROR_FILE_EXISTS", "it exists already"},
    {87, "ERROR_INVALID_PARAMETER", "an argument is not valid"},
    {109, "ERROR_BROKEN_PIPE", "the other side has gone"},
    {112, "ERROR_DISK_FULL", "there is not enough space on the storage"},
    {122, "ERROR_INSUFFICIENT_BUFFER", nullptr},
    {123, "ERROR_INVALID_NAME", "the name is not valid"},
    {145, "ERROR_DIR_NOT_EMPTY", "the folder is not empty"},
    {161, "ERROR_BAD_PATHNAME", "the path is not valid"},
    {170, "ERROR_BUSY", "another operation is running"},
    {183, "ERROR_ALREADY_EXISTS", "it exists already"},
    {206, "ERROR_FILENAME_EXCED_RANGE", "the name is too long"},
    {223, "ERROR_FILE_TOO_LARGE", "the file is too large"},
    {234, "ERROR_MORE_DATA", nullptr},
    {259, "ERROR_NO_MORE_ITEMS", "there are no more items"},
    {267, "ERROR_DIRECTORY", "the folder name is not valid"},
    {995, "ERROR_OPERATION_ABORTED", "the operation was stopped"},
    {997, "ERROR_IO_PENDING", nullptr},
    {1009, "ERROR_BADDB", "the registry is damaged"},
    {1010, "ERROR_BADKEY", "the registry key is not valid"},
    {1018, "ERROR_KEY_DELETED", "the registry key was deleted"},
    {1113, "ERROR_NO_UNICODE_TRANSLATION", "a name cannot be converted"},
    {1167, "ERROR_DEVICE_NOT_CONNECTED", "the device is not connected"},
    {1200, "ERROR_BAD_DEVICE", "the device name is not valid"},
    {1223, "ERROR_CANCELLED", "cancelled"},
    {1323, "ERROR_WRONG_PASSWORD", "the password is wrong"},
    {1324, "ERROR_ILL_FORMED_PASSWORD", "the password is not allowed"},
    {1392, "ERROR_FILE_CORRUPT", "the file is damaged"},
    {1460, "ERROR_TIMEOUT", "it took too long"},
    {4312, "ERROR_OBJECT_NOT_FOUND", "it does not exist"},
    {10024, "WSAEMFILE", "too many connections are open"},
    {10050, "WSAENETDOWN", "there is no network connection"},
    {10053, "WSAECONNABORTED", "the connection was aborted"},
    {10054, "WSAECONNRESET", "the server reset the connection"},
    {10058, "WSAESHUTDOWN", "the connection was shut down"},
    {10060, "WSAETIMEDOUT", "the server did not answer in time"},
    {10061, "WSAECONNREFUSED", "the server refused the connection"},
    {10064, "WSAEHOSTDOWN", "the server is down"},
    {10065, "WSAEHOSTUNREACH", "the server cannot be reached"},
    {11001, "WSAHOST_NOT_FOUND", "the server's name is unknown"},
    {12000, "Aborted", "stopped"},
    {err::kRestoreWithErrors, "Restore completed with errors", "some items could not be restored"},
    {err::kSetNameInUse, "Backup set name in use", "a backup set of this minute exists already"},
    {err::kNoFilesToBackup, "No files to backup", "the selection holds nothing to back up"},
    {err::kLogEmpty, "Project log is empty", "the project's log is empty"},
    {err::kOperationAbortedByCall, "Aborted by call", "a phone call stopped the operation"},
    {err::kNoPower, "No power", "the battery is too low"},
    {err::kCardNotAvailable, "Card not available", "the storage card is not available"},
    {err::kTooComplexToCompare, "Too complex to compare", "it is too complex to compare"},
    {err::kZipNoDirSignature, "CorruptedZip", "the archive is damaged (no directory)"},
    {err::kZipTruncated, "CorruptedZip", "the archive is damaged (cut short)"},
    {err::kZipCorrupted, "CorruptedZip", "the archive is damaged"},
    {err::kZipEntryInUse, "ZipUpdateFailed", "the archive cannot be updated"},
    {err::kZipUpdateAborted, "ZipUpdateFailed", "the archive update was stopped"},
    {err::kFtpLoginRefused, "Invalid password", "the server refused the login"},
    {err::kFtpUnknownReply, "Unknown Ftp reply", "the server gave a reply that is not understood"},
    {err::kFtpNoTls, "SSL not supported", "the server does not offer TLS"},
    {err::kFtpInvalidSet, "Invalid backupset", "the server's copy of the set is not valid"},
    {err::kFtpNoServer, "No Ftp server defined", "no FTP server is set up"},
    {err::kFtpClosedByRemote, "SocketClosedByRemote", "the server closed the connection"},
};

// The binary search relies on the table's order: an entry in the wrong place may not be found, and
// of two entries with the same code only the first is returned. Looking up 7 stops at the entry
// for 8, the codes differ, and the result is null.
const Words* Find(ErrorCode code) {
  const auto it = std::lower_bound(std::begin(kWords), std::end(kWords), code,
                                   [](const Words& w, ErrorCode c) { return w.code < c; });
  // lower_bound returns the end when every code in the table is smaller, so that test has to come
  // before `it` is read.
  return it != std::end(kWords) && it->code == code ? it : nullptr;
}

// "The disk is full." -> "the disk is full".
std::string AsPhrase(std::string text) {
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  // The first letter is lowered only if the second is not a capital, which protects abbreviations:
  // "The disk" becomes "the disk", while "TLS failed" stays as it is. The casts are needed because
  // the character functions are undefined for negative values, which bytes of UTF-8 text can have
  // where char is signed.
  if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
      !std::isupper(static_cast<unsigned char>(text[1]))) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

}  // namespace

// The table goes first, so a listed code always has its fixed name. After it come the
// name-resolution range, where 9003 gives "WSA_DNS_9003", then the program's own codes, and last
// the plain number, so every code gets some name.
std::string ErrorName(ErrorCode code) {
  if (const Words* w = Find(code)) return w->name;
  if (code >= 9000 && code <= 9999) return "WSA_DNS_" + std::to_string(code);
  if (IsProgramCode(code)) {
    std::string text = ToUtf8(ErrorText(code));
    const size_t line = text.find('\n');
    // A name has to fit into the parentheses of a one-line message, so only the first line is
    // kept: "Title\nDetails" gives "Title".
    if (line != std::string::npos) text.resize(line);
    return text;
  }
  return "ERROR_" + std::to_string(code);
}

std::string ErrorWords(ErrorCode code) {
  const Words* w = Find(code);
  // An entry with null words falls through to the sources below. Code 6 therefore takes its name
  // from the table but its words from elsewhere.
  if (w != nullptr && w->words != nullptr) return w->words;
  std::u16string message;
  // The system is asked before the range test below, so its own message for a name-resolution code
  // wins over the general phrase.
  if (platform::SystemMessageText(code, &message)) return AsPhrase(ToUtf8(message));
  if (code >= 9000 && code <= 9999) return "the server's name cannot be resolved";
  std::string text = ToUtf8(ErrorText(code));
  // Unlike in ErrorName the whole text is kept, with its lines joined: "Title\nDetails." becomes
  // "Title Details." here and "title Details" after AsPhrase.
  std::replace(text.begin(), text.end(), '\n', ' ');
  return AsPhrase(text);
}

// The two halves may come from different sources: when the system has no message for 9003, the
// result is "the server's name cannot be resolved (WSA_DNS_9003)".
std::string ErrorPhrase(ErrorCode code) { return ErrorWords(code) + " (" + ErrorName(code) + ")"; }

}  // namespace talvo::cli
