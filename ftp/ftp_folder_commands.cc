// Folder and file commands of a session: CWD with its retry from the start folder, MKD,
// RNFR/RNTO, and DELE with its fall-backs.

#include "ftp/ftp_code_page.h"
#include "ftp/ftp_session.h"

namespace talvo {

ErrorCode FtpSession::ChangeToServerPath(const std::string& path, int* code) {
  return Command("CWD", path, code);
}

// The return value of Command tells whether the exchange worked, while `code` is what the server
// answered, so both are checked after each CWD.
ErrorCode FtpSession::ChangeFolder(std::u16string_view path, bool retry) {
  std::string server_path;
  ErrorCode rc = ServerPath(path, &server_path);
  if (rc != 0) return rc;
  int code = 0;
  rc = ChangeToServerPath(server_path, &code);
  if (rc != 0) return rc;
  if (code == 550 && retry) {
    // Back to the start folder, then once more.
    std::string start;
    rc = ServerPath(u"/", &start);
    if (rc == 0) rc = ChangeToServerPath(start, &code);
    if (rc != 0) return rc;
    if (code == 250) {
      rc = ChangeToServerPath(server_path, &code);
      if (rc != 0) return rc;
    } else {
      // Whatever the start folder's CWD answered is replaced by the original refusal. A 200 would
      // otherwise pass the 2xx test below although the session is not in `path`.
      code = 550;
    }
  }
  return code / 100 == 2 ? 0 : FtpReplyError(code);
}

ErrorCode FtpSession::MakeFolder(std::u16string_view parent, std::u16string_view name) {
  ErrorCode rc = ChangeFolder(parent, true);
  if (rc != 0) return rc;
  const std::string bytes = FtpEncode(name, code_page_);
  // The limit counts encoded bytes, not characters: in UTF-8 an "ä" takes two.
  if (bytes.size() > kFtpNameMax) return err::kFilenameTooLong;
  int code = 0;
  rc = Command("MKD", bytes, &code);
  if (rc != 0) return rc;
  return code == 257 ? 0 : FtpReplyError(code);
}

ErrorCode FtpSession::Rename(std::u16string_view folder, std::u16string_view old_name,
                             std::u16string_view new_name) {
  ErrorCode rc = ChangeFolder(folder, true);
  if (rc != 0) return rc;
  const std::string from = FtpEncode(old_name, code_page_);
  const std::string to = FtpEncode(new_name, code_page_);
  // Both names are checked before RNFR goes out, so the server is not left waiting for an RNTO.
  if (from.size() > kFtpNameMax || to.size() > kFtpNameMax) return err::kFilenameTooLong;
  int code = 0;
  rc = Command("RNFR", from, &code);
  if (rc != 0) return rc;
  if (code != 350) return FtpReplyError(code);
  rc = Command("RNTO", to, &code);
  if (rc != 0) return rc;
  return code == 250 ? 0 : FtpReplyError(code);
}

// Tries up to three commands: DELE with the full path, DELE with the bare name from its folder,
// then RMD. The working folder may have changed afterwards, and the error returned at the end is
// the one for RMD.
ErrorCode FtpSession::Delete(std::u16string_view path) {
  std::string server_path;
  ErrorCode rc = ServerPath(path, &server_path);
  if (rc != 0) return rc;
  int code = 0;
  rc = Command("DELE", server_path, &code);
  if (rc != 0) return rc;
  if (code == 250) return 0;

  const size_t slash = path.rfind(u'/');
  if (code == 550 && !server_path.empty() && server_path[0] == '/' &&
      slash != std::u16string_view::npos) {
    // Some servers delete only names in the working folder.
    rc = ChangeFolder(path.substr(0, slash), false);
    if (rc == 0) {
      rc = Command("DELE", FtpEncode(path.substr(slash + 1), code_page_), &code);
      if (rc != 0) return rc;
      if (code == 250) return 0;
    } else if (!control_) {
      // Without a control connection nothing more can be sent. If only the CWD was refused, RMD is
      // still tried.
      return rc;
    }
  }
  // Perhaps a folder: from the start folder, RMD.
  std::string start;
  rc = ServerPath(u"/", &start);
  if (rc == 0) rc = ChangeToServerPath(start, &code);
  // A refused CWD does not matter here, only a lost connection does. Moving away first avoids
  // removing the folder the session is working in.
  if (rc != 0 && !control_) return rc;
  rc = Command("RMD", server_path, &code);
  if (rc != 0) return rc;
  return code == 250 ? 0 : FtpReplyError(code);
}

}  // namespace talvo
