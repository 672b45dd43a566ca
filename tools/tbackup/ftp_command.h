#pragma once
// `tbackup ftp`: the FTP mirror's connection settings and their test.
//
//   tbackup ftp setup [OPTIONS]   set the settings (no options: show them)
//   tbackup ftp test              log in with the stored settings
//   tbackup ftp log FOLDER [--clear]
//                                 show (and optionally delete) a folder's "ftplog"

#include "tools/tbackup/command.h"

namespace talvo::cli {

const Command& FtpCommand();

}  // namespace talvo::cli
