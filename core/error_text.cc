/*
 * Turns numeric codes into text for the user. ErrorText tries the socket range, the DNS range, the
 * fixed table and then the system's own message, and falls back to the bare code. ShowError wraps
 * that text in a message box and picks the icon from the code. ExceptionName is separate and
 * serves processor exception codes. There is no shared mutable state.
 */
#include "core/error_text.h"

#include "base/format.h"
#include "core/prompter.h"
#include "platform/system/system_messages.h"

namespace talvo {
namespace {

struct FixedText {
  ErrorCode code;
  const char16_t* text;
};

// Searched from the top, first match wins. Codes from 9000 to 11999 are answered before the
// search, so an entry in that range would have no effect; 12000 lies just outside it.
constexpr FixedText kFixedTexts[] = {
    {0, u"ok"},
    {2, u"FileNotFound"},
    {3, u"FileNotFound"},
    {8, u"NoMemory"},
    {14, u"NoMemory"},
    {19, u"WriteProtected"},
    {30, u"ReadFault"},
    {39, u"DiskFull"},
    {112, u"DiskFull"},
    {4312, u"No such file or directory"},
    {12000, u"Aborted"},
    {err::kRestoreWithErrors,
     u"Restore completed with errors.\n\nTry Restore > Verify to restore just the differences"},
    {err::kSetNameInUse, u"Backup set name in use.\n\nPlease wait 1 minute and retry."},
    {err::kNoFilesToBackup, u"No files to backup.\nCheck file selection!"},
    {err::kLogEmpty, u"Project log is empty"},
    {err::kOperationAbortedByCall, u"Aborted"},
    {err::kNoPower, u"No power"},
    {err::kCardNotAvailable, u"Card not available"},
    {err::kTooComplexToCompare, u"Too complex to compare"},
    {err::kZipNoDirSignature, u"CorruptedZip"},
    {err::kZipTruncated, u"CorruptedZip"},
    {err::kZipCorrupted, u"CorruptedZip"},
    {err::kZipEntryInUse, u"ZipUpdateFailed"},
    {err::kZipUpdateAborted, u"ZipUpdateFailed"},
    {err::kFtpLoginRefused, u"Invalid password"},
    {err::kFtpUnknownReply, u"Unknown Ftp reply"},
    {err::kFtpNoTls, u"SSL not supported"},
    {err::kFtpInvalidSet, u"Invalid backupset"},
    {err::kFtpNoServer, u"No Ftp server defined"},
    {err::kFtpClosedByRemote, u"SocketClosedByRemote (Server interrupted the connection.)"},
};

// Returns a string literal, never null. An unlisted code gives "", which leaves just the bracketed
// number in ErrorText.
const char16_t* SocketErrorName(ErrorCode code) {
  switch (code) {
    case 10024: return u"Too many open sockets";
    case 10050: return u"NoInternetConnection";
    case 10053: return u"ConnectionAborted";
    case 10054: return u"ConnectionResetByRemote";
    case 10058: return u"ConnectionShutdown";
    case 10060: return u"ConnectionTimeout";
    case 10061: return u"ConnectionRefused";
    case 10064:
    case 10065: return u"Unreachable host";
    case 11001: return u"UnknownHost";
    default: return u"";
  }
}

}  // namespace

std::u16string ErrorText(ErrorCode code) {
  if (code >= 10000 && code <= 11999) {
    // Code 10060 gives "[SocketErr 0x274c] ConnectionTimeout".
    return Format(u"[SocketErr 0x%x] ", code) + SocketErrorName(code);
  }
  if (code >= 9000 && code <= 9999) return Format(u"[DNS Err 0x%x]", code);
  for (const FixedText& t : kFixedTexts) {
    if (t.code == code) return t.text;
  }
  std::u16string message;
  // The leading space separates the bracket from a system message; the last return drops it when
  // there is no message.
  const std::u16string bracket = Format(u" [Err 0x%x]", code);
  if (platform::SystemMessageText(code, &message)) {
    // The system's message is shown in one line and at most 240 characters.
    for (auto& c : message) {
      if (c == u'\r' || c == u'\n') c = u' ';
    }
    // The cut comes before the bracket is appended, so the code stays readable however long the
    // message is.
    if (message.size() > 240) message.resize(240);
    return message + bracket;
  }
  return bracket.substr(1);
}

// Prefix "Copy" with code 2 shows "Copy", a line break and "FileNotFound" under the stop icon.
void ShowError(Prompter* owner, std::u16string_view prefix, std::u16string_view caption, ErrorCode code) {
  if (owner == nullptr) return;
  const std::u16string text = ErrorText(code);
  const std::u16string message = prefix.empty() ? text : Format(u"%s\n%s", prefix, text);
  uint32_t icon = kMbIconStop;
  // The user's cancel, an incoming call and a set name still in use are not failures of the work
  // itself, so they get the milder icon.
  if (code == err::kAborted || code == err::kOperationAbortedByCall || code == err::kSetNameInUse) {
    icon = kMbIconExclamation;
  } else if (code == 0) {
    icon = kMbIconInformation;
  }
  owner->ShowMessage(message, caption.empty() ? std::u16string_view(u"Error") : caption, kMbOk | icon);
}

// Returns literals that need no freeing, and a general text for an unlisted code, so the result
// can be used without a null check. Five floating point codes share one text; division by zero and
// stack faults have their own.
const char16_t* ExceptionName(uint32_t code) {
  switch (code) {
    case 0xC0000005: return u"Access violation";
    case 0x80000002: return u"misaligned data";
    case 0x80000003: return u"breakpoint encountered";
    case 0x80000004: return u"trace exception";
    case 0xC0000025: return u"noncontinuable exception";
    case 0xC000008C: return u"array bounds exceeded";
    case 0xC000008D:
    case 0xC000008F:
    case 0xC0000090:
    case 0xC0000091:
    case 0xC0000093: return u"floating point EXCEPTION";
    case 0xC000008E: return u"(float) zero division";
    case 0xC0000092: return u"stack over/underflow";
    case 0xC0000094: return u"(int) zero division";
    case 0xC0000095: return u"integer overflow";
    case 0xC0000096: return u"privileged instruction";
    default: return u"unknown exception";
  }
}

}  // namespace talvo
