#pragma once
// `tbackup ftp` commands of the mirror of backup sets on the FTP server:
//
//   tbackup ftp sets [--all]               the sets on the device, on the server or both
//   tbackup ftp upload SET                 copy a set to the server (an update when it is there)
//   tbackup ftp update SET [--into REMOTE] update the set's copy on the server, or another
//                                          remote set (renamed to SET) so unchanged archives stay
//   tbackup ftp download REMOTE            fetch a set from the server (an update when it is here)
//   tbackup ftp delete REMOTE              delete a set on the server
//
// They keep the rules of the program's FTP Backup Sets view (ftp/mirror_view_rules.h) and
// run as operations of the driver with the command's progress and Ctrl-C.

#include "tools/tbackup/command.h"

namespace talvo::cli {

const Command& FtpSetsCommand();
const Command& FtpUploadCommand();
const Command& FtpUpdateCommand();
const Command& FtpDownloadCommand();
const Command& FtpDeleteCommand();

}  // namespace talvo::cli
